// Sends SIGTERM or SIGINT to many runs of a program at random moments and
// checks that every run ends the way a quit does.
//
//   signal_stress [options] -- PROGRAM [ARGS...]
//     --runs N        runs in all (default 200)
//     --jobs N        runs at the same time (default 4)
//     --window MS     the signal comes at a moment up to MS ms after the
//                     program has a handler for both signals (default
//                     500): for three runs in four (at random) drawn
//                     evenly from 0..MS, for the others evenly on a log
//                     scale from 0.05 ms to MS, so that start-up, a few ms
//                     long, gets its share
//     --limit MS      how long a run may take to end after its signal
//                     (default 5000)
//     --hold EVENTS   every second run gets $SPY_EVENTS=EVENTS (an input
//                     held from the first frame, see sdl_spy.cpp); the
//                     others get none and idle
//     --status N      the exit status every run must end with (default 0)
//     --menu          every run must have been replaced by the stand-in
//                     menu (menu_standin.cpp), from /usr/gp2x, as
//                     "/usr/gp2x/gp2xmenu" with no other argument
//     --seed N        seed of the moments and signals (default: random)
//     --work DIR      one folder per run is made here (default .)
//
// Each run: the program starts with SIGTERM and SIGINT at their default
// dispositions and its own $SPY_QUIT_LOG, $SPY_FRAME_LOG and $MENU_RECORD
// in its folder (the preloaded sdl_spy and the stand-in menu write them);
// its other environment is this tool's. Once /proc shows it catching both
// signals, one of them (chosen at random) is sent at its moment. It must
// end within the limit, with the status, with SDL_Quit logged exactly once,
// with nothing on standard error and, with --menu, with the menu's record.
// A run still going at the limit is a hang: it is killed and reported.
//
// Prints a summary line per kind of run and the failures; exits 0 when
// every run passed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 200;
    int jobs = 4;
    int windowMs = 500;
    int limitMs = 5000;
    std::string hold;
    int status = 0;
    bool menu = false;
    unsigned seed = std::random_device{}();
    std::string work = ".";
    std::vector<char *> command;
};

[[noreturn]] void Usage(const char *why)
{
    std::fprintf(stderr, "signal_stress: %s\n(see the head of signal_stress.cpp)\n", why);
    std::exit(64);
}

Options Parse(int argc, char **argv)
{
    Options o;
    int i = 1;
    auto value = [&](const char *name) -> std::string {
        if (i + 1 >= argc)
            Usage((std::string(name) + " needs a value").c_str());
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--runs") {
            o.runs = std::stoi(value("--runs"));
        } else if (a == "--jobs") {
            o.jobs = std::max(1, std::stoi(value("--jobs")));
        } else if (a == "--window") {
            o.windowMs = std::stoi(value("--window"));
        } else if (a == "--limit") {
            o.limitMs = std::stoi(value("--limit"));
        } else if (a == "--hold") {
            o.hold = value("--hold");
        } else if (a == "--status") {
            o.status = std::stoi(value("--status"));
        } else if (a == "--menu") {
            o.menu = true;
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(std::stoul(value("--seed")));
        } else if (a == "--work") {
            o.work = value("--work");
        } else {
            Usage(("unknown option " + a).c_str());
        }
    }
    for (; i < argc; ++i)
        o.command.push_back(argv[i]);
    if (o.command.empty())
        Usage("no program given");
    o.command.push_back(nullptr);
    return o;
}

std::string Slurp(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether process pid catches both SIGTERM and SIGINT (its SigCgt mask).
bool CatchesBoth(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "SigCgt:") == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long both = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
            return (mask & both) == both;
        }
    }
    return false;
}

enum class Phase { Starting, Armed, Signalled, Over };

struct Run {
    int index = 0;
    bool held = false;
    int sig = SIGTERM;
    long delayUs = 0;
    std::string dir;
    pid_t pid = -1;
    Phase phase = Phase::Starting;
    Clock::time_point started, fireAt, sentAt;
    double endMs = 0;          // from the signal to the end
    bool hung = false;
    std::string failure;       // empty when the run passed
    long frames = -1;          // frames begun, from the spy; -1 unknown
};

pid_t Start(const Options &o, Run &r)
{
    mkdir(r.dir.c_str(), 0755);
    const std::string quitLog = r.dir + "/quit.log", frameLog = r.dir + "/frames.log",
                      record = r.dir + "/menu.record", out = r.dir + "/out", err = r.dir + "/err";
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child: default dispositions for both signals, as a program started
    // from a terminal has them, whatever this tool inherited.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("SPY_QUIT_LOG", quitLog.c_str(), 1);
    setenv("SPY_FRAME_LOG", frameLog.c_str(), 1);
    setenv("MENU_RECORD", record.c_str(), 1);
    if (r.held)
        setenv("SPY_EVENTS", o.hold.c_str(), 1);
    else
        unsetenv("SPY_EVENTS");
    const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fo < 0 || fe < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0)
        _exit(126);
    execvp(o.command[0], o.command.data());
    _exit(127);
}

void Check(const Options &o, Run &r, int wstatus)
{
    std::ostringstream why;
    if (!WIFEXITED(wstatus))
        why << "ended by signal " << WTERMSIG(wstatus) << "; ";
    else if (WEXITSTATUS(wstatus) != o.status)
        why << "exit status " << WEXITSTATUS(wstatus) << ", expected " << o.status << "; ";
    const std::string quit = Slurp(r.dir + "/quit.log");
    if (quit != "SDL_Quit\n")
        why << "SDL_Quit log [" << quit << "]; ";
    const std::string err = Slurp(r.dir + "/err");
    if (!err.empty())
        why << "standard error [" << err << "]; ";
    if (o.menu) {
        const std::string want = "argc 1\nargv[0] /usr/gp2x/gp2xmenu\ncwd /usr/gp2x\n";
        const std::string got = Slurp(r.dir + "/menu.record");
        if (got != want)
            why << "menu record [" << got << "]; ";
    }
    const std::string frames = Slurp(r.dir + "/frames.log");
    if (!frames.empty())
        r.frames = std::atol(frames.c_str());
    r.failure = why.str();
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Gives up on a run that overstayed a limit: kills and reaps it.
void Abandon(Run &r, const std::string &failure)
{
    r.failure = failure;
    kill(r.pid, SIGKILL);
    waitpid(r.pid, nullptr, 0);
    r.phase = Phase::Over;
}

void Step(const Options &o, Run &r)
{
    const Clock::time_point now = Clock::now();
    int wstatus = 0;
    const pid_t got = waitpid(r.pid, &wstatus, WNOHANG);
    if (got == r.pid) {
        if (r.phase != Phase::Signalled) {
            r.failure = "ended before its signal (status " + std::to_string(wstatus) + ", stderr [" +
                        Slurp(r.dir + "/err") + "])";
        } else {
            r.endMs = Ms(now - r.sentAt);
            Check(o, r, wstatus);
        }
        r.phase = Phase::Over;
        return;
    }
    switch (r.phase) {
    case Phase::Starting:
        if (CatchesBoth(r.pid)) {
            r.phase = Phase::Armed;
            r.fireAt = now + std::chrono::microseconds(r.delayUs);
        } else if (Ms(now - r.started) > o.limitMs) {
            Abandon(r, "no handler for SIGTERM and SIGINT within the limit");
        }
        break;
    case Phase::Armed:
        if (now >= r.fireAt) {
            kill(r.pid, r.sig);
            r.sentAt = Clock::now();
            r.phase = Phase::Signalled;
        }
        break;
    case Phase::Signalled:
        if (Ms(now - r.sentAt) > o.limitMs) {
            r.hung = true;
            Abandon(r, "still running " + std::to_string(o.limitMs) + " ms after its signal");
        }
        break;
    case Phase::Over:
        break;
    }
}

void Summarise(const char *kind, const std::vector<const Run *> &runs)
{
    if (runs.empty())
        return;
    int term = 0, hangs = 0, failed = 0, firstFrame = 0;
    double worst = 0;
    std::vector<long> frames;
    for (const Run *r : runs) {
        term += r->sig == SIGTERM;
        hangs += r->hung;
        failed += !r->failure.empty() && !r->hung;
        if (!r->hung)
            worst = std::max(worst, r->endMs);
        if (r->frames >= 0) {
            frames.push_back(r->frames);
            firstFrame += r->frames <= 1;
        }
    }
    std::sort(frames.begin(), frames.end());
    std::printf("%-5s %3zu runs (SIGTERM %d, SIGINT %zu): %d hung, %d failed otherwise; "
                "slowest end %.0f ms after the signal; frames begun: %d runs ended in start-up "
                "or the first frame, median %ld, max %ld\n",
                kind, runs.size(), term, runs.size() - term, hangs, failed, worst, firstFrame,
                frames.empty() ? -1L : frames[frames.size() / 2],
                frames.empty() ? -1L : frames.back());
}

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    std::mt19937 rng(o.seed);
    std::printf("signal_stress: %d runs, %d at a time, signal 0..%d ms after the handlers, seed %u\n",
                o.runs, o.jobs, o.windowMs, o.seed);
    std::fflush(stdout);

    std::vector<Run> runs(o.runs);
    for (int i = 0; i < o.runs; ++i) {
        Run &r = runs[i];
        r.index = i;
        r.held = !o.hold.empty() && i % 2 == 0;
        r.sig = std::uniform_int_distribution<int>(0, 1)(rng) ? SIGTERM : SIGINT;
        const double windowUs = 1000.0 * o.windowMs;
        if (std::uniform_int_distribution<int>(0, 3)(rng) != 0)
            r.delayUs = std::lround(std::uniform_real_distribution<double>(0, windowUs)(rng));
        else
            r.delayUs = std::lround(
                std::exp(std::uniform_real_distribution<double>(std::log(50.0), std::log(windowUs))(rng)));
        r.dir = o.work + "/run" + std::to_string(i);
    }

    const Clock::time_point begin = Clock::now();
    std::size_t next = 0;
    std::vector<Run *> active;
    while (next < runs.size() || !active.empty()) {
        while (active.size() < static_cast<std::size_t>(o.jobs) && next < runs.size()) {
            Run &r = runs[next++];
            r.started = Clock::now();
            r.pid = Start(o, r);
            if (r.pid < 0) {
                std::perror("signal_stress: fork");
                return 2;
            }
            active.push_back(&r);
        }
        for (Run *r : active)
            Step(o, *r);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [](const Run *r) { return r->phase == Phase::Over; }),
                     active.end());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    std::vector<const Run *> held, idle;
    int failures = 0;
    for (const Run &r : runs) {
        (r.held ? held : idle).push_back(&r);
        if (!r.failure.empty()) {
            if (++failures <= 10)
                std::printf("FAIL run %d (%s, %s %.2f ms after the handlers): %s\n", r.index,
                            r.held ? "held" : "idle", r.sig == SIGTERM ? "SIGTERM" : "SIGINT",
                            r.delayUs / 1000.0, r.failure.c_str());
        }
    }
    Summarise("held", held);
    Summarise("idle", idle);
    std::printf("signal_stress: %d of %d runs failed, %.1f s in all\n", failures, o.runs,
                Ms(Clock::now() - begin) / 1000);
    return failures == 0 ? 0 : 1;
}
