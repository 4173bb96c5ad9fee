# Compile settings shared by every target of the project.
add_library(qel_options INTERFACE)
target_include_directories(qel_options INTERFACE ${CMAKE_SOURCE_DIR})
# See cmake/compat/chrono: searched before the standard headers.
target_include_directories(qel_options SYSTEM BEFORE INTERFACE ${CMAKE_SOURCE_DIR}/cmake/compat)
target_compile_options(qel_options INTERFACE -Wall -Wextra)
if(QEL_WERROR)
  target_compile_options(qel_options INTERFACE -Werror)
endif()
if(QEL_FUZZ)
  # clang has no -fexec-charset=CP932: the fuzz build keeps program text
  # UTF-8, and its targets never compare program text to literals.
  target_compile_options(qel_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(qel_options INTERFACE -fsanitize=address,undefined)
  # Pools serve from the heap, so ASan sees pooled objects (memory_allocator.h).
  target_compile_definitions(qel_options INTERFACE QEL_POOL_MALLOC)
else()
  # Sources are UTF-8; program text is Shift-JIS at run time.
  target_compile_options(qel_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=CP932>)
endif()
# GCC 12 warns -Wrestrict inside libstdc++'s own std::string assignment once
# it is inlined at -O2 (a known false positive of that release).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qel_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
# The sanitizer builds optimise a little (-O1, as the sanitizers' own
# documents advise): their checks stay whole, and their tests take a fifth
# less processor time than at -O0.
if(QEL_TSAN)
  target_compile_options(qel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
                                               $<$<CONFIG:Debug>:-O1>)
  target_link_options(qel_options INTERFACE -fsanitize=thread)
endif()
if(QEL_COVERAGE)
  # Unoptimised, so that a line counts as run only when it ran.
  target_compile_options(qel_options INTERFACE --coverage -O0)
  target_link_options(qel_options INTERFACE --coverage)
endif()
if(QEL_POOL_MALLOC)
  # As the fuzzing build: each pooled object is its own heap block
  # (memory_allocator.h), for runs of the game under the sanitizers.
  target_compile_definitions(qel_options INTERFACE QEL_POOL_MALLOC)
endif()
if(QEL_SANITIZE)
  target_compile_options(qel_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    $<$<CONFIG:Debug>:-O1>)
  # A position-independent program under these sanitizers carries two
  # million relocations (their descriptions of every check) that each start
  # of a test or of the game would apply: linked at a fixed address, none.
  target_link_options(qel_options INTERFACE -fsanitize=address,undefined -no-pie)
  # GCC 12 takes the sanitizers' checks for uses of values not set inside
  # libstdc++'s <regex> once it optimises; the optimised build keeps the
  # warning for the project's own code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(qel_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

# Every library of the project, in creation order, for the game and the tests
# that want everything.
add_library(qel_all INTERFACE)
set_property(GLOBAL PROPERTY QEL_LIBRARIES "")

# qel_add_library(<name> <folder> [OS] ACYCLIC|CIRCLES <group>... [DEPS <targets>...])
# A static library of the .cpp files directly in <folder> and its
# subfolders, except a subfolder named main (program entry points) and the
# subfolders of libraries made before it: a folder's sub-layers (game/world/map
# under game/world) are libraries of their own, made first, which the
# folder's own library links. A library inside the folder of one made
# earlier stops the configuration (its files would be in both).
# A folder without sources yet gives an interface library, so dependants
# link against it all the same. OS: the library may talk to the operating
# system (see qel_check_acyclic and cmake/CheckLayerIncludes.cmake).
# ACYCLIC: the library's files include each other in no circle, a header and
# its source counted as one file (see qel_check_include_circles). CIRCLES:
# the circles they stand in, the only ones allowed: each group the files of
# one (relative to <folder>, without extension, separated by spaces). Every
# library says one or the other, so the check covers every library.
function(qel_add_library name folder)
  cmake_parse_arguments(ARG "OS;ACYCLIC" "" "DEPS;CIRCLES" ${ARGN})
  if(ARG_ACYCLIC AND ARG_CIRCLES)
    message(FATAL_ERROR "${name}: ACYCLIC or CIRCLES, not both")
  elseif(NOT ARG_ACYCLIC AND NOT ARG_CIRCLES)
    message(FATAL_ERROR "${name}: say ACYCLIC (its files include each other in no circle) or "
                        "name its include circles (CIRCLES \"<file> <file>...\")")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${name}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/${folder}/main/")
  get_property(made GLOBAL PROPERTY QEL_LIBRARIES)
  foreach(other ${made})
    get_property(other_folder GLOBAL PROPERTY QEL_FOLDER_${other})
    string(FIND "${other_folder}/" "${folder}/" at)
    if(at EQUAL 0 AND NOT other_folder STREQUAL folder)
      list(FILTER sources EXCLUDE REGEX "/${other_folder}/")
    endif()
    string(FIND "${folder}/" "${other_folder}/" at)
    if(at EQUAL 0)
      message(FATAL_ERROR "${name} (${folder}) lies inside ${other} (${other_folder}), made "
                          "before it: make a folder's sub-layers before the folder's own library")
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC qel_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE qel_options ${ARG_DEPS})
  endif()
  target_link_libraries(qel_all INTERFACE ${name})
  set_property(GLOBAL APPEND PROPERTY QEL_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY QEL_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY QEL_OS_${name} ${ARG_OS})
  foreach(group ${ARG_CIRCLES})
    string(STRIP "${group}" group)
    string(REGEX REPLACE "[ \t\n]+" ";" members "${group}")
    list(TRANSFORM members PREPEND "${folder}/")
    list(JOIN members "," members)
    set_property(GLOBAL APPEND PROPERTY QEL_ALLOWED_CIRCLES "${members}")
  endforeach()
endfunction()

# qel_library_folders(<out>): every library's folder, in creation order.
function(qel_library_folders out)
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  set(folders "")
  foreach(lib ${libraries})
    get_property(folder GLOBAL PROPERTY QEL_FOLDER_${lib})
    list(APPEND folders ${folder})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# qel_top_folders(<out> [OS_FREE]): the top folders of the libraries, in
# creation order; OS_FREE: only those none of whose libraries is an OS one.
function(qel_top_folders out)
  cmake_parse_arguments(ARG "OS_FREE" "" "" ${ARGN})
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  set(tops "")
  set(os_tops "")
  foreach(lib ${libraries})
    get_property(folder GLOBAL PROPERTY QEL_FOLDER_${lib})
    get_property(os GLOBAL PROPERTY QEL_OS_${lib})
    string(REGEX REPLACE "/.*" "" top "${folder}")
    list(APPEND tops ${top})
    if(os)
      list(APPEND os_tops ${top})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tops)
  if(ARG_OS_FREE AND os_tops)
    list(REMOVE_ITEM tops ${os_tops})
  endif()
  set(${out} ${tops} PARENT_SCOPE)
endfunction()

# qel_link(<library> <targets>...): adds dependencies to a library made by
# qel_add_library, whichever kind it turned out to be.
function(qel_link name)
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# qel_check_acyclic(): stops the configuration when the project's libraries
# use each other in a cycle (one folder using another that uses it), or when
# a library that is not an OS one (engine, game, bindings, software) uses an
# OS one (platform). Call it once every library has its dependencies. It also
# writes the link graph as the include rule and tools/check_tidy.sh read it
# (${CMAKE_BINARY_DIR}/layer_graph.cmake: each library's folder, every
# library it links, however indirectly, and which may talk to the OS; see
# cmake/CheckLayerIncludes.cmake).
function(qel_check_acyclic)
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  foreach(lib ${libraries})
    get_target_property(kind ${lib} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${lib} LINK_LIBRARIES)
    endif()
    set(own "")
    foreach(dep ${deps})
      if(dep IN_LIST libraries)
        list(APPEND own ${dep})
      endif()
    endforeach()
    set(deps_${lib} ${own})
  endforeach()
  # Kahn's algorithm: peel off libraries whose dependencies are all peeled.
  set(left ${libraries})
  set(done "")
  set(progress TRUE)
  while(left AND progress)
    set(progress FALSE)
    foreach(lib ${left})
      set(ready TRUE)
      foreach(dep ${deps_${lib}})
        if(NOT dep IN_LIST done)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        list(APPEND done ${lib})
        list(REMOVE_ITEM left ${lib})
        set(progress TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    message(FATAL_ERROR "Libraries in a cycle of uses, or standing on one: ${left}")
  endif()
  # Every library a library stands on, however indirectly. The engine, the
  # game and the bindings own interfaces that software/ and platform/
  # implement; none of them, nor software/, may stand on an OS library.
  set(graph "# Written by qel_check_acyclic (cmake/QelTargets.cmake) at configure time.\n")
  string(APPEND graph "set(QEL_LAYER_LIBRARIES ${libraries})\n")
  set(os_libraries "")
  foreach(lib ${libraries})
    get_property(os GLOBAL PROPERTY QEL_OS_${lib})
    if(os)
      list(APPEND os_libraries ${lib})
    endif()
  endforeach()
  string(APPEND graph "set(QEL_LAYER_OS_LIBRARIES ${os_libraries})\n")
  foreach(lib ${libraries})
    set(seen "")
    set(todo ${deps_${lib}})
    while(todo)
      list(POP_FRONT todo dep)
      if(dep IN_LIST os_libraries AND NOT lib IN_LIST os_libraries)
        message(FATAL_ERROR "${lib} uses ${dep}; only the programs and the OS libraries may")
      endif()
      if(NOT dep IN_LIST seen)
        list(APPEND seen ${dep})
        list(APPEND todo ${deps_${dep}})
      endif()
    endwhile()
    get_property(folder GLOBAL PROPERTY QEL_FOLDER_${lib})
    string(APPEND graph "set(QEL_LAYER_FOLDER_${lib} ${folder})\n")
    string(APPEND graph "set(QEL_LAYER_USES_${lib} ${seen})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layer_graph.cmake CONTENT "${graph}" @ONLY)
endfunction()

# qel_check_layer_includes(): the include rule (cmake/CheckLayerIncludes.cmake)
# as a build step every library waits for, so any build (the tests', the play
# build's) stops at an include that points up the layers, naming the file and
# line. Call it after qel_check_acyclic, which writes the graph it reads. The
# step runs again when a file of a library's folder changes.
function(qel_check_layer_includes)
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  qel_top_folders(tops)
  set(globs "")
  foreach(top ${tops})
    foreach(ext h hpp cpp c pkg)
      list(APPEND globs ${CMAKE_SOURCE_DIR}/${top}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(script ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
  set(graph ${CMAKE_BINARY_DIR}/layer_graph.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/layer_includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGRAPH=${graph} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${script} ${CMAKE_SOURCE_DIR}/cmake/IncludeReader.cmake ${graph}
    COMMENT "Checking that every include points down the layers"
    VERBATIM)
  add_custom_target(layer_includes DEPENDS ${stamp})
  foreach(lib ${libraries})
    add_dependencies(${lib} layer_includes)
  endforeach()
endfunction()

# qel_check_include_circles(): cmake/CheckIncludeCircles.cmake
# over the folders of every library, as a build step every library waits
# for: a build stops when their files include each other in a circle the
# table does not name (CIRCLES of qel_add_library), or in one that grew,
# naming the files. Includes between libraries point down the links (the
# include rule), so a circle can only lie inside one library, and checking
# the folders together is checking each.
function(qel_check_include_circles)
  qel_library_folders(folders)
  get_property(libraries GLOBAL PROPERTY QEL_LIBRARIES)
  get_property(groups GLOBAL PROPERTY QEL_ALLOWED_CIRCLES)
  list(JOIN groups "|" allowed)
  set(globs "")
  foreach(folder ${folders})
    foreach(ext h hpp cpp c)
      list(APPEND globs ${CMAKE_SOURCE_DIR}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(script ${CMAKE_SOURCE_DIR}/cmake/CheckIncludeCircles.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/include_circles.stamp)
  list(JOIN folders "," folder_list)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DFOLDERS=${folder_list}
            -DALLOWED=${allowed} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${script} ${CMAKE_SOURCE_DIR}/cmake/IncludeReader.cmake
    COMMENT "Checking that the libraries' files include each other in no circle but those allowed"
    VERBATIM)
  add_custom_target(include_circles DEPENDS ${stamp})
  foreach(lib ${libraries})
    add_dependencies(${lib} include_circles)
  endforeach()
endfunction()
