// What the turn benchmarks share: turns of 100 and of 1000 monsters timed in
// alternating blocks on one boot. The floor is repopulated before each
// block (seeded alike), so both sizes play the same opening turns of a fresh
// crowd; each size's median block gives the ratio, in the thread's CPU time
// (a shared machine's waits left out).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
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
    bool moved = turns.error().empty();
    auto block = [&turns, &cpuMicros, &moved](int count) {
        qel::SysRand::instance().seed(17);
        turns.place(count);
        moved = turns.turn() && moved;  // the first turn wakes the crowd
        const double start = cpuMicros();
        for (int t = 0; t < kTurns; ++t) moved = turns.turn() && moved;
        return (cpuMicros() - start) / kTurns;
    };
    std::vector<double> hundred;
    std::vector<double> thousand;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks && moved; ++b) {
            hundred.push_back(block(100));
            thousand.push_back(block(1000));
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
}

}  // namespace bench
