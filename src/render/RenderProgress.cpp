/*
 * Keeps one terminal line of progress: Start resets the clock and the shown flag, Update redraws
 * the line in place while on, and End closes it with a newline if one was drawn.
 */
#include "RenderProgress.h"

void RenderProgressStart(render_progress *p, bool on, long total, const char *unit, FILE *out)
{
    p->on = on;
    p->total = total;
    p->unit = unit;
    p->start = p->shown = std::chrono::steady_clock::now();
    p->any = false;
    p->out = out;
}

static std::string Clock(double seconds)
{
    char text[32];
    // Rounds to whole seconds, so 59.6 shows as 1:00; an hour or more adds hours, so 3725 shows as
    // 1:02:05.
    long s = (long)(seconds + 0.5);

    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string RenderProgressLine(long done, long total, const char *unit, double elapsed)
{
    char text[160];
    const double share = total > 0 ? (double)done / total : 1;
    // Time left scales elapsed by the share still to do: 25 of 100 after 30 s gives 30 * 0.75 /
    // 0.25 = 90 s; with nothing done it is ?, and a zero total counts as all done.
    std::string left = done > 0 ? Clock(elapsed * (1 - share) / share) : "?";

    std::snprintf(text, sizeof text, "%3d%%  %ld/%ld %s  %s elapsed  %s left", (int)(share * 100), done, total,
                  unit, Clock(elapsed).c_str(), left.c_str());
    return text;
}

void RenderProgressUpdate(render_progress *p, long done)
{
    if (!p->on)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first line, and any line with done at total, is drawn at once.
    if (p->any && now - p->shown < std::chrono::milliseconds(250) && done < p->total)
        return;
    p->shown = now;
    p->any = true;
    double elapsed = std::chrono::duration<double>(now - p->start).count();
    std::fprintf(p->out, "\r%s\033[K", RenderProgressLine(done, p->total, p->unit, elapsed).c_str());
    std::fflush(p->out);
}

void RenderProgressEnd(render_progress *p)
{
    if (p->on && p->any) {
        std::fputc('\n', p->out);
        std::fflush(p->out);
    }
    p->any = false;
}
