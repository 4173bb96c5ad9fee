# cmake -DSCRIPT=<cmake/CheckLayerIncludes.cmake> -DWORK=<scratch dir> -P check_layer_includes_test.cmake
# Runs the include rule over a small tree of seven libraries (engine_core at
# the bottom; game_world, game_shell, software_headless, sound_mix and the OS
# library platform_net on it; the OS library platform_sdl on
# software_headless) once per row, each row adding one file, and fails naming
# every row whose verdict or message is wrong. sound/ is a top folder only
# the tree's library table names: the rule must hold there too.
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
  "upward quotes|engine/core/up.cpp|#include \"game/shell/settings.h\"|engine/core/up.cpp:1: #include \"game/shell/settings.h\" \\(engine_core does not link game_shell\\)"
  "upward angle brackets|engine/core/up.cpp|#include <game/shell/settings.h>|engine/core/up.cpp:1: #include <game/shell/settings.h> \\(engine_core does not link game_shell\\)"
  "upward angle brackets, spaced|engine/core/up.h|  #  include   <game/shell/settings.h>|engine/core/up.h:1: #  include   <game/shell/settings.h> \\(engine_core does not link game_shell\\)"
  "upward from a binding package|game/shell/g.pkg|$#include <tests/support/fake.h>|game/shell/g.pkg:1: .*no library holds it"
  "platform header in quotes|game/shell/p.cpp|#include \"platform/sdl/window.h\"|Only platform/ may include these:.*game/shell/p.cpp"
  "platform header in angle brackets|engine/core/p.cpp|#include <platform/sdl/window.h>|Only platform/ may include these:.*engine/core/p.cpp"
  "SDL below platform|engine/core/sdl.cpp|#include <SDL.h>|Only platform/ may include these:.*engine/core/sdl.cpp"
  "SDL in the headless platform|software/headless/sdl.cpp|#include <SDL.h>|Only platform/ may include these:.*software/headless/sdl.cpp"
  "POSIX in the headless platform|software/headless/os.h|#include <unistd.h>|Only platform/ may include these:.*software/headless/os.h"
  "platform header in the headless platform|software/headless/p.cpp|#include \"platform/sdl/window.h\"|Only platform/ may include these:.*software/headless/p.cpp"
  "platform down to the headless platform|platform/sdl/down.cpp|#include \"software/headless/window.h\"|pass"
  "sideways between platform libraries|platform/sdl/side.cpp|#include \"platform/net/socket.h\"|platform_sdl does not link platform_net"
  "sideways between platform and game|platform/sdl/side.cpp|#include <game/shell/settings.h>|platform_sdl does not link game_shell"
  "dot segments staying inside|engine/core/dots.cpp|#include \"./core.h\"|pass"
  "dot segments back into the own folder|engine/core/dots.cpp|#include <engine/core/../core/core.h>|pass"
  "climbing into a sibling folder, quotes|game/world/w.cpp|#include \"game/world/../shell/settings.h\"|game/world/w.cpp:1: #include \"game/world/../shell/settings.h\" \\(game_world does not link game_shell: it is game/shell/settings.h\\)"
  "climbing into a sibling folder, angle brackets|game/world/w.h|#include <game/world/../shell/settings.h>|game/world/w.h:1: #include <game/world/../shell/settings.h> \\(game_world does not link game_shell: it is game/shell/settings.h\\)"
  "climbing from beside the file|game/world/w.cpp|#include \"../shell/settings.h\"|game_world does not link game_shell: it is game/shell/settings.h"
  "climbing into platform|engine/core/p.cpp|#include \"engine/../platform/sdl/window.h\"|Only platform/ may include these:.*engine/core/p.cpp"
  "climbing out of the tree|engine/core/out.cpp|#include <../outside.h>|engine/core/out.cpp:1: .*climbs out of the tree"
  "absolute path|engine/core/abs.cpp|#include \"/usr/include/unistd.h\"|engine/core/abs.cpp:1: .*an absolute path"
  "macro include|engine/core/m.cpp|#include HEADER|engine/core/m.cpp:1: #include HEADER \\(not a name in quotes or angle brackets\\)"
  "macro include in an OS library|platform/sdl/m.cpp|#  include FT_FREETYPE_H|platform/sdl/m.cpp:1: .*not a name in quotes or angle brackets"
  "macro include in a program|platform/main/main.cpp|#include FT_FREETYPE_H|pass"
  "include split over lines|engine/core/s.cpp|#inc\\\nlude \"game/shell/settings.h\"|engine/core/s.cpp:1: .*a directive split over lines"
  "name split over lines|engine/core/s.cpp|#include \"game/shell/\\\nsettings.h\"|engine/core/s.cpp:1: #include \"game/shell/ \\(a directive split over lines\\)"
  "digraph|engine/core/d.cpp|%:include \"game/shell/settings.h\"|engine_core does not link game_shell"
  "comment inside the directive|engine/core/c.cpp|#/* x */include <game/shell/settings.h>|engine_core does not link game_shell"
  "include_next|engine/core/n.cpp|#include_next <SDL.h>|Only platform/ may include these:.*engine/core/n.cpp"
  "#import upward|engine/core/i.cpp|#import \"game/shell/settings.h\"|engine/core/i.cpp:1: #import \"game/shell/settings.h\" \\(engine_core does not link game_shell\\)"
  "#import of SDL below platform|engine/core/i.cpp|#import <SDL.h>|Only platform/ may include these:.*engine/core/i.cpp:1: #import <SDL.h>"
  "an empty comment inside the directive|engine/core/c.cpp|#/**/include \"game/shell/settings.h\"|engine/core/c.cpp:1: .*engine_core does not link game_shell"
  "spaces and a comment between # and include|engine/core/c.cpp|# /*x*/ include <game/shell/settings.h>|engine/core/c.cpp:1: .*engine_core does not link game_shell"
  "a comment before the #|engine/core/c.cpp|/* first */ #include \"game/shell/settings.h\"|engine/core/c.cpp:1: .*engine_core does not link game_shell"
  "a digraph include_next with a comment|engine/core/d.cpp|%: /* x */ include_next <game/shell/settings.h>|engine/core/d.cpp:1: .*engine_core does not link game_shell"
  "a package's include upward|game/world/w.pkg|$#include \"game/shell/settings.h\"|game/world/w.pkg:1: .*game_world does not link game_shell"
  "a package's package upward|game/world/w.pkg|$pfile \"game/shell/shell.pkg\"|game/world/w.pkg:1: .*game_world does not link game_shell"
  "a package's package beside|game/world/w.pkg|$pfile \"world.pkg\"|pass"
  "a directive split by a comment|engine/core/s.cpp|# /* which?\n*/ include \"game/shell/settings.h\"|engine/core/s.cpp:1: .*a directive split over lines"
  "an upward include after a macro over lines|engine/core/l.cpp|#define TWICE(x) \\\n  ((x) * 2)\n#include \"game/shell/settings.h\"|engine/core/l.cpp:3: #include \"game/shell/settings.h\" \\(engine_core does not link game_shell\\)"
  "a split directive among others|engine/core/l.cpp|#pragma once\n#inc\\\nlude \"game/shell/settings.h\"\n#include \"engine/core/core.h\"|engine/core/l.cpp:2: #inc \\(a directive split over lines\\)"
  "a split directive with spaces after the backslash|engine/core/s.cpp|#inc\\  \nlude \"game/shell/settings.h\"|engine/core/s.cpp:1: #inc \\(a directive split over lines\\)"
  "the same macro include twice, each line named|engine/core/m.cpp|#include HEADER\n#pragma once\n#include HEADER|engine/core/m.cpp:1: #include HEADER .*\n *engine/core/m.cpp:3: #include HEADER"
  "an .inc file|engine/core/t.cpp|#include \"engine/core/table.inc\"|engine/core/t.cpp:1: .*a file the include rule does not read"
  "an .inl file in angle brackets|game/shell/t.h|#include <engine/core/core.inl>|game/shell/t.h:1: .*a file the include rule does not read"
  "an .inl file beside|engine/core/t.h|#include \"core.inl\"|engine/core/t.h:1: .*a file the include rule does not read"
  "SDL in a top folder only the table names|sound/mix/sdl.cpp|#include <SDL.h>|Only platform/ may include these:.*sound/mix/sdl.cpp"
  "upward from a top folder only the table names|sound/mix/up.cpp|#include \"game/shell/settings.h\"|sound_mix does not link game_shell"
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
  file(WRITE ${tree}/engine/core/core.inl "\n")
  file(WRITE ${tree}/engine/core/table.inc "\n")
  file(WRITE ${tree}/game/world/world.h "#pragma once\n#include \"engine/core/core.h\"\n")
  file(WRITE ${tree}/game/world/world.pkg "$#include \"game/world/world.h\"\n")
  file(WRITE ${tree}/sound/mix/mix.h "#pragma once\n#include \"engine/core/core.h\"\n")
  file(WRITE ${tree}/tests/support/fake.h "#pragma once\n")
  file(WRITE ${tree}/graph.cmake
       "set(QEL_LAYER_LIBRARIES engine_core game_world game_shell software_headless sound_mix "
       "platform_net platform_sdl)\n"
       "set(QEL_LAYER_OS_LIBRARIES platform_net platform_sdl)\n"
       "set(QEL_LAYER_FOLDER_engine_core engine/core)\nset(QEL_LAYER_USES_engine_core)\n"
       "set(QEL_LAYER_FOLDER_game_world game/world)\nset(QEL_LAYER_USES_game_world engine_core)\n"
       "set(QEL_LAYER_FOLDER_game_shell game/shell)\nset(QEL_LAYER_USES_game_shell engine_core)\n"
       "set(QEL_LAYER_FOLDER_sound_mix sound/mix)\nset(QEL_LAYER_USES_sound_mix engine_core)\n"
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
