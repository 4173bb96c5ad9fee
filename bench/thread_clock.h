// The clock the ratio benchmarks time their blocks with: the CPU time of the
// calling thread. On a shared machine a wall-clock block also holds whatever
// time other processes took from the core meanwhile, in different amounts
// for the two sides of a ratio; the thread's own CPU time leaves that out.
// A read is a system call (about half a microsecond), so it times blocks of
// work, never single calls inside the work it times.
#pragma once

#include <time.h>

namespace bench {

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace bench
