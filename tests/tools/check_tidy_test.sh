#!/usr/bin/env bash
# bash check_tidy_test.sh <repo> <scratch dir>
# Runs tools/check_tidy.sh (with the repository's .clang-tidy) on a small
# git tree of its own once per row: main holds clean files, a branch changes
# one, and the check must fail naming the fault, or pass. The tree's library
# table names engine/core, software/gfx and sound/mix, a top folder nothing
# but the table knows. A header no .cpp is named after is found through the
# include edges, so one included in a form only the build's include reader
# sees (tint.h) shows that the edges come from it. Exits 77 (skipped)
# without clang-tidy-14.
set -euo pipefail
repo=$1
work=$2
command -v clang-tidy-14 >/dev/null || { echo "clang-tidy-14 is missing: skipped"; exit 77; }

clean_header='#pragma once
#include <string>
#include <utility>
inline std::size_t FN(std::string s) {
    std::string taken = std::move(s);
    return taken.size() * 2;
}'
clean_change="$clean_header
inline std::size_t FN_once(const std::string& s) { return s.size(); }"
# The moved-from string read again.
moved_header='#pragma once
#include <string>
#include <utility>
inline std::size_t FN(std::string s) {
    std::string taken = std::move(s);
    return taken.size() + s.size();
}'
moved_source='#include <string>
#include <utility>
std::size_t thrice(std::string s) {
    std::string taken = std::move(s);
    return taken.size() + s.size();
}'

# header <file> <text>: the text with FN named after the file (pool.h: pool_twice).
header() {
  local fn
  fn=$(basename "$1" .h)_twice
  printf '%s\n' "${2//FN/$fn}" >"$1"
}

# Each row: name | file the branch writes | its text (a variable's name) |
# expected: "pass" or a regular expression the failure's output must match.
rows=(
  "a header no .cpp is named after|software/gfx/blend.h|moved_header|software/gfx/blend\\.h:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a header reached through another header|software/gfx/pixel.h|moved_header|software/gfx/pixel\\.h:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a header with a .cpp of its name|engine/core/pool.h|moved_header|engine/core/pool\\.h:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a header of a top folder only the table names|sound/mix/mixer.h|moved_header|sound/mix/mixer\\.h:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a header reached through a digraph include with a comment in it|software/gfx/tint.h|moved_header|software/gfx/tint\\.h:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a source file|engine/core/pool.cpp|moved_source|engine/core/pool\\.cpp:[0-9]+:[0-9]+: (warning|error): 's' used after it was moved"
  "a clean header change|software/gfx/blend.h|clean_change|pass"
)

failures=()
index=0
for row in "${rows[@]}"; do
  index=$((index + 1))
  IFS='|' read -r name file text expected <<<"$row"
  tree=$work/tree$index
  rm -rf "$tree"
  mkdir -p "$tree/tools" "$tree/cmake" "$tree/build/test" "$tree/engine/core" "$tree/software/gfx" \
    "$tree/sound/mix"
  cp "$repo/tools/check_tidy.sh" "$tree/tools/"
  cp "$repo/cmake/PrintIncludeEdges.cmake" "$repo/cmake/IncludeReader.cmake" "$tree/cmake/"
  cp "$repo/.clang-tidy" "$tree/"
  header "$tree/engine/core/pool.h" "$clean_header"
  printf '#include "engine/core/pool.h"\nstd::size_t pool() { return pool_twice("a"); }\n' \
    >"$tree/engine/core/pool.cpp"
  # blend.h: only surface.cpp includes it; pixel.h: only through blit.h.
  header "$tree/software/gfx/blend.h" "$clean_header"
  header "$tree/software/gfx/pixel.h" "$clean_header"
  printf '#pragma once\n#include "software/gfx/pixel.h"\n' >"$tree/software/gfx/blit.h"
  # tint.h: only surface.cpp includes it, as the compiler takes it (the edges
  # come from the build's include reader).
  header "$tree/software/gfx/tint.h" "$clean_header"
  printf '#include "blend.h"\n#include "software/gfx/blit.h"\n%%: /* beside */ include "tint.h"\nstd::size_t surface() { return blend_twice("b"); }\n' \
    >"$tree/software/gfx/surface.cpp"
  header "$tree/sound/mix/mixer.h" "$clean_header"
  printf '#include <sound/mix/mixer.h>\nstd::size_t mix() { return mixer_twice("c"); }\n' \
    >"$tree/sound/mix/mixing.cpp"
  {
    echo "set(QEL_LAYER_LIBRARIES engine_core software_gfx sound_mix)"
    echo "set(QEL_LAYER_FOLDER_engine_core engine/core)"
    echo "set(QEL_LAYER_FOLDER_software_gfx software/gfx)"
    echo "set(QEL_LAYER_FOLDER_sound_mix sound/mix)"
  } >"$tree/build/test/layer_graph.cmake"
  {
    echo "["
    sep=""
    for source in engine/core/pool.cpp software/gfx/surface.cpp sound/mix/mixing.cpp; do
      printf '%s{"directory": "%s", "command": "/usr/bin/c++ -std=c++20 -I%s -c %s/%s", "file": "%s/%s"}\n' \
        "$sep" "$tree" "$tree" "$tree" "$source" "$tree" "$source"
      sep=","
    done
    echo "]"
  } >"$tree/build/test/compile_commands.json"
  printf 'build/\n' >"$tree/.gitignore"
  (
    cd "$tree"
    git init -q -b main
    git add -A
    git -c user.name=test -c user.email=test@localhost commit -qm clean
    git checkout -q -b change
    header "$file" "${!text}"
    git add -A
    git -c user.name=test -c user.email=test@localhost commit -qm change
  )
  status=0
  out=$(cd "$tree" && QEL_JOBS=2 bash tools/check_tidy.sh 2>&1) || status=$?
  if [ "$expected" = pass ]; then
    if [ "$status" -ne 0 ]; then failures+=("$name: refused, expected to pass:"$'\n'"$out"); fi
  elif [ "$status" -eq 0 ]; then
    failures+=("$name: passed, expected to fail:"$'\n'"$out")
  elif ! grep -qE "$expected" <<<"$out"; then
    failures+=("$name: failed without naming the fault ($expected):"$'\n'"$out")
  fi
done

if [ ${#failures[@]} -ne 0 ]; then
  printf '%s\n\n' "${failures[@]}" >&2
  exit 1
fi
echo "tools/check_tidy.sh: ${#rows[@]} cases as expected"
