// carpet_render: a job run from start to end, and the parts of it that
// tests call on their own.
#ifndef CARPET_RENDER_H
#define CARPET_RENDER_H

#include <atomic>
#include <string>

#include "Explore.h"
#include "RenderJob.h"

// Exit statuses.
#define RENDER_EXIT_DONE 0
#define RENDER_EXIT_FAILED 1
#define RENDER_EXIT_USAGE 2
#define RENDER_EXIT_INTERRUPTED 130

// Set by SIGINT and SIGTERM (RenderCatchSignals); the drawing checks it
// between strips and frames.
extern std::atomic<bool> render_stop;
void RenderCatchSignals(void);

// The view text names on its own screen: a link (640x480), a link and its
// screen ("e1,... WxH", as a PNG's view chunk and --views write it), a page
// address ending in #e1,..., or a PNG file with a view chunk; the start
// view when text is empty. False with a message.
bool RenderResolveView(const std::string &text, explore *e, std::string *error);

// The text --views writes for a frame's view: its link, and its screen
// when that is not 640x480.
std::string RenderViewLine(const explore *e);

// Draws rows y ... y + rows - 1 of e's picture (on its own e->w x e->h
// screen) into pixels, 3 bytes a pixel, e->w pixels a row.
void RenderDrawRows(const explore *e, long count, long y, int rows, unsigned char *pixels);

// The whole program: arguments in, exit status out, messages on stderr.
int RenderMain(int argc, const char *const *argv);

#endif
