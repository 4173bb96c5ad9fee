// Repeated runs of a ratio benchmark (--benchmark_repetitions=10
// --benchmark_report_aggregates_only=true) report the median, and with
// this the least and the greatest of the runs, of every counter: a figure
// that holds run after run is stated as its median and its range.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline void withRange(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
         return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
     })->ComputeStatistics("max", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    });
}

}  // namespace bench
