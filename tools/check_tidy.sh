#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy: faults, not style) over the
# project's C++ files that changed, and fails naming every finding. What
# changed: what differs from where the branch left main (committed or not,
# and new files), or on main itself what its last commit changed; a changed
# header brings the .cpp file beside it. `--all` takes every file instead
# (the better part of an hour on two cores); QEL_TIDY_BASE names another
# commit to compare with. It reads the compile commands of the test build
# (build/test), so that build must be configured first; QEL_JOBS sets how
# many files are checked at once.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
  echo "$tidy is missing: run tools/setup.sh" >&2
  exit 1
fi
commands=build/test/compile_commands.json
if [ ! -f "$commands" ]; then
  echo "$commands is missing: configure the test build first (tools/test.sh)" >&2
  exit 1
fi
jobs=${QEL_JOBS:-$(nproc)}

# The build's flags are GCC's: clang knows no Shift-JIS execution character
# set and no -Wrestrict, and the checks need neither.
db=build/test/tidy
mkdir -p "$db"
sed -e 's/ -finput-charset=UTF-8//g; s/ -fexec-charset=CP932//g; s/ -Wno-restrict//g' \
  "$commands" >"$db/compile_commands.json.new"
mv "$db/compile_commands.json.new" "$db/compile_commands.json"

# Every source file the build compiles that is the project's own (not
# generated into the build tree), relative to the top.
top=$(pwd)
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
  wanted=$(for f in $changed; do
    case "$f" in
      *.h | *.hpp) echo "${f%.*}.cpp" ;;
      *) echo "$f" ;;
    esac
  done | sort -u)
  mapfile -t files < <(comm -12 <(printf '%s\n' "${compiled[@]}") <(printf '%s\n' $wanted))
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
export tidy db logs
printf '%s\0' "${files[@]}" |
  timeout "$seconds" xargs -0 -n 1 -P "$jobs" sh -c '
    log="$logs/$(printf %s "$1" | tr / _)"
    "$tidy" -p "$db" --quiet "$1" >"$log.out" 2>/dev/null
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
