/*
 * Turns carpet_render's arguments into a render_job and rejects bad usage with a message.
 * RenderParseArgs first resets the job to its defaults. It then walks argv: long options (--name
 * VALUE or --name=VALUE), grouped short options, and at most one bare VIEW, with each option
 * handed to Apply to check and store its value. Only after the whole line is read does it check
 * how the options combine, because whether the run is a film depends on --zoom-to wherever it
 * appears. OutputKind and FramePattern then choose the output kind from the name.
 */
#include "RenderJob.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Png.h"

// The options listed here are the ones render_options holds; a name missing from that table is
// rejected as unknown even when this text shows it.
static const char render_usage[] =
    "Usage: carpet_render [OPTIONS] [VIEW]\n"
    "Draws a place of the Sierpinski carpet as a picture of any size, or a zoom film.\n"
    "\n"
    "  VIEW              a link text (e1,...), a page address ending in #e1,...,\n"
    "                    or a PNG saved by the desktop's F12 or the page's Save in explore;\n"
    "                    none: the start view\n"
    "  -s, --size WxH    the picture's size in pixels (default 640x480)\n"
    "  -o, --output F    F.png, F.ppm, or - (PPM on standard output); for a film,\n"
    "                    F.mp4, F.webm, F.mkv, or a name with %d for PNG frames\n"
    "  --zoom-to VIEW2   a film from VIEW to VIEW2\n"
    "  --seconds S       the film's length (default 10)\n"
    "  --fps N           frames a second (default 30)\n"
    "  --views FILE      write each film frame's view to FILE, one link text a line\n"
    "  -j, --jobs N      threads (default: the machine's cores)\n"
    "  --count N         expand at most N squares (default: as deep as the pixels show)\n"
    "  -q, --quiet       no progress\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage, 130 interrupted.\n";

const char *RenderUsage(void)
{
    return render_usage;
}

// A decimal from 1 to max, nothing else: no sign, space or leading zero.
static bool ParseCount(const char *text, long min, long max, long *out)
{
    // Accumulated digit by digit, checked against max before each step, so the value never
    // overflows a long.
    long v = 0;

    // An empty text fails here because its first char is '\0'. "07" is refused for its leading
    // zero, while "0" alone parses as 0 and then fails unless min is 0.
    if (*text < '0' || *text > '9' || (text[0] == '0' && text[1] != '\0'))
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        // v * 10 + d <= max holds exactly when v <= (max - d) / 10 with integer division. For max
        // 1000, v 100 and d 1: 99 < 100, so 1001 is refused; for d 0 the bound is 100, so 1000
        // passes.
        if (v > (max - (*text - '0')) / 10)
            return false;
        v = v * 10 + (*text - '0');
    }
    if (v < min)
        return false;
    *out = v;
    return true;
}

bool RenderParseSize(const char *text, long max, long *w, long *h)
{
    // Split at the first lowercase 'x' only: "640x480" gives "640" and "480", "4x4x4" leaves "4x4"
    // for h and fails, and "640X480" fails.
    const char *x = std::strchr(text, 'x');
    std::string first;

    if (x == nullptr)
        return false;
    first.assign(text, (size_t)(x - text));
    return ParseCount(first.c_str(), 1, max, w) && ParseCount(x + 1, 1, max, h);
}

// Only s is folded to lowercase, so tail must be given in lowercase; "F.PNG" matches ".png".
static bool EndsWith(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

// Whether name holds exactly one frame number, %d or %0Nd, and no other
// % but %%; *any when it holds a % at all.
static bool FramePattern(const std::string &name, bool *any)
{
    // Counts the frame numbers; any other % sequence ends the scan with false at once.
    int numbers = 0;

    *any = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        *any = true;
        // "%%" is a literal percent: it sets *any but is not a number.
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // After "%0" at most two more digits are taken (j - i stays under 4), so "%04d" and
        // "%012d" pass, "%0123d" fails, and "%5d" fails because '5' is not 'd'.
        if (j < name.size() && name[j] == '0') {
            ++j;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9' && j - i < 4)
                ++j;
        }
        if (j >= name.size() || name[j] != 'd')
            return false;
        ++numbers;
        i = j;
    }
    return numbers == 1;
}

// The kind of output name names, for a film or a picture; false with a
// message when it names neither.
static bool OutputKind(render_job *job, bool film, std::string *error)
{
    const std::string &o = job->output;
    bool percent = false;
    // Worked out before the film/picture split because both branches need percent.
    bool frames = FramePattern(o, &percent);

    if (film) {
        if (EndsWith(o, ".mp4"))
            job->kind = RENDER_MP4;
        else if (EndsWith(o, ".webm"))
            job->kind = RENDER_WEBM;
        else if (EndsWith(o, ".mkv"))
            job->kind = RENDER_MKV;
        else if (frames && EndsWith(o, ".png"))
            job->kind = RENDER_FRAMES;
        else {
            *error = "a film's output is F.mp4, F.webm, F.mkv or a PNG name with %d: " + o;
            return false;
        }
        // percent counts "%%" too, so "a%%.mp4" is refused as well.
        if (percent && job->kind != RENDER_FRAMES) {
            *error = "a video's name has no %: " + o;
            return false;
        }
        return true;
    }
    if (percent) {
        *error = "a name with % is for a film's frames (--zoom-to): " + o;
        return false;
    }
    // The size > 4 tests refuse a bare ".png" or ".ppm" with no name before the extension.
    if (o == "-")
        job->kind = RENDER_STDOUT;
    else if (EndsWith(o, ".png") && o.size() > 4)
        job->kind = RENDER_PNG;
    else if (EndsWith(o, ".ppm") && o.size() > 4)
        job->kind = RENDER_PPM;
    else if (EndsWith(o, ".mp4") || EndsWith(o, ".webm") || EndsWith(o, ".mkv")) {
        *error = "a video needs --zoom-to VIEW2: " + o;
        return false;
    } else {
        *error = "the output is F.png, F.ppm or -: " + o;
        return false;
    }
    return true;
}

// Options that take a value, and their short names.
struct render_option {
    const char *name;
    char letter;
    bool value;
};

// value says whether the option takes an argument; a letter of 0 means the option has no short
// form, and FindShort skips such entries.
static const render_option render_options[] = {
    {"size", 's', true},    {"output", 'o', true}, {"zoom-to", 0, true}, {"seconds", 0, true},
    {"fps", 0, true},       {"views", 0, true},    {"jobs", 'j', true},  {"count", 0, true},
    {"quiet", 'q', false},  {"help", 0, false},    {"version", 0, false},
};

static const render_option *FindLong(const std::string &name)
{
    for (const render_option &o : render_options)
        if (name == o.name)
            return &o;
    return nullptr;
}

static const render_option *FindShort(char c)
{
    for (const render_option &o : render_options)
        if (o.letter != 0 && o.letter == c)
            return &o;
    return nullptr;
}

// One option and its value into job; false with a message.
static bool Apply(render_job *job, const render_option *o, const char *value, bool *secondsSet, bool *fpsSet,
                  std::string *error)
{
    // v stands in for a null value so messages can print it; value is null only for options whose
    // value flag is false.
    std::string name = o->name, v = value != nullptr ? value : "";
    long n = 0;

    // The PNG side limit bounds the size for every output kind, PPM and films included.
    if (name == "size") {
        if (!RenderParseSize(value, PNG_SIDE_MAX, &job->w, &job->h)) {
            *error = "the size is WxH, each from 1 to 2147483647 pixels: " + v;
            return false;
        }
    } else if (name == "output") {
        if (v.empty()) {
            *error = "the output's name is empty";
            return false;
        }
        job->output = v;
    } else if (name == "zoom-to") {
        job->view2 = v;
    } else if (name == "seconds") {
        char *end = nullptr;
        // errno is cleared so an out-of-range number (ERANGE) can be told apart. !(s > 0) also
        // refuses NaN, isfinite refuses "inf", and *end refuses trailing text such as "10s".
        errno = 0;
        double s = std::strtod(value, &end);
        if (v.empty() || *end != '\0' || errno != 0 || !(s > 0) || !std::isfinite(s)) {
            *error = "--seconds takes a positive number: " + v;
            return false;
        }
        job->seconds = s;
        *secondsSet = true;
    } else if (name == "fps") {
        if (!ParseCount(value, 1, 1000, &n)) {
            *error = "--fps takes a whole number from 1 to 1000: " + v;
            return false;
        }
        job->fps = (int)n;
        *fpsSet = true;
    } else if (name == "views") {
        if (v.empty()) {
            *error = "--views needs a file name";
            return false;
        }
        job->views = v;
    } else if (name == "jobs") {
        if (!ParseCount(value, 1, RENDER_JOBS_MAX, &n)) {
            *error = "--jobs takes a whole number from 1 to 256: " + v;
            return false;
        }
        job->jobs = (int)n;
    } else if (name == "count") {
        // Unlike the other counts, 0 is allowed; when --count is absent, the -1 set in
        // RenderParseArgs stays.
        if (!ParseCount(value, 0, 2147483647L, &n)) {
            *error = "--count takes a whole number from 0 to 2147483647: " + v;
            return false;
        }
        job->count = n;
    } else if (name == "quiet") {
        job->quiet = true;
    } else if (name == "help") {
        job->help = true;
    } else if (name == "version") {
        job->version = true;
    }
    return true;
}

bool RenderParseArgs(int argc, const char *const *argv, render_job *job, std::string *error)
{
    // secondsSet and fpsSet record options given explicitly, since a default value alone cannot
    // show that. options turns false after "--".
    bool secondsSet = false, fpsSet = false, options = true;
    int views = 0;

    // Every field is reset so that nothing from an earlier use of job survives. kind is
    // provisional until OutputKind runs.
    job->view.clear();
    job->view2.clear();
    job->output.clear();
    job->views.clear();
    job->w = RENDER_DEFAULT_W;
    job->h = RENDER_DEFAULT_H;
    job->seconds = RENDER_DEFAULT_SECONDS;
    job->fps = RENDER_DEFAULT_FPS;
    job->jobs = 0;
    job->count = -1;
    job->quiet = job->help = job->version = false;
    job->kind = RENDER_PNG;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // After "--", anything beginning with '-' is taken as the VIEW.
        if (options && a == "--") {
            options = false;
        } else if (options && a.compare(0, 2, "--") == 0) {
            // a is a copy of argv[i], so offsets match: for "--size=640x480", eq is 6, name is
            // "size" and the value starts at argv[i] + 7.
            size_t eq = a.find('=');
            std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const render_option *o = FindLong(name);
            const char *value = nullptr;
            if (o == nullptr) {
                *error = "unknown option --" + name;
                return false;
            }
            if (o->value) {
                if (eq != std::string::npos)
                    value = argv[i] + eq + 1;
                else if (i + 1 < argc)
                    value = argv[++i];
                else {
                    *error = "--" + name + " needs a value";
                    return false;
                }
            } else if (eq != std::string::npos) {
                *error = "--" + name + " takes no value";
                return false;
            }
            if (!Apply(job, o, value, &secondsSet, &fpsSet, error))
                return false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // Short options, grouped as -qj4 or -j 4.
            for (size_t k = 1; k < a.size(); ++k) {
                const render_option *o = FindShort(a[k]);
                const char *value = nullptr;
                if (o == nullptr) {
                    *error = std::string("unknown option -") + a[k];
                    return false;
                }
                if (o->value) {
                    // The rest of the group is the value: "-j4" gives "4", and "-qj4" sets quiet
                    // and then gives j "4". "-jq" gives j the value "q", which fails.
                    if (k + 1 < a.size())
                        value = argv[i] + k + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else {
                        *error = std::string("-") + a[k] + " needs a value";
                        return false;
                    }
                }
                if (!Apply(job, o, value, &secondsSet, &fpsSet, error))
                    return false;
                // Once an option takes its value, the remaining characters belong to it and are
                // not read as options.
                if (o->value)
                    break;
            }
        } else {
            if (++views > 1) {
                *error = "one VIEW at most (a film's second is --zoom-to VIEW2): " + a;
                return false;
            }
            job->view = a;
        }
    }
    // --help and --version succeed with nothing else, so "--help" needs no -o.
    if (job->help || job->version)
        return true;
    if (job->output.empty()) {
        *error = "no output: give -o F.png, F.ppm or -";
        return false;
    }
    // An empty --zoom-to value ("--zoom-to ''") leaves view2 empty, so the run is a picture.
    bool film = !job->view2.empty();
    if (!film && (secondsSet || fpsSet || !job->views.empty())) {
        *error = "--seconds, --fps and --views are for a film (--zoom-to VIEW2)";
        return false;
    }
    if (!OutputKind(job, film, error))
        return false;
    if (film) {
        // Rounded to the nearest whole frame: 10 s at 30 fps gives 300. 0.05 s at 30 fps is 1.5,
        // which rounds to 2 and passes; 0.04 s gives 1.2, which rounds to 1 and is refused.
        double frames = std::floor(job->seconds * job->fps + 0.5);
        if (frames < 2 || frames > RENDER_FRAMES_MAX) {
            *error = "a film has from 2 to 2592000 frames (--seconds times --fps)";
            return false;
        }
        // The .mp4 arguments ask for yuv420p, whose chroma is halved on both axes, so an odd side
        // cannot be encoded.
        if (job->kind == RENDER_MP4 && (job->w % 2 != 0 || job->h % 2 != 0)) {
            *error = "an H.264 film (.mp4) needs an even width and height";
            return false;
        }
    }
    return true;
}
