# cmake -DPROGRAMS=<a,b,...> -DWITH_SDL=<program> -P check_no_sdl.cmake
# The tests of the engine, the game, the bindings and software/ run on the
# headless platform: fails naming every program of PROGRAMS that loads
# SDL2 (as ldd lists what a program loads). WITH_SDL, a program that does
# load it, shows that ldd's list would name SDL if it were there.
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAMS OR NOT WITH_SDL)
  message(FATAL_ERROR "PROGRAMS and WITH_SDL are required")
endif()

function(loads_sdl program out)
  execute_process(COMMAND ldd ${program} RESULT_VARIABLE result OUTPUT_VARIABLE libraries
                  ERROR_VARIABLE libraries)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed:\n${libraries}")
  endif()
  if(libraries MATCHES "libSDL2")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

loads_sdl(${WITH_SDL} control)
if(NOT control)
  message(FATAL_ERROR "${WITH_SDL} links SDL2, yet ldd does not list it")
endif()

string(REPLACE "," ";" programs "${PROGRAMS}")
set(with "")
foreach(program ${programs})
  loads_sdl(${program} found)
  if(found)
    list(APPEND with ${program})
  endif()
endforeach()
if(with)
  list(JOIN with "\n  " report)
  message(FATAL_ERROR "These test programs load SDL2, which only tests/platform may:\n  ${report}")
endif()
list(LENGTH programs count)
message(STATUS "none of the ${count} test programs loads SDL2")
