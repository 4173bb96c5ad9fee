# cmake -DSCRIPT=<cmake/CheckLayerIncludes.cmake> -DWORK=<scratch dir> -P check_layer_includes_test.cmake
# Runs the include rule over a small tree of five libraries (engine_core at
# the bottom; game_shell, software_headless and platform_net on it;
# platform_sdl on software_headless) once per row, each row adding one file,
# and fails naming every row whose verdict or message is wrong.
cmake_minimum_required(VERSION 3.25)
if(NOT SCRIPT OR NOT WORK)
  message(FATAL_ERROR "SCRIPT and WORK are required")
endif()

# Each row: name | file the row adds | its one line | expected: "pass" or a
# regular expression the failure's output must match.
set(rows
  "clean tree|engine/core/extra.cpp|#include \"engine/core/core.h\"|pass"
  "downward quotes|game/shell/down.cpp|#include \"engine/core/core.h\"|pass"
  "downward angle brackets|game/shell/down.cpp|#include <engine/core/core.h>|pass"
  "system headers|platform/sdl/sys.cpp|#include <sys/types.h>|pass"
  "third-party header with a folder|engine/core/gt.cpp|#include <gtest/gtest.h>|pass"
  "upward quotes|engine/core/up.cpp|#include \"game/shell/settings.h\"|engine/core/up.cpp: #include \"game/shell/settings.h\" \\(engine_core does not link game_shell\\)"
  "upward angle brackets|engine/core/up.cpp|#include <game/shell/settings.h>|engine/core/up.cpp: #include <game/shell/settings.h> \\(engine_core does not link game_shell\\)"
  "upward angle brackets, spaced|engine/core/up.h|  #  include   <game/shell/settings.h>|engine/core/up.h: #  include   <game/shell/settings.h> \\(engine_core does not link game_shell\\)"
  "upward from a binding package|game/shell/g.pkg|$#include <tests/support/fake.h>|game/shell/g.pkg: .*no library holds it"
  "platform header in quotes|game/shell/p.cpp|#include \"platform/sdl/window.h\"|Only platform/ may include these:.*game/shell/p.cpp"
  "platform header in angle brackets|engine/core/p.cpp|#include <platform/sdl/window.h>|Only platform/ may include these:.*engine/core/p.cpp"
  "SDL below platform|engine/core/sdl.cpp|#include <SDL.h>|Only platform/ may include these:.*engine/core/sdl.cpp"
  "SDL in the headless platform|software/headless/sdl.cpp|#include <SDL.h>|Only platform/ may include these:.*software/headless/sdl.cpp"
  "POSIX in the headless platform|software/headless/os.h|#include <unistd.h>|Only platform/ may include these:.*software/headless/os.h"
  "platform header in the headless platform|software/headless/p.cpp|#include \"platform/sdl/window.h\"|Only platform/ may include these:.*software/headless/p.cpp"
  "platform down to the headless platform|platform/sdl/down.cpp|#include \"software/headless/window.h\"|pass"
  "sideways between platform libraries|platform/sdl/side.cpp|#include \"platform/net/socket.h\"|platform_sdl does not link platform_net"
  "sideways between platform and game|platform/sdl/side.cpp|#include <game/shell/settings.h>|platform_sdl does not link game_shell"
)

set(wrong "")
set(index 0)
foreach(row ${rows})
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 name)
  list(GET cells 1 file)
  list(GET cells 2 line)
  list(GET cells 3 expected)
  set(tree ${WORK}/tree${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/engine/core/core.h "#pragma once\n")
  file(WRITE ${tree}/engine/core/core.cpp "#include <vector>\n#include \"engine/core/core.h\"\n")
  file(WRITE ${tree}/game/shell/settings.h "#pragma once\n#include \"engine/core/core.h\"\n")
  file(WRITE ${tree}/platform/sdl/window.h "#pragma once\n#include <SDL.h>\n")
  file(WRITE ${tree}/platform/net/socket.h "#pragma once\n#include <sys/socket.h>\n")
  file(WRITE ${tree}/software/headless/window.h "#pragma once\n#include \"engine/core/core.h\"\n")
  file(WRITE ${tree}/tests/support/fake.h "#pragma once\n")
  file(WRITE ${tree}/graph.cmake
       "set(QEL_LAYER_LIBRARIES engine_core game_shell software_headless platform_net platform_sdl)\n"
       "set(QEL_LAYER_FOLDER_engine_core engine/core)\nset(QEL_LAYER_USES_engine_core)\n"
       "set(QEL_LAYER_FOLDER_game_shell game/shell)\nset(QEL_LAYER_USES_game_shell engine_core)\n"
       "set(QEL_LAYER_FOLDER_software_headless software/headless)\n"
       "set(QEL_LAYER_USES_software_headless engine_core)\n"
       "set(QEL_LAYER_FOLDER_platform_net platform/net)\n"
       "set(QEL_LAYER_USES_platform_net engine_core)\n"
       "set(QEL_LAYER_FOLDER_platform_sdl platform/sdl)\n"
       "set(QEL_LAYER_USES_platform_sdl software_headless engine_core)\n")
  file(WRITE ${tree}/${file} "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DGRAPH=${tree}/graph.cmake
                          -P ${SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      list(APPEND wrong "${name}: refused, expected to pass:\n${out}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND wrong "${name}: passed, expected to fail")
  elseif(NOT out MATCHES "${expected}")
    list(APPEND wrong "${name}: failed without naming the include (${expected}):\n${out}")
  endif()
endforeach()

if(wrong)
  list(JOIN wrong "\n" report)
  message(FATAL_ERROR "${report}")
endif()
