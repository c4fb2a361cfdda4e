// carpet_render's command line as a job: what to draw, how big, where to.
#ifndef CARPET_RENDER_JOB_H
#define CARPET_RENDER_JOB_H

#include <string>

enum render_kind {
    RENDER_PNG,      // a picture, F.png
    RENDER_PPM,      // a picture, F.ppm
    RENDER_STDOUT,   // a picture, PPM on standard output (-o -)
    RENDER_MP4,      // a film through ffmpeg: H.264, yuv420p
    RENDER_WEBM,     // VP9
    RENDER_MKV,      // FFV1 in RGB, lossless
    RENDER_FRAMES    // a film as PNG files, the name's %d the frame number
};

// The default size and frame rate, and the largest number of threads.
#define RENDER_DEFAULT_W 640
#define RENDER_DEFAULT_H 480
#define RENDER_DEFAULT_SECONDS 10.0
#define RENDER_DEFAULT_FPS 30
#define RENDER_JOBS_MAX 256
// The most frames a film can have: a day at 30 frames a second, enough
// for any film and small enough that frame numbers stay in an int.
#define RENDER_FRAMES_MAX 2592000L

struct render_job {
    std::string view;     // VIEW: empty for the start view
    std::string view2;    // --zoom-to: empty for a picture
    std::string output;   // -o
    std::string views;    // --views FILE: empty for none
    long w, h;
    double seconds;
    int fps;
    int jobs;             // 0: the machine's cores
    long count;           // --count, or -1 (EXPLORE_NO_LIMIT)
    bool quiet;
    bool help, version;
    render_kind kind;
};

// The job the arguments (argv[1] on) name. False, with a message (without
// the program's name) in *error, for bad usage: an unknown option, a
// missing or malformed value, a size outside 1 ... PNG's limit, an output
// whose kind does not fit (a film to a still's name or the other way), two
// views for a picture. --help and --version set their flags and need
// nothing else.
bool RenderParseArgs(int argc, const char *const *argv, render_job *job, std::string *error);

// WxH, each side a decimal from 1 to max: false otherwise.
bool RenderParseSize(const char *text, long max, long *w, long *h);

// The usage text, for --help and after a usage error's message.
const char *RenderUsage(void);

#endif
