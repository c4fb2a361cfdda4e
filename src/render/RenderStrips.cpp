/*
 * Splits a picture into horizontal strips that worker threads draw into a ring of inFlight
 * buffers, while the calling thread passes finished strips to put in order. Strip i uses slot i %
 * inFlight. A worker may take strip i only after strip i - inFlight is written. The writer waits
 * for each slot's ready flag, clears it after put and advances written. At the end quit is set,
 * all waiters are woken and the workers are joined.
 */
#include "RenderStrips.h"
#include "RenderThreads.h"

#include <algorithm>
#include <vector>

render_strip_plan RenderStripPlan(long w, long h, int threads)
{
    render_strip_plan p;
    const long row = w * 3;
    // With w = 1000, rows are 3000 bytes, so 4 MiB gives 1398 rows a strip; that is then capped by
    // h and by 65536.
    long rows = std::max(1L, RENDER_STRIP_BYTES / row);

    rows = std::min(rows, std::max(1L, h));
    p.rows = (int)std::min(rows, 65536L);
    // inFlight is threads + 2, but no more than 40 MiB of strips allows and at least 2: 1398 rows
    // of 3000 bytes fit 10.
    long most = std::max(2L, RENDER_STRIPS_BYTES_MAX / (row * p.rows));
    p.inFlight = (int)std::min<long>(std::max(threads, 1) + 2, most);
    return p;
}

namespace {

struct strips_state {
    render_mutex lock;
    render_cond changed;
    std::vector<std::vector<unsigned char>> slot;
    std::vector<char> ready;   // slot i % inFlight holds strip i, drawn
    long next = 0;             // the next strip to draw
    long written = 0;          // strips put so far
    bool quit = false;
};

} // namespace

render_strips_end RenderStrips(long w, long h, int threads, const render_strip_plan &plan,
                               const render_draw &draw, const render_put &put, const std::atomic<bool> *stop)
{
    const long strips = (h + plan.rows - 1) / plan.rows;
    const int n = plan.inFlight;
    strips_state s;
    std::vector<render_thread> workers;
    render_strips_end end = RENDER_STRIPS_DONE;

    s.slot.resize(n);
    s.ready.assign(n, 0);
    for (auto &b : s.slot)
        b.resize((size_t)w * 3 * plan.rows);

    auto work = [&]() {
        for (;;) {
            long i;
            {
                render_lock l(s.lock);
                // A strip is taken only when its slot's earlier strip is
                // written, so no more than n are held at once.
                while (!(s.quit || s.next >= strips || s.next < s.written + n))
                    s.changed.wait(l);
                if (s.quit || s.next >= strips)
                    return;
                i = s.next++;
            }
            // A stop after a strip is taken leaves it undrawn; the writer then finds that slot not
            // ready and ends with STOPPED.
            if (stop != nullptr && stop->load())
                return;
            const long y = i * plan.rows;
            const int rows = (int)std::min<long>(plan.rows, h - y);
            draw(y, rows, s.slot[i % n].data());
            {
                render_lock l(s.lock);
                s.ready[i % n] = 1;
            }
            s.changed.notify_all();
        }
    };
    for (int t = 0; t < std::max(threads, 1); ++t)
        workers.emplace_back(work);

    for (long i = 0; i < strips; ++i) {
        const int k = (int)(i % n);
        {
            render_lock l(s.lock);
            while (!s.ready[k]) {
                if (stop != nullptr && stop->load())
                    break;
                // The wait is timed so that stop is noticed even when no worker signals.
                s.changed.wait_ms(l, 50);
            }
            if (!s.ready[k]) {
                end = RENDER_STRIPS_STOPPED;
                break;
            }
        }
        const long y = i * plan.rows;
        if (!put(y, (int)std::min<long>(plan.rows, h - y), s.slot[k].data())) {
            end = RENDER_STRIPS_FAILED;
            break;
        }
        // A stop seen after the last strip is put still counts as done.
        if (stop != nullptr && stop->load() && i + 1 < strips) {
            end = RENDER_STRIPS_STOPPED;
            break;
        }
        {
            render_lock l(s.lock);
            s.ready[k] = 0;
            s.written = i + 1;
        }
        s.changed.notify_all();
    }
    {
        render_lock l(s.lock);
        s.quit = true;
    }
    s.changed.notify_all();
    for (auto &t : workers)
        t.join();
    return end;
}
