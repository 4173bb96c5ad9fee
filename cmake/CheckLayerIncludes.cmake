# cmake -DSOURCE_DIR=<repo> -DGRAPH=<build>/layer_graph.cmake -P CheckLayerIncludes.cmake
# Every build runs it before compiling any library (qel_check_layer_includes
# in QelTargets.cmake), so a build of any kind stops at an upward include.
# GRAPH is the link graph configuring writes from the library table of the
# top CMakeLists.txt: every folder judged here comes from it. Fails when a
# file of the project's libraries includes what its layer may not see:
# - a file of a library that is not an OS one, or under a top folder that
#   holds no OS library (engine/, game/, bindings/, software/), includes
#   what only the OS libraries may use: a header of their top folders
#   (platform/), SDL, POSIX (unistd.h, sys/*, fcntl.h, dirent.h, sockets,
#   threads), iconv, FreeType or stb. The engine owns its interfaces and
#   software/ and platform/ implement them, never the other way; software/
#   (the renderer, the mixer, the headless platform) talks to no OS.
# - a library's file includes a project header from outside its own folder
#   and the folders of the libraries it links, directly or through the
#   libraries they link, in quotes or in angle brackets. So an include
#   points down the layers exactly as the links do. The programs (a
#   library's main/ subfolder, tools/packer), the tests and the benchmarks
#   are no library's and may include anything.
# - such a file includes what the rule cannot judge: a name made by a macro
#   (`#include HEADER`), a project file this rule does not read (an .inc or
#   .inl, anything but .h, .hpp, .c, .cpp and .pkg), an absolute path or one
#   climbing out of the tree.
# A name is judged where the compiler finds it: in quotes, beside the
# including file when it is there, else from the top; `..` and `.` are
# resolved first, so "game/world/../shell/settings.h" is game/shell's.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT GRAPH)
  message(FATAL_ERROR "SOURCE_DIR and GRAPH are required")
endif()
include(${GRAPH})

# The top folder of each library, and those that hold an OS library.
set(project_tops "")
set(os_tops "")
foreach(lib ${QEL_LAYER_LIBRARIES})
  string(REGEX REPLACE "/.*" "" top "${QEL_LAYER_FOLDER_${lib}}")
  list(APPEND project_tops ${top})
  if(lib IN_LIST QEL_LAYER_OS_LIBRARIES)
    list(APPEND os_tops ${top})
  endif()
endforeach()
list(REMOVE_DUPLICATES project_tops)
list(REMOVE_DUPLICATES os_tops)

set(forbidden "SDL" "unistd\\.h" "sys/" "fcntl\\.h" "dirent\\.h" "iconv\\.h" "ft2build\\.h"
              "freetype/" "stb_" "pthread\\.h" "sched\\.h" "netinet/" "arpa/" "netdb\\.h"
              "poll\\.h")
set(os_names "")
foreach(top ${os_tops})
  list(PREPEND forbidden "${top}/")
  list(APPEND os_names "${top}/")
endforeach()
list(JOIN forbidden "|" alternatives)
set(forbidden_pattern "^(${alternatives})")
list(JOIN os_names ", " os_names)

# owner_of(<path> <out>): the library whose folder holds <path> (the
# deepest such folder), or empty when no library's does; a main/ subfolder
# holds programs, which no library owns. Call it from the top scope, which
# keeps what it found.
function(owner_of path out)
  # The same for every file of a folder: each folder is looked up once.
  get_filename_component(dir "${path}" DIRECTORY)
  if(DEFINED owner_in_${dir})
    set(${out} "${owner_in_${dir}}" PARENT_SCOPE)
    return()
  endif()
  set(best "")
  set(best_length 0)
  foreach(lib ${QEL_LAYER_LIBRARIES})
    set(folder ${QEL_LAYER_FOLDER_${lib}})
    string(LENGTH "${folder}" length)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      string(SUBSTRING "${path}" ${length} -1 rest)
      if(NOT rest MATCHES "^/main/")
        set(best ${lib})
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
  set(owner_in_${dir} "${best}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/IncludeReader.cmake)
set(read_extensions .h .hpp .c .cpp .pkg)

set(below_os "")
set(upward "")
set(unjudged "")
set(globs "")
foreach(top ${project_tops})
  foreach(ext ${read_extensions})
    list(APPEND globs ${SOURCE_DIR}/${top}/*${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${globs})
list(SORT files)
foreach(rel ${files})
  owner_of(${rel} owner)
  string(REGEX REPLACE "/.*" "" file_top "${rel}")
  if(owner)
    set(os_free TRUE)
    if(owner IN_LIST QEL_LAYER_OS_LIBRARIES)
      set(os_free FALSE)
    endif()
  elseif(file_top IN_LIST os_tops)
    set(os_free FALSE)
  else()
    set(os_free TRUE)
  endif()
  if(NOT owner AND NOT os_free)
    continue()  # a program's beside the OS libraries: it may include anything
  endif()
  qel_read_includes(${SOURCE_DIR}/${rel} found)
  foreach(form name shown IN ZIP_LISTS found_FORMS found_NAMES found_TEXTS)
    set(at "${rel}|${shown}")
    if(form STREQUAL "refused")
      list(APPEND unjudged "${at}|${name}")
      continue()
    endif()
    if(IS_ABSOLUTE "${name}")
      list(APPEND unjudged "${at}|an absolute path")
      continue()
    endif()
    # Where the compiler finds it, relative to the top.
    qel_include_path(${SOURCE_DIR} ${rel} ${form} "${name}" path)
    cmake_path(SET from_top NORMALIZE "${name}")
    set(project FALSE)
    if(form STREQUAL "quote")
      if(NOT path STREQUAL from_top OR name MATCHES "/" OR EXISTS ${SOURCE_DIR}/${from_top})
        set(project TRUE)
      endif()
    else()
      string(REGEX REPLACE "/.*" "" top "${from_top}")
      if(top IN_LIST project_tops OR top STREQUAL ".." OR EXISTS ${SOURCE_DIR}/${from_top})
        set(project TRUE)
      endif()
    endif()

    if(os_free AND (name MATCHES "${forbidden_pattern}" OR path MATCHES "${forbidden_pattern}"))
      list(APPEND below_os "${at}|")
      continue()
    endif()
    if(NOT project)
      continue()  # a system or third-party header
    endif()
    if(path MATCHES "^\\.\\.(/|$)")
      list(APPEND unjudged "${at}|climbs out of the tree")
      continue()
    endif()
    get_filename_component(ext "${path}" LAST_EXT)
    if(NOT ext IN_LIST read_extensions)
      list(APPEND unjudged "${at}|a file the include rule does not read")
      continue()
    endif()
    if(NOT owner OR NOT path MATCHES "/")
      continue()  # a program's file under the engine's folders, or one of the top's
    endif()
    owner_of(${path} target)
    if(target STREQUAL owner OR target IN_LIST QEL_LAYER_USES_${owner})
      continue()
    endif()
    if(target)
      set(why "${owner} does not link ${target}")
    else()
      set(why "no library holds it")
    endif()
    if(NOT path STREQUAL name)
      string(APPEND why ": it is ${path}")
    endif()
    list(APPEND upward "${at}|${why}")
  endforeach()
endforeach()

# shown(<entries> <out>): each "<file>|<directive>|<why>" as the message
# line "<file>:<line>: <directive> (<why>)".
function(shown entries out)
  set(lines "")
  set(seen "")
  foreach(entry ${entries})
    string(REPLACE "|" ";" cells "${entry}")
    list(POP_FRONT cells rel)
    list(POP_BACK cells why)
    list(JOIN cells "|" text)
    # The same directive twice in a file: the second is on a later line.
    list(APPEND seen "${rel}|${text}")
    set(nth 0)
    foreach(other ${seen})
      if(other STREQUAL "${rel}|${text}")
        math(EXPR nth "${nth} + 1")
      endif()
    endforeach()
    qel_include_line(${SOURCE_DIR}/${rel} "${text}" number ${nth})
    set(line "${rel}:${number}: ${text}")
    if(why)
      string(APPEND line " (${why})")
    endif()
    list(APPEND lines "${line}")
  endforeach()
  list(JOIN lines "\n  " lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(report "")
if(below_os)
  shown("${below_os}" lines)
  string(APPEND report "Only ${os_names} may include these:\n  ${lines}\n")
endif()
if(upward)
  shown("${upward}" lines)
  string(APPEND report "Includes must point down the links:\n  ${lines}\n")
endif()
if(unjudged)
  shown("${unjudged}" lines)
  string(APPEND report "Includes the rule cannot judge (name a .h file in quotes or angle "
                       "brackets, down the links):\n  ${lines}\n")
endif()
if(report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "every library includes only its own and the libraries' it links; "
               "only ${os_names} include what talks to the OS")
