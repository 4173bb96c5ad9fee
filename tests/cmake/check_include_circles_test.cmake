# cmake -DSCRIPT=<cmake/CheckIncludeCircles.cmake> -DWORK=<scratch dir> -P check_include_circles_test.cmake
# Runs the include-circle check over a small tree (game/world/map and
# game/world/objects checked, game/shell not) once per row, each row
# adding files, and fails naming every row whose verdict or message is
# wrong.
cmake_minimum_required(VERSION 3.25)
if(NOT SCRIPT OR NOT WORK)
  message(FATAL_ERROR "SCRIPT and WORK are required")
endif()

# Each row: name | circles allowed (ALLOWED with `+` between groups, or "-") | files the row adds,
# `path=line` separated by `&&` | expected: "pass" or a regular expression
# the failure's output must match.
set(m game/world/map)
set(o game/world/objects)
set(rows
  "clean tree|-|-|pass"
  "a source including its own header and a lower one|-|${o}/b.cpp=#include \"${o}/b.h\"\n#include \"${m}/a.h\"|pass"
  "a header and a source reaching each other's files|-|${m}/a.cpp=#include \"${o}/b.h\"&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b\n *for instance ${m}/a -> ${o}/b -> ${m}/a"
  "two sources only|-|${m}/a.cpp=#include <${o}/b.h>&&${o}/b.cpp=#include <${m}/a.h>|2 files: ${m}/a ${o}/b"
  "three files, beside and climbing|-|${m}/a.cpp=#include \"c.h\"&&${m}/c.cpp=#include \"../objects/b.h\"&&${o}/b.cpp=#  include \"${m}/a.h\"|3 files: ${m}/a ${m}/c ${o}/b\n *for instance ${m}/a -> ${m}/c -> ${o}/b -> ${m}/a"
  "two circles apart|-|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${m}/a.h\"&&${o}/b.cpp=#include \"${o}/d.h\"&&${o}/d.h=#include \"${o}/b.h\"|2 files: ${m}/a ${m}/c\n.*2 files: ${o}/b ${o}/d"
  "a circle through a folder not checked|-|${m}/a.cpp=#include \"game/shell/s.h\"&&game/shell/s.cpp=#include \"${m}/a.h\"|pass"
  "a file hanging off a circle stays out of it|-|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${m}/a.h\"&&${o}/b.cpp=#include \"${m}/a.h\"|2 files: ${m}/a ${m}/c\n"
  "an #import closing a circle|-|${m}/a.cpp=#import \"${o}/b.h\"&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "an empty comment inside the directive|-|${m}/a.cpp=#/**/include \"${o}/b.h\"&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "spaces and a comment between # and include|-|${m}/a.cpp=# /*x*/ include <${o}/b.h>&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "a digraph include_next|-|${m}/a.cpp=%: include_next <${o}/b.h>&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "a comment before the #|-|${m}/a.cpp=/* first */ #include \"${o}/b.h\"&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "an include after a macro over lines|-|${m}/a.cpp=#define TWICE(x) \\\n  ((x) * 2)\n#include \"${o}/b.h\"&&${o}/b.h=#include \"${m}/a.h\"|2 files: ${m}/a ${o}/b"
  "a macro include|-|${m}/a.cpp=#include HEADER|cannot follow.*\n *${m}/a.cpp:2: #include HEADER \\(not a name in quotes or angle brackets\\)"
  "a directive split over lines|-|${o}/b.cpp=#inc\\\nlude \"${m}/a.h\"|cannot follow.*\n *${o}/b.cpp:1: #inc \\(a directive split over lines\\)"
  "a directive split by a comment|-|${o}/b.cpp=# /* which?\n*/ include \"${m}/a.h\"|cannot follow.*\n *${o}/b.cpp:1: # /\\* which\\? \\(a directive split over lines\\)"
  "the same split directive twice, each line named|-|${o}/b.cpp=#inc\\\nlude \"${m}/a.h\"\n#inc\\ \nlude \"${m}/c.h\"|cannot follow.*\n *${o}/b.cpp:1: #inc \\(a directive split over lines\\)\n *${o}/b.cpp:3: #inc \\(a directive"
  "an allowed circle|${m}/a,${m}/c|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${m}/a.h\"|pass"
  "an allowed circle shrunk|${m}/a,${m}/c,${o}/b|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${m}/a.h\"|pass"
  "an allowed circle grown|${m}/a,${m}/c|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${o}/b.h\"&&${o}/b.cpp=#include \"${m}/a.h\"|3 files: ${m}/a ${m}/c ${o}/b\n.*an allowed circle \\(${m}/a ${m}/c\\) grown by ${o}/b"
  "two allowed circles joined|${m}/a,${m}/c+${o}/b,${o}/d|${m}/a.cpp=#include \"${m}/c.h\"\n#include \"${o}/b.h\"&&${m}/c.cpp=#include \"${m}/a.h\"&&${o}/b.cpp=#include \"${o}/d.h\"&&${o}/d.h=#include \"${o}/b.h\"\n#include \"${m}/c.h\"|4 files: .*allowed circles joined into one"
  "a new circle beside an allowed one|${m}/a,${m}/c|${m}/a.cpp=#include \"${m}/c.h\"&&${m}/c.cpp=#include \"${m}/a.h\"&&${o}/b.cpp=#include \"${o}/d.h\"&&${o}/d.h=#include \"${o}/b.h\"|circle.*\n *2 files: ${o}/b ${o}/d\n"
)

set(wrong "")
set(index 0)
foreach(row ${rows})
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 name)
  list(GET cells 1 allowed)
  list(GET cells 2 added)
  list(GET cells 3 expected)
  if(allowed STREQUAL "-")
    set(allowed "")
  endif()
  string(REPLACE "+" "|" allowed "${allowed}")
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
            -DALLOWED=${allowed} -P ${SCRIPT}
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
