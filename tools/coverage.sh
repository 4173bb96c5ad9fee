#!/usr/bin/env bash
# Builds the tests with gcov's line counters (QEL_COVERAGE, in
# build/coverage, unoptimised and without the sanitizers), runs every test
# once (not shuffled again) and prints the share of the source lines the
# tests ran, for each folder named (engine/, game/world/ and game/shell/ by
# default; a line of a header counts as run when any program ran it). The
# per-file figures are left in build/coverage/coverage.txt. QEL_JOBS sets
# how many compilers and tests run at once.
#   bash tools/coverage.sh [folder...]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=${QEL_JOBS:-$(nproc)}
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then folders=(engine game/world game/shell); fi
build=build/coverage
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_COVERAGE=ON -DQEL_BENCH=OFF
cmake --build "$build" --parallel "$jobs"
find "$build" -name '*.gcda' -delete
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# A failing test still counts what it ran; the figures say so below.
failed=0
ctest --test-dir "$build" --parallel "$jobs" --timeout 600 -E '\.Shuffled$' \
  --output-on-failure >"$build/coverage_tests.log" 2>&1 || failed=1

# gcov prints each source file the counters touched, line by line: a count,
# "#####"/"=====" for a line never run, "-" for a line without code. The
# compiler saw the sources relative to the build folder (../../engine/...;
# the system's headers are absolute and left out). A line is run when any
# object file ran it.
(cd "$build" && find . -name '*.gcno' -print0 |
  xargs -0 -n 32 -P "$jobs" sh -c 'gcov --stdout --relative-only "$@" 2>/dev/null; exit 0' gcov) |
  awk -F: '
    /^ *-: *0:Source:/ { file = $4; sub(/^(\.\.\/)+/, "", file); next }
    NF >= 3 && $2 ~ /^ *[0-9]+$/ && $2 + 0 > 0 {
      count = $1; gsub(/[ *]/, "", count)
      if (count == "-" || file == "") next
      key = file ":" ($2 + 0)
      if (!(key in seen)) { seen[key] = 1; files[file] = 1; total[file]++ }
      if (count != "#####" && count != "=====" && !(key in run)) { run[key] = 1; ran[file]++ }
    }
    END { for (f in files) printf "%s %d %d\n", f, ran[f] + 0, total[f] }' |
  sort >"$build/coverage.txt"

for folder in "${folders[@]}"; do
  awk -v folder="${folder%/}/" '
    index($1, folder) == 1 && $1 !~ /\/main\// { ran += $2; total += $3 }
    END {
      if (total == 0) { printf "%-12s no lines counted\n", folder; exit }
      printf "%-12s %6.1f%% of %d lines run by the tests\n", folder, 100 * ran / total, total
    }' "$build/coverage.txt"
done
if [ "$failed" -ne 0 ]; then
  echo "some tests failed (see $build/coverage_tests.log): the figures count what ran" >&2
  exit 1
fi
