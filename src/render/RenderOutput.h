// Where carpet_render's pictures go: a file under a temporary name in its
// own folder, given its name only when complete (so a stopped or failed
// run leaves nothing, and never a partial file in place of a whole one);
// PNG or PPM written row by row; standard output; ffmpeg's input.
#ifndef CARPET_RENDER_OUTPUT_H
#define CARPET_RENDER_OUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "Png.h"
#include "RenderJob.h"

struct render_file {
    std::string final, temp;
    FILE *f;
};

// Creates a new file beside final (same folder, a name starting with "."
// and ending as final does) for writing. False with a message when the
// folder cannot be written.
bool RenderFileOpen(render_file *file, const std::string &final, std::string *error);
// Closes the file and gives it its name, replacing what was there. False
// with a message (and nothing left) when a write or the rename failed.
bool RenderFileCommit(render_file *file, std::string *error);
// Closes and removes the temporary file.
void RenderFileDiscard(render_file *file);

// A picture being written: PNG or PPM into a file, or PPM on stdout.
struct render_picture {
    render_kind kind;
    render_file file;
    FILE *f;
    png_out *png;
    long w;
};

// Opens name (RENDER_STDOUT: standard output) for a w x h picture, with the
// view chunk text view in a PNG (none when NULL).
bool RenderPictureOpen(render_picture *p, render_kind kind, const std::string &name, long w, long h,
                       const char *view, std::string *error);
// rows rows of w pixels, 3 bytes each.
bool RenderPictureRows(render_picture *p, const unsigned char *pixels, int rows, std::string *error);
// Ends the picture and gives the file its name.
bool RenderPictureClose(render_picture *p, std::string *error);
// Drops it: nothing is left under its name.
void RenderPictureAbort(render_picture *p);

// The name of frame k of a %d (or %0Nd) pattern.
std::string RenderFrameName(const std::string &pattern, long k);

// The ffmpeg program on PATH, or an empty string.
std::string RenderFindFfmpeg(void);
// The arguments after the program that encode raw RGB frames from
// standard input into output, with the codec the kind names.
std::vector<std::string> RenderFfmpegArguments(render_kind kind, long w, long h, int fps, const std::string &output);

// A film being encoded by ffmpeg into a temporary file.
struct render_video {
    render_file file;
    FILE *pipe;   // ffmpeg's standard input
    long pid;     // ffmpeg's process (POSIX), to stop it at once on a stop
};

bool RenderVideoOpen(render_video *v, const std::string &ffmpeg, render_kind kind, const std::string &name,
                     long w, long h, int fps, std::string *error);
// One frame, w * h * 3 bytes.
bool RenderVideoFrame(render_video *v, const unsigned char *rgb, size_t size, std::string *error);
// Waits for ffmpeg to finish and gives the file its name.
bool RenderVideoClose(render_video *v, std::string *error);
// Ends ffmpeg at once, from any thread: a frame being written to it
// returns (failing) instead of waiting for ffmpeg to take it. Abort still
// follows.
void RenderVideoStop(render_video *v);
// Stops ffmpeg without waiting for it to finish the film, and removes the
// file.
void RenderVideoAbort(render_video *v);

#endif
