#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from what
# clang-format makes of it (the style is in .clang-format). The version is
# the one tools/setup.sh installs, so every machine judges alike; format a
# file with `clang-format-14 -i <file>`. The files are judged in batches on
# every core (QEL_JOBS sets how many processes run at once).
set -euo pipefail
cd "$(dirname "$0")/.."
git rev-parse --git-dir >/dev/null  # the tracked files are git's
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "$format is missing: run tools/setup.sh" >&2
  exit 1
fi
jobs=${QEL_JOBS:-$(nproc)}
# Each batch names what differs as "<file>:<line>:<col>: error: code should
# be clang-formatted"; anything else it says is a failure of its own.
status=0
said=$(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cpp' |
  xargs -0 -n 24 -P "$jobs" "$format" --dry-run --Werror 2>&1 >/dev/null) || status=$?
unformatted=$(grep -E '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$said" |
  cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run $format -i on them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$format failed:" >&2
  echo "$said" >&2
  exit 1
fi
echo "Every tracked C++ file is formatted ($("$format" --version))"
