// The real program's idle game frame, headless: the engine started as the
// program's entry starts it (the game's hooks, the sample content, the
// software device) behind the headless window, a new adventurer made through the
// opening by the keyboard as a player would, and then frames timed on the
// first floor while nothing happens (the player thinks; no turn passes).
// Each iteration is one frame of the game thread: update, draw and the
// hand-over to the window (through the window's mailbox). Goal: half the CPU of a frame before the
// tinted sprites, the magnified map copy, the clears and the hand-over were made fast.
#include <benchmark/benchmark.h>

#include "bench/booted_game.h"
#include "bench/run_range.h"

namespace {

void BM_IdleGameFrame(benchmark::State& state) {
    // Booted once for every repetition: the engine starts once a process.
    static bench::BootedGame game;
    if (!game.error().empty()) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    for (auto _ : state) {
        if (!game.frame()) {
            state.SkipWithError("the program ended");
            break;
        }
    }
}
BENCHMARK(BM_IdleGameFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Apply(bench::withRange);

}  // namespace
