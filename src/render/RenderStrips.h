// Drawing a picture in strips on several threads while one writer takes
// the strips in order: memory stays a few strips whatever the picture's
// size.
#ifndef CARPET_RENDER_STRIPS_H
#define CARPET_RENDER_STRIPS_H

#include <atomic>
#include <cstddef>
#include <functional>

// Draws rows y ... y + rows - 1 of the picture into pixels (3 bytes a
// pixel, w * 3 bytes a row). Called from any of the threads at once.
typedef std::function<void(long y, int rows, unsigned char *pixels)> render_draw;
// Takes the strip of rows y ... y + rows - 1, in order from the top; false
// to stop (a write failed).
typedef std::function<bool(long y, int rows, const unsigned char *pixels)> render_put;

enum render_strips_end { RENDER_STRIPS_DONE, RENDER_STRIPS_FAILED, RENDER_STRIPS_STOPPED };

// The bytes a strip aims at, and the most memory strips in flight take.
#define RENDER_STRIP_BYTES (4L << 20)
#define RENDER_STRIPS_BYTES_MAX (40L << 20)

struct render_strip_plan {
    int rows;       // rows a strip (the last may have fewer)
    int inFlight;   // strips drawn or written at once
};

// Strips for a picture w wide drawn by threads threads: about
// RENDER_STRIP_BYTES each, at least one row, and a few more in flight
// than threads, within RENDER_STRIPS_BYTES_MAX.
render_strip_plan RenderStripPlan(long w, long h, int threads);

// Draws the w x h picture strip by strip with draw on threads threads,
// passing the strips to put in order on the calling thread. Stops at the
// next strip once *stop is set (checked at least every 50 ms while
// waiting) or put returns false.
render_strips_end RenderStrips(long w, long h, int threads, const render_strip_plan &plan,
                               const render_draw &draw, const render_put &put, const std::atomic<bool> *stop);

#endif
