# cmake -DSCRIPT=<cmake/PrintIncludeEdges.cmake> -DWORK=<scratch dir> -P print_include_edges_test.cmake
# The include edges tools/check_tidy.sh walks, on a small tree holding every
# include form the build's include reader takes: each form gives its edge,
# names are looked for where the compiler looks, and what names no listed
# file (a system header, a macro, an unlisted file) gives none.
cmake_minimum_required(VERSION 3.25)
if(NOT SCRIPT OR NOT WORK)
  message(FATAL_ERROR "SCRIPT and WORK are required")
endif()

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})
# Each file: path, then its text.
set(files
  "engine/core/a.h|#pragma once\n#include <vector>\n#include HEADER\n"
  "engine/core/b.h|#pragma once\n#import \"engine/core/a.h\"\n"
  "engine/core/c.h|#pragma once\n#/**/include \"a.h\"\n"
  "engine/core/d.h|# /*x*/ include <engine/core/b.h>\n"
  "engine/core/e.h|%:include \"engine/core/c.h\"\n%: include_next <engine/core/d.h>\n"
  "engine/core/f.cpp|/* first */ #include \"e.h\"\n#define TWICE(x) \\\n  ((x) * 2)\n#include \"../core/./a.h\"\n#include \"engine/core/unlisted.h\"\n"
  "engine/core/g.cpp|#inc\\\nlude \"a.h\"\n#include \"engine/core/f.cpp\"\n#include \"engine/core/f.cpp\"\n"
  "tests/t.cpp|#include \"a.h\"\n#include <engine/core/g.cpp>\n")
set(listed "")
foreach(entry ${files})
  string(FIND "${entry}" "|" at)
  string(SUBSTRING "${entry}" 0 ${at} path)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 text)
  file(WRITE ${tree}/${path} "${text}")
  string(APPEND listed "${path}\n")
endforeach()
file(WRITE ${tree}/engine/core/unlisted.h "#pragma once\n")
file(WRITE ${tree}/tests/a.h "#pragma once\n")
string(APPEND listed "tests/a.h\n")
file(WRITE ${WORK}/files "${listed}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DFILES=${WORK}/files -DOUT=${WORK}/edges
          -P ${SCRIPT}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the edges were not written:\n${out}")
endif()
file(STRINGS ${WORK}/edges edges)
list(SORT edges)
# "<included> <includer>": in quotes beside first (tests/t.cpp's "a.h" is
# tests/a.h), in angle brackets from the top; f.cpp included twice is one.
set(expected
  "engine/core/a.h engine/core/b.h"
  "engine/core/a.h engine/core/c.h"
  "engine/core/a.h engine/core/f.cpp"
  "engine/core/b.h engine/core/d.h"
  "engine/core/c.h engine/core/e.h"
  "engine/core/d.h engine/core/e.h"
  "engine/core/e.h engine/core/f.cpp"
  "engine/core/f.cpp engine/core/g.cpp"
  "engine/core/g.cpp tests/t.cpp"
  "tests/a.h tests/t.cpp")
if(NOT edges STREQUAL expected)
  list(JOIN edges "\n  " got)
  list(JOIN expected "\n  " wanted)
  message(FATAL_ERROR "include edges:\n  ${got}\nexpected:\n  ${wanted}")
endif()
list(LENGTH expected count)
message(STATUS "${count} include edges as expected")
