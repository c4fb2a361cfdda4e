// Cost of a picture, of a handheld frame and of the pool refill, each set
// beside a floor: the draws from the generator that a picture of that count
// must make (three per square created) plus one clear of the surface. After
// the runs it prints each picture's time as a ratio to its floor, measured
// side by side in the same run, and the same ratio with the present step's
// SDL_Delay(1) taken out. Each picture is presented by the program's own
// present step (a bare picture by a flip and the 1 ms pause, as the
// handheld's step does).
//
//   carpet_bench [google benchmark flags]
//
// Defaults to 5 repetitions in random interleaving with medians reported;
// flags given on the command line override them. Runs on SDL's dummy video
// driver unless SDL_VIDEODRIVER is set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SDL.h"
#include "Carpet.h"
#include "Explore.h"
#include "ExploreDraw.h"
#include "Rand.h"
#ifdef CARPET_BENCH_HANDHELD
#include "Handheld.h"
#endif
#ifdef CARPET_BENCH_DESKTOP
#include "Present.h"
#include "Window.h"
#endif

namespace {

struct Mode {
    int w, h, bpp;
};
const Mode kDesktop = {640, 480, 32};
const Mode kHandheld = {320, 240, 16};

bool OpenMode(benchmark::State &state, Mode m)
{
    screen = SDL_SetVideoMode(m.w, m.h, m.bpp, SDL_SWSURFACE);
    if (screen == nullptr) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    return true;
}

std::string ModeName(Mode m)
{
    return std::to_string(m.w) + "x" + std::to_string(m.h) + "x" + std::to_string(m.bpp);
}

// The present step of a picture outside a program: flip, then the pause.
void FlipAndPause(void)
{
    SDL_Flip(screen);
    SDL_Delay(1);
}

// One whole picture, side 243 at the centre of the surface.
void Picture(benchmark::State &state, Mode m, int count)
{
    if (!OpenMode(state, m))
        return;
    carpet_present = FlipAndPause;
    std::srand(1);
    for (auto _ : state)
        DrawSierpinskiCarpet(NP(m.w / 2, m.h / 2), 243, count);
}

// One explore picture of the desktop's 9000 expansions: the start view zoomed
// in `units` zoom units (3^d is 720 * d * log2(3) of them) about a point on
// the left edge of the first square, where the carpet has detail on both
// sides at every depth. Counters: the squares expanded and filled, and the
// work list's bytes (the same at every depth).
void ExplorePicture(benchmark::State &state, Mode m, Sint32 units)
{
    if (!OpenMode(state, m))
        return;
    carpet_present = FlipAndPause;
    explore e;
    if (!ExploreFromView(&e, NP(m.w / 2, m.h / 2), 81, m.w, m.h)) {
        state.SkipWithError("no explore view");
        return;
    }
    // x = 1/3 of the outer square, y = 1/4. The outer square spans 729
    // pixels around the middle of the centre pixel (-44 ... 685 and -124 ...
    // 605 on 640 x 480, pixel x covering x ... x + 1); a place's pixel
    // coordinates are its position less a half.
    double left = m.w / 2 + 0.5 - 364.5, top = m.h / 2 + 0.5 - 364.5;
    ExploreZoomUnits(&e, left + 243 - 0.5, top + 182.25 - 0.5, units);
    explore_stats stats = {};
    explore_target target = ExploreSurfaceTarget(screen);
    for (auto _ : state) {
        ExploreDraw(&e, &target, 9000, &stats);
        carpet_present();
    }
    state.counters["expanded"] = stats.expanded;
    state.counters["filled"] = static_cast<double>(stats.filled);
    state.counters["list_bytes"] = static_cast<double>(stats.listBytes);
}

// The explore rows: depth d is a zoom of 3^d; "+2n" two notches more, where
// the smallest squares are largest (fewest squares), "+3n" three, where they
// are smallest (most squares: the dearest picture there is).
struct ExploreRow {
    const char *name;
    int depth, notches;
};
const ExploreRow kExploreRows[] = {
    {"depth:0", 0, 0}, {"depth:10", 10, 0}, {"depth:40", 40, 0},
    {"depth:40+2n", 40, 2}, {"depth:40+3n", 40, 3},
};

Sint32 ExploreUnits(const ExploreRow &r)
{
    return static_cast<Sint32>(std::floor(EXPLORE_UNITS_PER_DOUBLING * r.depth * std::log2(3.0) + 0.5)) +
           r.notches * EXPLORE_UNITS_PER_NOTCH;
}

// What no renderer of this picture can avoid: 3 * (1 + 8 * count) draws and
// one clear of the surface.
void Floor(benchmark::State &state, Mode m, int count)
{
    if (!OpenMode(state, m))
        return;
    std::srand(1);
    const long long draws = 3 * (1 + 8LL * count);
    for (auto _ : state) {
        for (long long i = 0; i < draws; ++i)
            benchmark::DoNotOptimize(std::rand());
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        benchmark::ClobberMemory();
    }
}

// The present step's pause after every flip.
void Delay1(benchmark::State &state)
{
    for (auto _ : state)
        SDL_Delay(1);
}

// A clock the pool reads instead of SDL's, so a benchmark decides when a
// refill is due and a refill never busy-waits on real time.
Uint32 g_now = 0;
Uint32 FakeTicks(void) { return g_now; }

void ResetPool()
{
    std::memset(rand_list, 0, sizeof rand_list);
    rand_pos = 0;
    rand_regulator = 0;
    rand_interval = 0;
    gfl_start = 0;
}

// Not due: one clock read and a comparison.
void AddListNotDue(benchmark::State &state)
{
    rnd_ticks = FakeTicks;
    ResetPool();
    g_now = 0;
    rand_interval = 100;
    for (auto _ : state)
        rnd_AddList();
    rnd_ticks = SDL_GetTicks;
}

// Due every call, the clock standing still inside the refill. With the pool
// full its lookups end at the first slot drawn and the refill overwrites a
// random slot; with one filled slot (slot 999, as after the first refill) the
// scan finds slot 998 and each lookup needs about 500 tries.
void AddListDue(benchmark::State &state, bool full)
{
    rnd_ticks = FakeTicks;
    ResetPool();
    std::srand(1);
    for (auto _ : state) {
        if (!full) {
            state.PauseTiming();
            ResetPool();
            rand_list[RND_LIST_SIZE - 1] = 12345;
            state.ResumeTiming();
        } else if (rand_list[0] == 0) {
            for (int i = 0; i < RND_LIST_SIZE; ++i)
                rand_list[i] = i + 1;
        }
        g_now += 1000;
        rnd_AddList();
    }
    rnd_ticks = SDL_GetTicks;
}

// The lookup on an empty pool with SDL's own clock: it gives up after its
// 100 ms budget.
void GetFromListEmptyPool(benchmark::State &state)
{
    ResetPool();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFromList());
}

#ifdef CARPET_BENCH_HANDHELD
// One handheld frame with a movement held: drain the (empty) queue, redraw,
// the pool refill (not due: the pool's clock stands still), adjust. Left and
// right are both held so the redraw always happens and the centre stays.
void HandheldFrame(benchmark::State &state, int count)
{
    if (!OpenMode(state, kHandheld))
        return;
    rnd_ticks = FakeTicks;
    ResetPool();
    g_now = 0;
    rand_interval = 100;
    carpet_present = hh_Present;
    view v;
    hh_Start(&v);
    v.count = count;
    v.xPlus = v.xMinus = true;
    for (auto _ : state)
        hh_Frame(&v);
    rnd_ticks = SDL_GetTicks;
}
#endif

#ifdef CARPET_BENCH_DESKTOP
// One desktop frame with a movement held, as the program runs it: drain the
// (empty) queue, redraw the 9000-square picture, adjust, and put the picture
// on the display. In the window the present step's flip does that; in full
// screen on a desktop of desktopW x desktopH (classic SDL's, which the
// program scales itself) the picture is scaled onto it (4:3 kept,
// nearest-neighbour). Left and right are both held so the redraw always
// happens and the centre stays.
void DesktopFrame(benchmark::State &state, int desktopW, int desktopH, bool full)
{
    pres_Init(desktopW, desktopH, false);
    carpet_present = pres_Present;
    if (desk_OpenWindow() == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    view v;
    desk_Start(&v);
    desk_WindowStart(&v);
    if (full && !pres_Toggle()) {
        state.SkipWithError("full screen refused");
        return;
    }
    v.xPlus = v.xMinus = true;
    for (auto _ : state)
        desk_WindowFrame(&v);
    if (full)
        pres_Toggle();
}

// The scaling alone: the 640x480 picture onto a 1920x1080 display.
void Scale(benchmark::State &state)
{
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0);
    SDL_Surface *display = SDL_CreateRGBSurface(SDL_SWSURFACE, 1920, 1080, 32, 0xff0000, 0xff00, 0xff, 0);
    if (picture == nullptr || display == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const pres_box box = PresentFit(1920, 1080, 640, 480);
    for (auto _ : state) {
        PresentScale(picture, display, box);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(display);
    SDL_FreeSurface(picture);
}
#endif

// Keeps the console output and remembers each benchmark's median real and
// CPU time per iteration (or its only times when not repeated), in seconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single)
                continue;
            std::string name = r.run_name.str();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.erase(name.size() - suffix.size());
            double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            seconds[name] = {r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void Register()
{
    using benchmark::kMillisecond;
    using benchmark::kMicrosecond;
    using benchmark::kNanosecond;
    struct PictureCase {
        Mode m;
        int count;
    } pictures[] = {{kDesktop, 9000}, {kHandheld, 500}};
    for (const PictureCase &p : pictures) {
        std::string tail = "/" + ModeName(p.m) + "/count:" + std::to_string(p.count);
        benchmark::RegisterBenchmark(("Picture" + tail).c_str(), Picture, p.m, p.count)
            ->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("Floor" + tail).c_str(), Floor, p.m, p.count)
            ->UseRealTime()->Unit(kMillisecond);
    }
    for (const ExploreRow &r : kExploreRows)
        benchmark::RegisterBenchmark(("Explore/" + ModeName(kDesktop) + "/" + r.name).c_str(),
                                     ExplorePicture, kDesktop, ExploreUnits(r))
            ->UseRealTime()->Unit(kMillisecond);
    benchmark::RegisterBenchmark("Delay1", Delay1)->UseRealTime()->Unit(kMillisecond);
#ifdef CARPET_BENCH_HANDHELD
    for (int count : {500, 5000, 50000}) {
        std::string tail = "/" + ModeName(kHandheld) + "/count:" + std::to_string(count);
        benchmark::RegisterBenchmark(("HandheldFrame" + tail).c_str(), HandheldFrame, count)
            ->UseRealTime()->Unit(kMillisecond);
        if (count != 500)   // count 500 shares the picture's floor
            benchmark::RegisterBenchmark(("Floor" + tail).c_str(), Floor, kHandheld, count)
                ->UseRealTime()->Unit(kMillisecond);
    }
#endif
#ifdef CARPET_BENCH_DESKTOP
    benchmark::RegisterBenchmark("DesktopFrame/window", DesktopFrame, 1920, 1080, false)
        ->UseRealTime()->Unit(kMillisecond);
    benchmark::RegisterBenchmark("DesktopFrame/full_screen_1920x1080", DesktopFrame, 1920, 1080, true)
        ->UseRealTime()->Unit(kMillisecond);
    benchmark::RegisterBenchmark("PresentScale/1920x1080", Scale)->UseRealTime()->Unit(kMillisecond);
#endif
    benchmark::RegisterBenchmark("AddList/not_due", AddListNotDue)->UseRealTime()->Unit(kNanosecond);
    benchmark::RegisterBenchmark("AddList/due/pool_full", AddListDue, true)
        ->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("AddList/due/one_slot_filled", AddListDue, false)
        ->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("GetFromList/empty_pool/sdl_clock", GetFromListEmptyPool)
        ->UseRealTime()->Unit(kMillisecond)->Iterations(2)->Repetitions(1);
}

// Real time includes the present step's SDL_Delay(1); "w/o delay" subtracts the
// measured cost of that call, and CPU time leaves the sleep out by itself.
void PrintRatios(const std::map<std::string, RatioReporter::Times> &t)
{
    auto get = [&](const std::string &name) {
        auto it = t.find(name);
        return it == t.end() ? RatioReporter::Times{-1, -1} : it->second;
    };
    double delay = get("Delay1").real;
    std::printf("\nRatios to the floor (medians, same run):\n");
    std::printf("  %-36s %9s %9s %7s %10s %8s\n", "benchmark", "real ms", "floor ms", "ratio",
                "w/o delay", "cpu");
    struct Row {
        const char *kind;
        Mode m;
        int count;
    } rows[] = {
        {"Picture", kDesktop, 9000},
        {"Picture", kHandheld, 500},
#ifdef CARPET_BENCH_HANDHELD
        {"HandheldFrame", kHandheld, 500},
        {"HandheldFrame", kHandheld, 5000},
        {"HandheldFrame", kHandheld, 50000},
#endif
    };
    for (const Row &r : rows) {
        std::string tail = "/" + ModeName(r.m) + "/count:" + std::to_string(r.count);
        RatioReporter::Times pic = get(r.kind + tail), floor = get("Floor" + tail);
        if (pic.real < 0 || floor.real <= 0 || floor.cpu <= 0)
            continue;
        std::printf("  %-36s %9.3f %9.3f %7.3f", (r.kind + tail).c_str(), pic.real * 1e3,
                    floor.real * 1e3, pic.real / floor.real);
        if (delay > 0)
            std::printf(" %10.3f", (pic.real - delay) / floor.real);
        else
            std::printf(" %10s", "-");
        std::printf(" %8.3f\n", pic.cpu / floor.cpu);
    }
    if (delay > 0)
        std::printf("  SDL_Delay(1) costs %.3f ms of real time\n", delay * 1e3);

    std::string start = "Picture/" + ModeName(kDesktop) + "/count:9000";
    RatioReporter::Times first = get(start);
    if (first.real > 0 && first.cpu > 0) {
        std::printf("\nExplore pictures against %s, the start view (medians, same run):\n",
                    start.c_str());
        std::printf("  %-36s %9s %7s %10s %8s\n", "benchmark", "real ms", "ratio", "w/o delay", "cpu");
        for (const ExploreRow &r : kExploreRows) {
            std::string name = "Explore/" + ModeName(kDesktop) + "/" + r.name;
            RatioReporter::Times t = get(name);
            if (t.real < 0)
                continue;
            std::printf("  %-36s %9.3f %7.3f", name.c_str(), t.real * 1e3, t.real / first.real);
            if (delay > 0 && first.real > delay)
                std::printf(" %10.3f", (t.real - delay) / (first.real - delay));
            else
                std::printf(" %10s", "-");
            std::printf(" %8.3f\n", t.cpu / first.cpu);
        }
    }
    RatioReporter::Times window = get("DesktopFrame/window"),
                         full = get("DesktopFrame/full_screen_1920x1080");
    RatioReporter::Times scale = get("PresentScale/1920x1080");
    if (window.real > 0 && full.real > 0 && window.cpu > 0) {
        std::printf("\nA held-key desktop frame, full screen at 1920x1080 against the window"
                    " (medians, same run):\n  real %.3f ms / %.3f ms = %.3f, cpu %.3f\n",
                    full.real * 1e3, window.real * 1e3, full.real / window.real,
                    full.cpu / window.cpu);
        if (scale.real > 0)
            std::printf("  the scaling alone: %.3f ms, %.3f of the window's frame\n",
                        scale.real * 1e3, scale.real / window.real);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<char *> args(argv, argv + argc);
    char reps[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    // Defaults first, so the command line overrides them.
    args.insert(args.begin() + 1, {reps, interleave, aggregates});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.seconds);
    SDL_Quit();
    return 0;
}
