// What the turn benchmarks share: turns of 100 and of 1000 monsters timed in
// alternating blocks on one boot. The floor is repopulated before each
// block (seeded alike), so both sizes play the same opening turns of a fresh
// crowd; each size's median block gives the ratio, in the thread's CPU time
// (a shared machine's waits left out).
//
// Blocks of no monsters run in the same alternation for the slope, the
// counter per_monster_1000_over_100: a size's cost per monster per turn is
// (t(N) - t(0)) / N, the turn's fixed part (the player's, the turn
// manager's, an empty floor's) taken off before dividing, and t is the
// turn's work without drawing. A Turns that has workMicros() (a running
// total of the thread CPU it counts as that work) gives t from it; without
// it, t is the whole turn. 1 is a straight line; the goal is at most 1.15.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/thread_clock.h"
#include "engine/core/sys_rand.h"

namespace bench {

// Turns: place(count) repopulates the floor, turn() plays one turn (false
// when it did not move on), error() says what went wrong.
template <class Turns>
void timeHundredAndThousand(benchmark::State& state, Turns& turns) {
    constexpr int kBlocks = 5;
    constexpr int kTurns = 20;
    auto cpuMicros = [] { return 1e6 * threadSeconds(); };
    auto workMicros = [&turns, &cpuMicros] {
        if constexpr (requires { turns.workMicros(); }) {
            return turns.workMicros();
        } else {
            return cpuMicros();
        }
    };
    bool moved = turns.error().empty();
    // A block's whole CPU per turn and its work per turn.
    auto block = [&turns, &cpuMicros, &workMicros, &moved](int count) {
        qel::SysRand::instance().seed(17);
        turns.place(count);
        moved = turns.turn() && moved;  // the first turn wakes the crowd
        const double start = cpuMicros();
        const double work = workMicros();
        for (int t = 0; t < kTurns; ++t) moved = turns.turn() && moved;
        return std::pair((cpuMicros() - start) / kTurns, (workMicros() - work) / kTurns);
    };
    std::vector<double> hundred;
    std::vector<double> thousand;
    std::vector<double> work[3];  // no monsters, 100, 1000
    for (auto _ : state) {
        for (int b = 0; b < kBlocks && moved; ++b) {
            work[0].push_back(block(0).second);
            auto [whole, own] = block(100);
            hundred.push_back(whole);
            work[1].push_back(own);
            std::tie(whole, own) = block(1000);
            thousand.push_back(whole);
            work[2].push_back(own);
        }
        if (!turns.error().empty() || !moved) {
            const std::string why =
                turns.error().empty() ? "the turn did not move on" : turns.error();
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(1e-6 * (hundred.back() + thousand.back()));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double h = median(hundred);
    const double k = median(thousand);
    state.counters["hundred_us"] = h;
    state.counters["thousand_us"] = k;
    state.counters["thousand_over_hundred"] = k / h;
    const double none = median(work[0]);
    const double perHundred = (median(work[1]) - none) / 100;
    const double perThousand = (median(work[2]) - none) / 1000;
    state.counters["none_work_us"] = none;
    state.counters["per_monster_100_us"] = perHundred;
    state.counters["per_monster_1000_us"] = perThousand;
    state.counters["per_monster_1000_over_100"] = perThousand / perHundred;
}

}  // namespace bench
