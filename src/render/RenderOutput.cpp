/*
 * Puts rendered output where the job names, so that a finished file appears under its name only
 * once complete. render_file creates a temporary file beside the target, and RenderFileCommit
 * renames it over the target, while RenderFileDiscard removes it. render_picture writes a PNG
 * (through PngOut) or a PPM header and raw rows, either into a render_file or onto standard
 * output. render_video reserves a render_file's temporary name, closes it, and starts ffmpeg
 * writing there, fed raw RGB frames through a pipe. The expected order is Open, then rows or
 * frames, then Close on success or Abort on failure; Stop may come first from another thread.
 */
#include "RenderOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The C library's text for an errno value.
static std::string Reason(int error)
{
    return std::strerror(error);
}

// folder keeps its trailing separator so that folder + name is a path; both '/' and '\\' count.
// "out/a.png" splits into "out/" and "a.png", and "a.png" gives "" and "a.png".
static void SplitPath(const std::string &path, std::string *folder, std::string *base)
{
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        *folder = "";
        *base = path;
    } else {
        *folder = path.substr(0, slash + 1);
        *base = path.substr(slash + 1);
    }
}

bool RenderFileOpen(render_file *file, const std::string &final, std::string *error)
{
    std::string folder, base, ext;
    SplitPath(final, &folder, &base);
    // The extension starts at the last dot but never at the first character: "a.tar.png" gives
    // ".png", while ".png" gives none. Keeping it lets the temporary name end as final does.
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        ext = base.substr(dot);

    file->final = final;
    file->f = nullptr;
    struct stat st;
    // A folder in final's place is reported here, before any temporary file is made.
    if (stat(final.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "cannot write " + final + ": it is a folder";
        return false;
    }
#ifdef _WIN32
    // A name nobody has, created exclusively.
    for (int n = 0; n < 10000 && file->f == nullptr; ++n) {
        file->temp = folder + "." + base + "." + std::to_string(_getpid()) + "-" + std::to_string(n) + ext;
        int fd = _open(file->temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0666);
        if (fd >= 0)
            file->f = _fdopen(fd, "wb");
        else if (errno != EEXIST)
            break;
    }
#else
    // mkstemps replaces the XXXXXX while keeping the last ext.size() characters, so
    // "out/.a.png.XXXXXX.png" keeps its ".png".
    std::string pattern = folder + "." + base + ".XXXXXX" + ext;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), (int)ext.size());
    if (fd >= 0) {
        file->temp = name.data();
        // mkstemp makes it 0600; a picture is as any new file would be.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        file->f = fdopen(fd, "wb");
        // errno is saved across close and remove so the message at the end reports why fdopen
        // failed.
        if (file->f == nullptr) {
            int e = errno;
            close(fd);
            std::remove(file->temp.c_str());
            errno = e;
        }
    }
#endif
    // An empty folder means the current one, shown as ".".
    if (file->f == nullptr) {
        *error = "cannot write in " + (folder.empty() ? std::string(".") : folder) + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool RenderFileCommit(render_file *file, std::string *error)
{
    bool ok = true;
    int e = 0;

    // f is null for a video, whose handle was closed in RenderVideoOpen. ferror catches a write
    // that failed earlier into the buffer.
    if (file->f != nullptr) {
        if (std::fflush(file->f) != 0 || std::ferror(file->f)) {
            ok = false;
            e = errno;
        }
        // fclose runs even after a failure so the handle is released; e keeps the first error.
        if (std::fclose(file->f) != 0 && ok) {
            ok = false;
            e = errno;
        }
        file->f = nullptr;
    }
    if (ok) {
#ifdef _WIN32
        // On Windows, rename fails when the target exists, so the old file is removed first.
        std::remove(file->final.c_str());
#endif
        if (std::rename(file->temp.c_str(), file->final.c_str()) != 0) {
            ok = false;
            e = errno;
        }
    }
    if (!ok) {
        // On any failure the temporary file is removed. EIO stands in when the error left errno at
        // 0.
        std::remove(file->temp.c_str());
        *error = "cannot write " + file->final + ": " + Reason(e != 0 ? e : EIO);
    }
    return ok;
}

void RenderFileDiscard(render_file *file)
{
    // Safe to call after Commit or a failed Open: f is checked and temp may be empty.
    if (file->f != nullptr)
        std::fclose(file->f);
    file->f = nullptr;
    if (!file->temp.empty())
        std::remove(file->temp.c_str());
}

bool RenderPictureOpen(render_picture *p, render_kind kind, const std::string &name, long w, long h,
                       const char *view, std::string *error)
{
    p->kind = kind;
    p->png = nullptr;
    p->w = w;
    // Cleared so that Abort finds no stale handle when the kind is standard output.
    p->file.f = nullptr;
    if (kind == RENDER_STDOUT) {
        p->f = stdout;
#ifdef _WIN32
        // Binary mode stops Windows from turning each byte 10 into a CR LF pair.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    } else {
        if (!RenderFileOpen(&p->file, name, error))
            return false;
        p->f = p->file.f;
    }
    // PNG frames are written like PNG pictures. Every other kind gets a PPM header such as
    // "P6\n640 480\n255\n".
    if (kind == RENDER_PNG || kind == RENDER_FRAMES) {
        p->png = PngOutOpen(p->f, w, h, view != nullptr ? PNG_VIEW_KEY : nullptr, view);
        if (p->png == nullptr) {
            *error = "cannot write " + name + ": " + Reason(errno);
            RenderFileDiscard(&p->file);
            return false;
        }
    } else if (std::fprintf(p->f, "P6\n%ld %ld\n255\n", w, h) < 0) {
        *error = "cannot write " + name + ": " + Reason(errno);
        if (kind != RENDER_STDOUT)
            RenderFileDiscard(&p->file);
        return false;
    }
    return true;
}

bool RenderPictureRows(render_picture *p, const unsigned char *pixels, int rows, std::string *error)
{
    // Bytes in one row of 3-byte pixels: a width of 640 gives 1920, and row r begins r * row bytes
    // in.
    const size_t row = (size_t)p->w * 3;
    const std::string &name = p->kind == RENDER_STDOUT ? std::string("standard output") : p->file.final;

    // PNG takes rows one at a time; PPM writes all rows in one fwrite counted in rows.
    if (p->png != nullptr) {
        for (int r = 0; r < rows; ++r) {
            if (!PngOutRow(p->png, pixels + r * row)) {
                *error = "cannot write " + name + ": " + Reason(errno);
                return false;
            }
        }
    } else if (std::fwrite(pixels, row, (size_t)rows, p->f) != (size_t)rows) {
        *error = "cannot write " + name + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool RenderPictureClose(render_picture *p, std::string *error)
{
    if (p->png != nullptr) {
        png_out *png = p->png;
        // Cleared before closing so that a later Abort does not close the PNG writer twice.
        p->png = nullptr;
        if (!PngOutClose(png)) {
            *error = "cannot write " + p->file.final + ": " + Reason(errno);
            RenderFileDiscard(&p->file);
            return false;
        }
    }
    // Standard output has no file to rename, so only a flush remains.
    if (p->kind == RENDER_STDOUT) {
        if (std::fflush(stdout) != 0) {
            *error = "cannot write standard output: " + Reason(errno);
            return false;
        }
        return true;
    }
    return RenderFileCommit(&p->file, error);
}

void RenderPictureAbort(render_picture *p)
{
    if (p->png != nullptr)
        PngOutAbort(p->png);
    p->png = nullptr;
    if (p->kind != RENDER_STDOUT)
        RenderFileDiscard(&p->file);
}

// Expects a pattern that FramePattern accepted. The digits after % include the leading 0, so
// "%04d" has width 4: for "f%04d.png", k 7 gives "f0007.png" and k 12345 gives "f12345.png", which
// is never cut short.
std::string RenderFrameName(const std::string &pattern, long k)
{
    std::string out;

    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        while (pattern[j] >= '0' && pattern[j] <= '9')
            width = width * 10 + (pattern[j++] - '0');
        std::string number = std::to_string(k);
        if ((int)number.size() < width)
            number.insert(0, (size_t)width - number.size(), '0');
        out += number;
        // The loop's ++i then steps past the d.
        i = j;   // the d
    }
    return out;
}

std::string RenderFindFfmpeg(void)
{
#ifdef _WIN32
    const char separator = ';', *program = "ffmpeg.exe";
#else
    const char separator = ':', *program = "ffmpeg";
#endif
    // Empty PATH entries are skipped, not treated as the current folder. start <= size lets the
    // last entry after the final separator be tried, and an unset PATH returns "".
    const char *path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "";
    size_t start = 0;

    while (start <= all.size()) {
        size_t end = all.find(separator, start);
        if (end == std::string::npos)
            end = all.size();
        std::string folder = all.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            struct stat st;
#ifdef _WIN32
            if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                return candidate;
#else
            // On POSIX the file must be regular and executable by this process.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
#endif
        }
        start = end + 1;
    }
    return "";
}

std::vector<std::string> RenderFfmpegArguments(render_kind kind, long w, long h, int fps, const std::string &output)
{
    // Raw rgb24 frames of w x h come in on standard input ("-"), and there is no audio. -y lets
    // ffmpeg overwrite the temporary file that already exists.
    std::vector<std::string> a = {"-hide_banner", "-nostats", "-loglevel", "error", "-y", "-f", "rawvideo",
                                  "-pix_fmt", "rgb24", "-s", std::to_string(w) + "x" + std::to_string(h), "-r",
                                  std::to_string(fps), "-i", "-", "-an"};
    std::vector<std::string> codec;

    switch (kind) {
    case RENDER_MP4:
        // yuv420p: what every player takes.
        codec = {"-f", "mp4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "medium", "-crf", "18",
                 "-movflags", "+faststart"};
        break;
    case RENDER_WEBM:
        // With -b:v 0, -crf gives VP9 constant-quality encoding.
        codec = {"-f", "webm", "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf", "31", "-row-mt", "1"};
        break;
    // Taken by RENDER_MKV and any other kind passed here.
    default:
        // FFV1 keeps RGB as planes: decoded frames are the stills.
        codec = {"-f", "matroska", "-c:v", "ffv1", "-level", "3", "-pix_fmt", "gbrp"};
        break;
    }
    a.insert(a.end(), codec.begin(), codec.end());
    a.push_back(output);
    return a;
}

#ifdef _WIN32
// An argument quoted for the command line _popen hands to cmd.exe.
static std::string Quote(const std::string &s)
{
    // Wraps an argument in double quotes so one containing spaces stays a single argument.
    return "\"" + s + "\"";
}

static FILE *Start(const std::string &program, const std::vector<std::string> &args, long *pid)
{
    std::string command = Quote(program);
    for (const std::string &a : args)
        command += " " + Quote(a);
    *pid = 0;
    // No pid on Windows, so RenderVideoStop has nothing to kill there.
    return _popen(command.c_str(), "wb");
}

static int Finish(FILE *pipe, long pid, bool stop)
{
    (void)pid;
    (void)stop;
    return _pclose(pipe);
}
#else
// ffmpeg with its standard input the returned stream's other end.
static FILE *Start(const std::string &program, const std::vector<std::string> &args, long *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    // argv points into program's and args' buffers, which outlive execv, and is built before fork.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    if (child == 0) {
        // ffmpeg is stopped by this program, not by the terminal's Ctrl+C,
        // so the film is removed before it could be finished.
        signal(SIGINT, SIG_IGN);
        // An ignored SIGPIPE carries over through execv, so the child puts back the default.
        signal(SIGPIPE, SIG_DFL);
        // The read end becomes ffmpeg's standard input. Both originals are closed so the child
        // holds no write end, which would keep its input from ever ending.
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        // 127 when the program cannot be run; RenderVideoClose reads it as "did not run". _exit
        // skips flushing stdio buffers copied from the parent.
        _exit(127);
    }
    close(fds[0]);
    // Close-on-exec keeps any later child from inheriting the write end and holding ffmpeg's input
    // open.
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    *pid = child;
    FILE *f = fdopen(fds[1], "wb");
    if (f == nullptr) {
        close(fds[1]);
        // Killed and reaped so no ffmpeg is left waiting on a pipe nobody writes.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return f;
}

// Ends ffmpeg's input and waits for it: its exit status, or -1. With stop,
// it is told to end at once.
static int Finish(FILE *pipe, long pid, bool stop)
{
    int status = 0;
    // The kill comes before fclose, so flushing buffered frames cannot block on a full pipe that
    // ffmpeg no longer reads.
    if (stop)
        kill((pid_t)pid, SIGKILL);
    std::fclose(pipe);
    // Retried when a signal interrupts the wait. Death by a signal gives -1, which counts as
    // failure.
    while (waitpid((pid_t)pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

bool RenderVideoOpen(render_video *v, const std::string &ffmpeg, render_kind kind, const std::string &name,
                     long w, long h, int fps, std::string *error)
{
    v->pipe = nullptr;
    v->pid = 0;
    // Creating the file reserves a unique temporary name; its handle is closed so that ffmpeg
    // alone writes there.
    if (!RenderFileOpen(&v->file, name, error))
        return false;
    // The temporary name is ffmpeg's to write (-y), held meanwhile.
    std::fclose(v->file.f);
    v->file.f = nullptr;
    v->pipe = Start(ffmpeg, RenderFfmpegArguments(kind, w, h, fps, v->file.temp), &v->pid);
    if (v->pipe == nullptr) {
        *error = "cannot run " + ffmpeg + ": " + Reason(errno);
        RenderFileDiscard(&v->file);
        return false;
    }
    return true;
}

bool RenderVideoFrame(render_video *v, const unsigned char *rgb, size_t size, std::string *error)
{
    if (std::fwrite(rgb, 1, size, v->pipe) != size) {
        *error = "ffmpeg stopped taking frames: " + Reason(errno);
        return false;
    }
    return true;
}

bool RenderVideoClose(render_video *v, std::string *error)
{
    // Any nonzero status fails: -1 for a kill or a failed wait, 127 for a program that never ran.
    int status = Finish(v->pipe, v->pid, false);
    v->pipe = nullptr;
    if (status != 0) {
        *error = "ffmpeg could not make " + v->file.final + (status == 127 ? ": it did not run" : "");
        RenderFileDiscard(&v->file);
        return false;
    }
    // f is already null, so Commit only renames ffmpeg's file into place.
    return RenderFileCommit(&v->file, error);
}

void RenderVideoStop(render_video *v)
{
#ifndef _WIN32
    if (v->pipe != nullptr && v->pid > 0)
        kill((pid_t)v->pid, SIGKILL);
#else
    (void)v;
#endif
}

void RenderVideoAbort(render_video *v)
{
    if (v->pipe != nullptr)
        Finish(v->pipe, v->pid, true);
    v->pipe = nullptr;
    RenderFileDiscard(&v->file);
}
