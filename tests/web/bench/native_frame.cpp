// The desktop program's frame with an input held, natively: the workload the
// web page's frame rate is compared with. Left and Right are both held, so
// every frame redraws the start picture (1 + 8 x 9000 squares) and nothing
// moves: the same cost every iteration, renderer's 1 ms pause included.
//
// The video driver is SDL's choice from SDL_VIDEODRIVER: "dummy" (a surface
// in memory, flips cost nothing) or "x11" under Xvfb (a real window).
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "SDL.h"
#include "Desktop.h"

static void BM_DeskFrameHeld(benchmark::State &state)
{
    view v;
    desk_Start(&v);
    v.xPlus = v.xMinus = true;
    for (auto _ : state)
        desk_Frame(&v);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    char name[32] = "?";
    SDL_VideoDriverName(name, sizeof name);
    state.SetLabel(name);
}
BENCHMARK(BM_DeskFrameHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(DESK_WIDTH, DESK_HEIGHT, DESK_BPP, SDL_DOUBLEBUF);
    if (screen == nullptr) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
