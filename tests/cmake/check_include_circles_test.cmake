# cmake -DSCRIPT=<cmake/CheckIncludeCircles.cmake> -DWORK=<scratch dir> -P check_include_circles_test.cmake
# Runs the include-circle check over a small tree (game/world/map and
# game/world/objects checked, game/shell not) once per row, each row
# adding files, and fails naming every row whose verdict or message is
# wrong.
cmake_minimum_required(VERSION 3.25)
if(NOT SCRIPT OR NOT WORK)
  message(FATAL_ERROR "SCRIPT and WORK are required")
endif()

# Each row: name | files the row adds, `path=line` separated by `&&` |
# expected: "pass" or a regular expression the failure's output must match.
set(rows
  "clean tree|-|pass"
  "a source including its own header and a lower one|game/world/objects/b.cpp=#include \"game/world/objects/b.h\"\n#include \"game/world/map/a.h\"|pass"
  "a header and a source reaching each other's files|game/world/map/a.cpp=#include \"game/world/objects/b.h\"&&game/world/objects/b.h=#include \"game/world/map/a.h\"|2 files: game/world/map/a game/world/objects/b\n *for instance game/world/map/a -> game/world/objects/b -> game/world/map/a"
  "two sources only|game/world/map/a.cpp=#include <game/world/objects/b.h>&&game/world/objects/b.cpp=#include <game/world/map/a.h>|2 files: game/world/map/a game/world/objects/b"
  "three files, beside and climbing|game/world/map/a.cpp=#include \"c.h\"&&game/world/map/c.cpp=#include \"../objects/b.h\"&&game/world/objects/b.cpp=#  include \"game/world/map/a.h\"|3 files: game/world/map/a game/world/map/c game/world/objects/b\n *for instance game/world/map/a -> game/world/map/c -> game/world/objects/b -> game/world/map/a"
  "two circles apart|game/world/map/a.cpp=#include \"game/world/map/c.h\"&&game/world/map/c.cpp=#include \"game/world/map/a.h\"&&game/world/objects/b.cpp=#include \"game/world/objects/d.h\"&&game/world/objects/d.h=#include \"game/world/objects/b.h\"|2 files: game/world/map/a game/world/map/c\n.*2 files: game/world/objects/b game/world/objects/d"
  "a circle through a folder not checked|game/world/map/a.cpp=#include \"game/shell/s.h\"&&game/shell/s.cpp=#include \"game/world/map/a.h\"|pass"
  "a file hanging off a circle stays out of it|game/world/map/a.cpp=#include \"game/world/map/c.h\"&&game/world/map/c.cpp=#include \"game/world/map/a.h\"&&game/world/objects/b.cpp=#include \"game/world/map/a.h\"|2 files: game/world/map/a game/world/map/c\n"
)

set(wrong "")
set(index 0)
foreach(row ${rows})
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 name)
  list(GET cells 1 added)
  list(GET cells 2 expected)
  set(tree ${WORK}/tree${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/game/world/map/a.h "#pragma once\n#include <vector>\n")
  file(WRITE ${tree}/game/world/map/a.cpp "#include \"game/world/map/a.h\"\n")
  file(WRITE ${tree}/game/world/map/c.h "#pragma once\n")
  file(WRITE ${tree}/game/world/objects/b.h "#pragma once\n")
  file(WRITE ${tree}/game/world/objects/d.h "#pragma once\n")
  file(WRITE ${tree}/game/shell/s.h "#pragma once\n#include \"game/world/objects/b.h\"\n")
  if(added STREQUAL "-")
    set(added "")
  endif()
  string(REPLACE "&&" ";" added "${added}")
  foreach(entry ${added})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(APPEND ${tree}/${path} "${text}\n")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DFOLDERS=game/world/map,game/world/objects
            -P ${SCRIPT}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND out "${err}")
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      list(APPEND wrong "row ${index} (${name}): expected to pass, failed with:\n${out}")
    endif()
  else()
    string(REPLACE "\\n" "\n" expected "${expected}")
    if(result EQUAL 0)
      list(APPEND wrong "row ${index} (${name}): expected to fail, passed")
    elseif(NOT out MATCHES "${expected}")
      list(APPEND wrong "row ${index} (${name}): the failure does not match '${expected}':\n${out}")
    endif()
  endif()
endforeach()

# The tree of row 3 again, named from inside it (`-DSOURCE_DIR=.`): the
# same circle is found, not an empty tree.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=. -DFOLDERS=game/world/map,game/world/objects -P ${SCRIPT}
  WORKING_DIRECTORY ${WORK}/tree3
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT "${out}${err}" MATCHES "2 files: game/world/map/a game/world/objects/b")
  list(APPEND wrong "a relative source folder: expected the circle of row 3, got:\n${out}${err}")
endif()

if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH rows count)
message(STATUS "${count} rows as expected")
