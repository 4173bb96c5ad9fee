# cmake -DSOURCE_DIR=<repo> -DFILES=<list> -DOUT=<edges> -P PrintIncludeEdges.cmake
# Who includes whom among the files FILES names (one path a line, relative
# to SOURCE_DIR): writes to OUT one line "<included> <includer>" for each
# include of one of them by another, each pair once, read by the one include
# reader the build's include checks use (IncludeReader.cmake), so every form
# the compiler takes counts and a name is looked for where the compiler looks
# (in quotes beside the including file, then from the top). A directive
# that names no file (a macro's name) gives no line. tools/check_tidy.sh
# walks these lines up from a changed header to a file the build compiles.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT FILES OR NOT OUT)
  message(FATAL_ERROR "SOURCE_DIR, FILES and OUT are required")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/IncludeReader.cmake)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(STRINGS ${FILES} files)
foreach(rel ${files})
  set(listed_${rel} TRUE)
endforeach()
set(edges "")
foreach(rel ${files})
  if(NOT EXISTS ${SOURCE_DIR}/${rel})
    continue()
  endif()
  qel_read_includes(${SOURCE_DIR}/${rel} found)
  foreach(form name IN ZIP_LISTS found_FORMS found_NAMES)
    if(form STREQUAL "refused")
      continue()
    endif()
    qel_include_path(${SOURCE_DIR} ${rel} ${form} "${name}" path)
    if(DEFINED listed_${path} AND NOT DEFINED edge_${path}+${rel})
      set(edge_${path}+${rel} TRUE)
      string(APPEND edges "${path} ${rel}\n")
    endif()
  endforeach()
endforeach()
file(WRITE ${OUT} "${edges}")
