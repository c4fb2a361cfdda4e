// The progress line: on a terminal, one line on standard error rewritten
// with \r a few times a second: percent, rows or frames done, elapsed and
// time left.
#ifndef CARPET_RENDER_PROGRESS_H
#define CARPET_RENDER_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>

struct render_progress {
    bool on;
    long total;
    const char *unit;   // "rows" or "frames"
    std::chrono::steady_clock::time_point start, shown;
    bool any;           // a line is on the screen
    FILE *out;
};

// Progress over total units, shown on out when on.
void RenderProgressStart(render_progress *p, bool on, long total, const char *unit, FILE *out);
// done units of total: the line is redrawn when a quarter second has
// passed since it was last.
void RenderProgressUpdate(render_progress *p, long done);
// Ends the line, if one was shown.
void RenderProgressEnd(render_progress *p);
// The line for done of total after elapsed seconds.
std::string RenderProgressLine(long done, long total, const char *unit, double elapsed);

#endif
