#!/usr/bin/env bash
# Installs what is missing, checks that every tracked C++ file is formatted,
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (a compiler warning, or an include pointing up the layers, fails the
# build), runs clang-tidy's fault checks on the C++ files the branch changed
# (tools/check_tidy.sh) and runs every test, the fuzz
# targets' corpora and reproducers included; then builds the program and
# its tests as players get them (optimised, the pools as shipped) and runs
# every test program once more there, shuffled, and the kill sweeps at
# every file call (the sanitizer builds kill at a sample of the calls);
# then builds the tests that run threads with ThreadSanitizer and runs them
# again. Runs without a display.
# Under AddressSanitizer the memory pools poison what the program may not
# touch (engine/core/memory_allocator.h), and a pointer into a returned
# function's frame is caught too (detect_stack_use_after_return).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/check_format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_WERROR=ON
cmake --build build/test --parallel "$(nproc)"
bash tools/check_tidy.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure --parallel "$(nproc)" --timeout 300

# The build players run: the release pools hand a freed block out again at
# once, where the sanitizer's pools keep it in quarantine, and the compiler
# merges what the sanitizer keeps apart (equal literals, say). Each test
# program once more whole, shuffled (<program>.Shuffled), and every kill
# point of the sweeps (test_platform_main.KillSweeps); no benchmarks.
cmake -S . -B build/optimised -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BENCH=OFF -DQEL_WERROR=ON
cmake --build build/optimised --parallel "$(nproc)"
ctest --test-dir build/optimised --output-on-failure --parallel "$(nproc)" --timeout 1800 \
    --tests-regex '\.(Shuffled|KillSweeps)$'

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_TSAN=ON -DQEL_BENCH=OFF -DQEL_WERROR=ON
cmake --build build/tsan --parallel "$(nproc)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build/tsan --output-on-failure --parallel "$(nproc)" --timeout 600
