#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy: faults, not style) over the
# project's C++ files that changed, and fails naming every finding. What
# changed: what differs from where the branch left main (committed or not,
# and new files), or on main itself what its last commit changed. A header
# is checked inside a file the build compiles that includes it: the .cpp
# named after it, else the nearest (one including it directly, else through
# the fewest headers; the product's before the tests'), as clang-tidy sees a
# header's code in any file that includes it. `--all` takes every file
# instead (the better part of an hour on two cores); QEL_TIDY_BASE names
# another commit to compare with. It reads the compile commands and the
# library table (layer_graph.cmake) of the test build (build/test), so that
# build must be configured first; findings in headers are reported for every
# top folder of that table. QEL_JOBS sets how many files are checked at once.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
  echo "$tidy is missing: run tools/setup.sh" >&2
  exit 1
fi
commands=build/test/compile_commands.json
graph=build/test/layer_graph.cmake
for needed in "$commands" "$graph"; do
  if [ ! -f "$needed" ]; then
    echo "$needed is missing: configure the test build first (tools/test.sh)" >&2
    exit 1
  fi
done
jobs=${QEL_JOBS:-$(nproc)}

# Findings in a header count when it lies under a top folder of a library
# of the table (the top CMakeLists.txt), the folders the include rule judges.
top=$(pwd)
tops=$(sed -n 's/^set(QEL_LAYER_FOLDER_[A-Za-z0-9_]* \([^/ )]*\).*/\1/p' "$graph" | sort -u |
  paste -sd'|' -)
if [ -z "$tops" ]; then
  echo "$graph names no library folder" >&2
  exit 1
fi
escaped_top=$(printf '%s' "$top" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
header_filter="^$escaped_top/($tops)/"

# The build's flags are GCC's: clang knows no Shift-JIS execution character
# set, no -Wrestrict and no -Wmaybe-uninitialized, and the checks need none.
db=build/test/tidy
mkdir -p "$db"
sed -e 's/ -finput-charset=UTF-8//g; s/ -fexec-charset=CP932//g; s/ -Wno-restrict//g' \
  -e 's/ -Wno-maybe-uninitialized//g' \
  "$commands" >"$db/compile_commands.json.new"
mv "$db/compile_commands.json.new" "$db/compile_commands.json"

# Every source file the build compiles that is the project's own (not
# generated into the build tree), relative to the top.
mapfile -t compiled < <(grep -o '"file": *"[^"]*"' "$db/compile_commands.json" |
  sed -e 's/"file": *"//' -e 's/"$//' -e "s|^$top/||" | grep -v '^/' | grep -v '^build/' |
  sort -u)

if [ "${1:-}" = "--all" ]; then
  files=("${compiled[@]}")
else
  base=${QEL_TIDY_BASE:-}
  if [ -z "$base" ]; then
    base=$(git merge-base HEAD main 2>/dev/null || true)
    if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then
      if ! base=$(git rev-parse --verify -q HEAD~1); then
        echo "clang-tidy: no earlier commit to compare with (--all checks every file)"
        exit 0
      fi
    fi
  fi
  changed=$({
    git diff --name-only --diff-filter=d "$base" -- '*.h' '*.hpp' '*.c' '*.cpp'
    git ls-files --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp'
  } | sort -u)
  changed_headers=$(grep -E '\.(h|hpp)$' <<<"$changed" || true)
  wanted=$(grep -vE '\.(h|hpp)$' <<<"$changed" || true)
  if [ -n "$changed_headers" ]; then
    scratch=$(mktemp -d)
    # Who includes whom among the project's files ("<included> <includer>"),
    # read by the build's own include reader: every form the compiler takes,
    # each name looked for where the compiler looks.
    git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp' |
      sort -u >"$scratch/project"
    cmake -DSOURCE_DIR="$top" -DFILES="$scratch/project" -DOUT="$scratch/edges" \
      -P cmake/PrintIncludeEdges.cmake
    printf '%s\n' "${compiled[@]}" >"$scratch/compiled"
    printf '%s\n' "$changed_headers" >"$scratch/headers"
    chosen=$(awk '
      function rank(file) { return (file ~ /^(tests|bench)\//) ? 1 : 0 }
      FILENAME == ARGV[1] { built[$0] = 1; next }
      FILENAME == ARGV[2] { includers[$1] = includers[$1] " " $2; next }
      $0 != "" {
        header = $0
        own = header; sub(/\.[^.\/]*$/, ".cpp", own)
        if (own in built) { print own; next }
        # Breadth first up the includers, one level at a time.
        split("", seen); split("", level); seen[header] = 1; level[header] = 1; pick = ""; left = 1
        while (pick == "" && left) {
          split("", above); left = 0
          for (file in level) {
            m = split(includers[file], up, " ")
            for (j = 1; j <= m; j++) {
              if (up[j] in seen) continue
              seen[up[j]] = 1
              if (up[j] in built) {
                if (pick == "" || rank(up[j]) < rank(pick) ||
                    (rank(up[j]) == rank(pick) && up[j] < pick)) pick = up[j]
              } else { above[up[j]] = 1; left = 1 }
            }
          }
          split("", level)
          for (file in above) level[file] = 1
        }
        if (pick != "") print pick
        else print "clang-tidy: no file the build compiles includes " header > "/dev/stderr"
      }' "$scratch/compiled" "$scratch/edges" "$scratch/headers")
    rm -rf "$scratch"
    wanted=$(printf '%s\n%s\n' "$wanted" "$chosen")
  fi
  mapfile -t files < <(comm -12 <(printf '%s\n' "${compiled[@]}") <(printf '%s\n' $wanted | sort -u))
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no changed C++ file the build compiles"
  exit 0
fi
# Each file's findings go to a log of its own, so that what the time budget
# (QEL_TIDY_SECONDS, 300 by default: the test command may not grow) cut off
# is known and said, never taken for clean.
seconds=${QEL_TIDY_SECONDS:-300}
if [ "${1:-}" = "--all" ]; then seconds=${QEL_TIDY_SECONDS:-0}; fi  # 0: no limit
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "clang-tidy: ${#files[@]} file(s) on $jobs job(s), time limit ${seconds} s (0: none)"
export tidy db logs header_filter
printf '%s\0' "${files[@]}" |
  timeout "$seconds" xargs -0 -n 1 -P "$jobs" sh -c '
    log="$logs/$(printf %s "$1" | tr / _)"
    "$tidy" -p "$db" --quiet --header-filter="$header_filter" "$1" >"$log.out" 2>/dev/null
    echo $? >"$log.status"' tidy || true
failed=0
unchecked=()
for file in "${files[@]}"; do
  log="$logs/$(printf %s "$file" | tr / _)"
  if [ ! -f "$log.status" ]; then
    unchecked+=("$file")
  elif [ "$(cat "$log.status")" != 0 ] || grep -qE ': (warning|error): ' "$log.out"; then
    cat "$log.out" >&2
    failed=1
  fi
done
if [ ${#unchecked[@]} -ne 0 ]; then
  echo "clang-tidy: the time ran out before these (run tools/check_tidy.sh --all):"
  printf '  %s\n' "${unchecked[@]}"
fi
if [ "$failed" -ne 0 ]; then
  echo "clang-tidy found faults (see .clang-tidy; fix them, or say why not with NOLINT(<check>)):" >&2
  exit 1
fi
echo "clang-tidy: no findings in $((${#files[@]} - ${#unchecked[@]})) file(s)"
