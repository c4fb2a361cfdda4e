/*
 * Turns command-line arguments into one picture or a film of the carpet. Each view comes from text
 * (a link, a page address or a PNG with a view chunk) and is fitted to the output size. One
 * picture is drawn in strips on several threads and written strip by strip; a PNG's strips are
 * deflated by the threads that drew them. A film plans the path between two views, draws each
 * frame on the calling threads, and hands it to one writer thread that saves PNG frames or feeds
 * ffmpeg. The signal-set flag render_stop is checked between strips and frames, and a stop aborts
 * the output and returns the interrupted status.
 */
#include "Render.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "ExploreDraw.h"
#include "ExploreText.h"
#include "Png.h"
#include "RenderFilm.h"
#include "RenderOutput.h"
#include "RenderProgress.h"
#include "RenderStrips.h"
#include "RenderThreads.h"
#include "View.h"

// Atomic because the signal handler writes it while the drawing threads and the film's writer read
// it.
std::atomic<bool> render_stop(false);

// Only sets the flag; the drawing loops see it at their next strip or frame.
static void OnSignal(int sig)
{
    (void)sig;
    render_stop.store(true);
}

void RenderCatchSignals(void)
{
    // Cleared first, so a stop left over from an earlier run does not end this one at once.
    render_stop.store(false);
#ifdef _WIN32
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#else
    // The memset leaves sa_flags at 0, so SA_RESTART is not set and a blocking call under way when
    // the signal lands returns with EINTR.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader that goes away (ffmpeg, a pipe) is a failed write, not death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

static bool EndsWithPng(const std::string &s)
{
    // Case does not matter: "shot.PNG" counts, and any text shorter than ".png" never does.
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    for (char &c : tail)
        c = (char)std::tolower((unsigned char)c);
    return tail == ".png";
}

static bool ViewFromPng(const std::string &path, explore *e, std::string *error)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    png_picture picture;
    // text gets the chunk stored under PNG_VIEW_KEY, and link gets the bare link split from it.
    char text[PNG_TEXT_MAX], why[200], link[PNG_TEXT_MAX];
    bool ok = PngRead(f, false, PNG_VIEW_KEY, &picture, text, sizeof text, why, sizeof why);
    std::fclose(f);
    if (!ok) {
        *error = "cannot read " + path + ": " + why;
        return false;
    }
    // An empty text means the file has no chunk under that key: it is a PNG, but not one saved
    // with a view.
    if (text[0] == '\0') {
        *error = path + " holds no explore view: save the picture while exploring (F12 after d on the "
                        "desktop, Save in the page's explore)";
        return false;
    }
    int w = 0, h = 0;
    // The chunk holds "link WxH". PngViewParse splits it, and ExploreParse builds the view on that
    // screen.
    if (!PngViewParse(text, link, sizeof link, &w, &h) || !ExploreParse(e, link, w, h)) {
        *error = path + ": its view is not one this version can read: " + text;
        return false;
    }
    return true;
}

bool RenderResolveView(const std::string &text, explore *e, std::string *error)
{
    if (text.empty()) {
        // Empty text gives the start view: VIEW_START_BASE centred on the default screen.
        if (!ExploreFromView(e, NP(RENDER_DEFAULT_W / 2, RENDER_DEFAULT_H / 2), VIEW_START_BASE, RENDER_DEFAULT_W,
                             RENDER_DEFAULT_H)) {
            *error = "no start view";
            return false;
        }
        return true;
    }
    struct stat st;
    // A PNG is recognised by its name or by being an existing regular file, so a picture saved
    // without the .png ending is still read.
    if (EndsWithPng(text) || (stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
        return ViewFromPng(text, e, error);

    // A page address: the link follows its last #.
    std::string link = text;
    // The last # is taken, so "page#e1,..." gives "e1,...". Text with no # is used whole.
    size_t hash = link.find_last_of('#');
    if (hash != std::string::npos)
        link = link.substr(hash + 1);
    char bare[PNG_TEXT_MAX];
    int w = RENDER_DEFAULT_W, h = RENDER_DEFAULT_H;
    // A space marks a screen after the link ("e1,... 1280x720"). Without one the link sits on the
    // default screen.
    if (link.find(' ') != std::string::npos) {
        if (!PngViewParse(link.c_str(), bare, sizeof bare, &w, &h)) {
            *error = "not a view: " + text;
            return false;
        }
        link = bare;
    }
    if (!ExploreParse(e, link.c_str(), w, h)) {
        *error = "not a view: " + text + " (a link e1,..., a page address ending in #e1,..., or a PNG)";
        return false;
    }
    return true;
}

std::string RenderViewLine(const explore *e)
{
    char link[EXPLORE_TEXT_MAX];

    if (!ExploreFormat(e, link, sizeof link))
        return "";
    std::string line = link;
    // The screen is written only when it differs from the default, matching what RenderResolveView
    // assumes when none is given.
    if (e->w != RENDER_DEFAULT_W || e->h != RENDER_DEFAULT_H)
        line += " " + std::to_string(e->w) + "x" + std::to_string(e->h);
    return line;
}

void RenderDrawRows(const explore *e, long count, long y, int rows, unsigned char *pixels)
{
    explore_target t;

    // With no surface, ExploreDraw writes straight into pixels. t.y places the strip within the
    // picture, while pixels points at the strip's first row.
    t.surface = nullptr;
    t.pixels = pixels;
    t.pitch = (long)e->w * 3;
    t.x = 0;
    t.y = (int)y;
    t.w = e->w;
    t.h = rows;
    ExploreDraw(e, &t, count, nullptr);
}

static void Say(const std::string &message)
{
    std::fprintf(stderr, "carpet_render: %s\n", message.c_str());
}

static int Threads(const render_job &job)
{
    // An explicit --jobs wins. Otherwise the core count is capped at RENDER_JOBS_MAX, and a count
    // of 0 or less falls back to 1.
    if (job.jobs > 0)
        return job.jobs;
    int n = RenderCores();
    return n > 0 ? std::min(n, RENDER_JOBS_MAX) : 1;
}

static bool ProgressOn(const render_job &job)
{
    // The progress line is shown only when not quiet and stderr is a terminal, so logs and pipes
    // get no redraws.
    return !job.quiet && isatty(2);
}

// The view's chunk text: its link and its own screen.
static std::string ChunkText(const explore *e)
{
    char link[EXPLORE_TEXT_MAX], text[PNG_TEXT_MAX];

    // An empty string stands for "no chunk", which callers pass on as nullptr.
    if (!ExploreFormat(e, link, sizeof link) || !PngViewText(text, sizeof text, link, e->w, e->h))
        return "";
    return text;
}

static int RunPicture(const render_job &job, const explore *view)
{
    explore fit;
    std::string error;
    // A negative count means no limit on the squares drawn.
    const long count = job.count < 0 ? EXPLORE_NO_LIMIT : job.count;

    if (!ExploreFit(&fit, view, (int)job.w, (int)job.h)) {
        Say("cannot fit the view to " + std::to_string(job.w) + "x" + std::to_string(job.h));
        return RENDER_EXIT_FAILED;
    }
    // The chunk is made from the unfitted view, so a saved picture keeps the view's own screen
    // rather than the output size.
    std::string chunk = ChunkText(view);
    render_picture out;
    if (!RenderPictureOpen(&out, job.kind, job.output, job.w, job.h, chunk.empty() ? nullptr : chunk.c_str(),
                           &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    const int threads = Threads(job);
    render_strip_plan plan = RenderStripPlan(job.w, job.h, threads);
    render_progress progress;
    RenderProgressStart(&progress, ProgressOn(job), job.h, "rows", stderr);
    // A PNG's strips are compressed by the threads that draw them, each
    // into the piece of its slot, so deflate keeps up with the drawing.
    const bool pieces = out.png != nullptr;
    // One compressed piece per in-flight slot. Strip y / plan.rows goes to slot strip % inFlight:
    // with 64-row strips and inFlight 4, the strip at y = 320 is strip 5, so it uses slot 1.
    std::vector<png_piece> piece(plan.inFlight, png_piece());
    // Starts true. A failed deflate leaves 0 in its slot, for the write callback to report.
    std::vector<char> squeezed(plan.inFlight, 1);
    render_strips_end end = RenderStrips(
        job.w, job.h, threads, plan,
        [&](long y, int rows, unsigned char *pixels) {
            RenderDrawRows(&fit, count, y, rows, pixels);
            if (pieces) {
                const int k = (int)(y / plan.rows % plan.inFlight);
                // The last strip (y + rows == h) is flagged, so its piece ends the compressed
                // stream.
                squeezed[k] = PngPieceDeflate(&piece[k], pixels, job.w, rows, y + rows == job.h);
            }
        },
        [&](long y, int rows, const unsigned char *pixels) {
            if (pieces) {
                const int k = (int)(y / plan.rows % plan.inFlight);
                if (!squeezed[k]) {
                    error = "out of memory compressing the picture";
                    return false;
                }
                if (!PngOutPiece(out.png, &piece[k], rows)) {
                    error = "cannot write " + job.output + ": " + std::strerror(errno);
                    return false;
                }
            } else if (!RenderPictureRows(&out, pixels, rows, &error)) {
                return false;
            }
            RenderProgressUpdate(&progress, y + rows);
            return true;
        },
        &render_stop);
    // Pieces are freed on every path, before the result is looked at.
    for (png_piece &p : piece)
        PngPieceFree(&p);
    RenderProgressEnd(&progress);
    // A stop that lands after the last strip still counts: the picture is aborted, not closed.
    if (end != RENDER_STRIPS_DONE || render_stop.load()) {
        RenderPictureAbort(&out);
        if (end == RENDER_STRIPS_FAILED)
            Say(error);
        return end == RENDER_STRIPS_FAILED ? RENDER_EXIT_FAILED : RENDER_EXIT_INTERRUPTED;
    }
    if (!RenderPictureClose(&out, &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    return RENDER_EXIT_DONE;
}

// Frames drawn on the calling threads, written by one thread of their own,
// so drawing the next frame overlaps encoding this one.
struct film_writer {
    // queue holds drawn frames in drawing order; spare holds free buffers to draw into.
    render_mutex lock;
    render_cond changed;
    std::deque<std::vector<unsigned char>> queue;
    std::vector<std::vector<unsigned char>> spare;
    // closing means no more frames will be queued. failed and error keep only the first write
    // failure. written counts saved frames, for the progress line.
    bool closing = false, failed = false;
    std::string error;
    long written = 0;
};

// Draws the whole frame of e with threads threads into rgb.
static void DrawFrame(const explore *e, long count, int threads, unsigned char *rgb)
{
    const long h = e->h;
    const size_t row = (size_t)e->w * 3;
    render_strip_plan plan = RenderStripPlan(e->w, h, threads);
    // A frame is one buffer, so its strips can be small: a few per thread
    // share the work and let a stop be seen within a fraction of a frame.
    plan.rows = (int)std::max<long>(1, std::min<long>(plan.rows, (h + 4 * threads - 1) / (4 * threads)));
    std::atomic<long> next(0);
    auto work = [&]() {
        long y;
        // Each thread claims the next strip by fetch_add until the rows run out or a stop is seen.
        // A stopped frame may be left partly drawn.
        while ((y = next.fetch_add(plan.rows)) < h && !render_stop.load())
            RenderDrawRows(e, count, y, (int)std::min<long>(plan.rows, h - y), rgb + y * row);
    };
    std::vector<render_thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (auto &t : workers)
        t.join();
}

static int RunFilm(const render_job &job, const explore *a, const explore *b)
{
    std::string error;
    // Rounded to the nearest frame: 2.5 s at 25 fps is 62.5 + 0.5, which gives 63.
    const long frames = (long)(job.seconds * job.fps + 0.5);
    const long count = job.count < 0 ? EXPLORE_NO_LIMIT : job.count;
    std::string ffmpeg;

    if (job.kind != RENDER_FRAMES) {
        // ffmpeg is looked for before any drawing, so a missing one fails at once.
        ffmpeg = RenderFindFfmpeg();
        if (ffmpeg.empty()) {
            Say("a film to " + job.output + " needs ffmpeg, which was not found: install the ffmpeg package "
                "(or write PNG frames, -o name%d.png)");
            return RENDER_EXIT_FAILED;
        }
    }
    // The path is worked out on the second view's screen.
    explore from = *a;
    // The path is planned on b's screen, so a is refitted onto it when their screens differ.
    if ((a->w != b->w || a->h != b->h) && !ExploreFit(&from, a, b->w, b->h)) {
        Say("cannot fit the first view to the second's screen");
        return RENDER_EXIT_FAILED;
    }
    render_film film;
    if (!RenderFilmPlan(&from, b, frames, &film, &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    render_file views;
    views.f = nullptr;
    if (!job.views.empty()) {
        if (!RenderFileOpen(&views, job.views, &error)) {
            Say(error);
            return RENDER_EXIT_FAILED;
        }
        // Every frame's view line is written up front. The file is committed only once the film
        // succeeds and is discarded otherwise.
        for (long k = 0; k < frames; ++k) {
            explore v;
            RenderFilmFrame(&film, k, &v);
            std::fprintf(views.f, "%s\n", RenderViewLine(&v).c_str());
        }
    }
    render_video video;
    if (job.kind != RENDER_FRAMES &&
        !RenderVideoOpen(&video, ffmpeg, job.kind, job.output, job.w, job.h, job.fps, &error)) {
        Say(error);
        RenderFileDiscard(&views);
        return RENDER_EXIT_FAILED;
    }

    const size_t size = (size_t)job.w * job.h * 3;
    film_writer fw;
    // Two buffers in total, so at most one frame is drawn while another is written.
    fw.spare.resize(2, std::vector<unsigned char>(size));
    render_thread writer([&]() {
        // Frames are queued in order and taken from the front, so the writer's k is the number of
        // the frame it holds.
        for (long k = 0;; ++k) {
            std::vector<unsigned char> frame;
            {
                render_lock l(fw.lock);
                while (fw.queue.empty() && !fw.closing)
                    fw.changed.wait(l);
                // An empty queue after waking can only mean closing: nothing is left to write.
                if (fw.queue.empty())
                    return;
                frame = std::move(fw.queue.front());
                fw.queue.pop_front();
            }
            bool ok;
            std::string why;
            if (job.kind == RENDER_FRAMES) {
                explore v;
                RenderFilmFrame(&film, k, &v);
                std::string chunk = ChunkText(&v);
                render_picture out;
                ok = RenderPictureOpen(&out, RENDER_PNG, RenderFrameName(job.output, k), job.w, job.h,
                                       chunk.empty() ? nullptr : chunk.c_str(), &why) &&
                     (RenderPictureRows(&out, frame.data(), (int)job.h, &why) || (RenderPictureAbort(&out), false)) &&
                     RenderPictureClose(&out, &why);
            } else {
                ok = RenderVideoFrame(&video, frame.data(), size, &why);
            }
            render_lock l(fw.lock);
            // The buffer goes back to spare whether or not the write worked.
            fw.spare.push_back(std::move(frame));
            if (ok) {
                ++fw.written;
            } else if (!fw.failed) {
                fw.failed = true;
                fw.error = why;
            }
            fw.changed.notify_all();
            if (!ok)
                return;
        }
    });

    const int threads = Threads(job);
    render_progress progress;
    RenderProgressStart(&progress, ProgressOn(job), frames, "frames", stderr);
    bool failed = false;
    for (long k = 0; k < frames && !render_stop.load(); ++k) {
        std::vector<unsigned char> frame;
        {
            render_lock l(fw.lock);
            // Waits in 50 ms slices because the signal handler sets render_stop without notifying
            // the condition.
            while (fw.spare.empty() && !fw.failed && !render_stop.load())
                fw.changed.wait_ms(l, 50);
            if (fw.failed || render_stop.load()) {
                failed = fw.failed;
                break;
            }
            frame = std::move(fw.spare.back());
            fw.spare.pop_back();
            // Progress counts frames written, not frames drawn.
            RenderProgressUpdate(&progress, fw.written);
        }
        explore v, fit;
        RenderFilmFrame(&film, k, &v);
        ExploreFit(&fit, &v, (int)job.w, (int)job.h);
        DrawFrame(&fit, count, threads, frame.data());
        // A frame cut short by a stop may be incomplete, so it is never queued.
        if (render_stop.load())
            break;
        render_lock l(fw.lock);
        fw.queue.push_back(std::move(frame));
        fw.changed.notify_all();
    }
    {
        render_lock l(fw.lock);
        if (render_stop.load())
            fw.queue.clear();
        fw.closing = true;
        fw.changed.notify_all();
    }
    // Stopped: the writer may be waiting for a busy ffmpeg to take a frame.
    if (render_stop.load() && job.kind != RENDER_FRAMES)
        RenderVideoStop(&video);
    writer.join();
    failed = failed || fw.failed;
    RenderProgressUpdate(&progress, fw.written);
    RenderProgressEnd(&progress);

    if (failed || render_stop.load()) {
        if (job.kind != RENDER_FRAMES)
            RenderVideoAbort(&video);
        RenderFileDiscard(&views);
        // A stop takes precedence: a failure caused by or during it still exits with the
        // interrupted status, and its message is not printed.
        if (failed && !render_stop.load()) {
            Say(fw.error);
            return RENDER_EXIT_FAILED;
        }
        return RENDER_EXIT_INTERRUPTED;
    }
    // The video is closed before the views file is committed, so that file is kept only for a
    // finished film.
    if (job.kind != RENDER_FRAMES && !RenderVideoClose(&video, &error)) {
        Say(error);
        RenderFileDiscard(&views);
        return RENDER_EXIT_FAILED;
    }
    if (!job.views.empty() && !RenderFileCommit(&views, &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    return RENDER_EXIT_DONE;
}

int RenderMain(int argc, const char *const *argv)
{
    render_job job;
    std::string error;

    if (!RenderParseArgs(argc, argv, &job, &error)) {
        Say(error);
        std::fprintf(stderr, "Try 'carpet_render --help'.\n");
        // Bad arguments exit with status 2 and a hint, before any view is read.
        return RENDER_EXIT_USAGE;
    }
    if (job.help) {
        std::fputs(RenderUsage(), stdout);
        // The flush result is checked, so a failed write of the help to stdout exits with status
        // 1.
        return std::fflush(stdout) == 0 ? RENDER_EXIT_DONE : RENDER_EXIT_FAILED;
    }
    if (job.version) {
        std::printf("carpet_render %s\n", CARPET_VERSION);
        return std::fflush(stdout) == 0 ? RENDER_EXIT_DONE : RENDER_EXIT_FAILED;
    }
    explore a, b;
    if (!RenderResolveView(job.view, &a, &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    // No second view means one picture; two views make a film.
    if (job.view2.empty())
        return RunPicture(job, &a);
    if (!RenderResolveView(job.view2, &b, &error)) {
        Say(error);
        return RENDER_EXIT_FAILED;
    }
    return RunFilm(job, &a, &b);
}
