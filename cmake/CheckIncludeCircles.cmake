# cmake -DSOURCE_DIR=<repo> -DFOLDERS=<folder>[,<folder>...] [-DALLOWED=<group>[|<group>...]]
#       [-DLIST=ON] -P CheckIncludeCircles.cmake
# The include graph of the project files under FOLDERS (and their
# subfolders), a file and the file of the same name with another extension
# (a header and its source) being one node: fails when the graph has a
# circle that ALLOWED does not hold, naming every group of files that reach
# each other and one shortest circle of each. So a layer's files stand in an
# order of their own, each using only those below it; what must know each
# other does so through declarations (`class Dungeon;`), not includes.
# ALLOWED names the circles there are and may stay: groups separated by `|`,
# each the files of one, separated by `,`, from the top without extension
# (`engine/task/sys_task,engine/task/task_base`). A group found passes when
# every file of it lies in one allowed group: an allowed circle may shrink or
# break apart, never take in another file or join another circle. LIST=ON
# prints the node and edge counts and every group, allowed or not, even when
# there is none.
# Every build runs it over the folders of every library (qel_check_include_circles
# in QelTargets.cmake), with the circles the top CMakeLists.txt allows.
# The includes come from the one include reader (IncludeReader.cmake), so
# every form the compiler takes counts; a directive it cannot judge (a name
# made by a macro, one split over lines) fails here too, naming file and line.
# An include counts when it names a project file under FOLDERS, in quotes or
# angle brackets, from the top of the tree or (in quotes) beside the
# including file.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT FOLDERS)
  message(FATAL_ERROR "SOURCE_DIR and FOLDERS are required")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/IncludeReader.cmake)
# A relative SOURCE_DIR (`-DSOURCE_DIR=.`) is taken from the working folder.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(globs "")
foreach(folder ${FOLDERS})
  foreach(ext h hpp c cpp)
    list(APPEND globs ${SOURCE_DIR}/${folder}/*.${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${globs})
list(REMOVE_DUPLICATES files)
list(SORT files)

# A node: the path without its last extension. Sets are variables here
# (`node_<path>` defined), which CMake looks up at once, where a list is
# searched from its start.
set(nodes "")
foreach(rel ${files})
  string(REGEX REPLACE "\\.[^./]*$" "" node "${rel}")
  if(NOT DEFINED node_${node})
    set(node_${node} TRUE)
    list(APPEND nodes ${node})
  endif()
endforeach()

set(unjudged "")
set(edge_count 0)
foreach(rel ${files})
  string(REGEX REPLACE "\\.[^./]*$" "" from "${rel}")
  qel_read_includes(${SOURCE_DIR}/${rel} found)
  foreach(form name shown IN ZIP_LISTS found_FORMS found_NAMES found_TEXTS)
    if(form STREQUAL "refused")
      qel_include_line(${SOURCE_DIR}/${rel} "${shown}" number)
      list(APPEND unjudged "${rel}:${number}: ${shown} (${name})")
      continue()
    endif()
    qel_include_path(${SOURCE_DIR} ${rel} ${form} "${name}" path)
    string(REGEX REPLACE "\\.[^./]*$" "" to "${path}")
    if(to STREQUAL from OR NOT DEFINED node_${to} OR DEFINED edge_${from}+${to})
      continue()
    endif()
    set(edge_${from}+${to} TRUE)
    list(APPEND out_${from} ${to})
    list(APPEND in_${to} ${from})
    math(EXPR edge_count "${edge_count} + 1")
  endforeach()
endforeach()
list(LENGTH nodes node_count)

# Peel off, one by one, the nodes with no edge out to a node left (they sit
# on no circle) and those with no edge in from one; what stays lies on a
# circle or between two.
set(todo "")
foreach(node ${nodes})
  list(LENGTH out_${node} outs_${node})
  list(LENGTH in_${node} ins_${node})
  if(outs_${node} EQUAL 0 OR ins_${node} EQUAL 0)
    list(APPEND todo ${node})
  endif()
endforeach()
while(todo)
  list(POP_FRONT todo node)
  if(DEFINED gone_${node})
    continue()
  endif()
  set(gone_${node} TRUE)
  foreach(to ${out_${node}})
    if(NOT DEFINED gone_${to})
      math(EXPR ins_${to} "${ins_${to}} - 1")
      if(ins_${to} EQUAL 0)
        list(APPEND todo ${to})
      endif()
    endif()
  endforeach()
  foreach(from ${in_${node}})
    if(NOT DEFINED gone_${from})
      math(EXPR outs_${from} "${outs_${from}} - 1")
      if(outs_${from} EQUAL 0)
        list(APPEND todo ${from})
      endif()
    endif()
  endforeach()
endwhile()
set(left "")
foreach(node ${nodes})
  if(NOT DEFINED gone_${node})
    list(APPEND left ${node})
  endif()
endforeach()

# reach(<start> <edges> <round> <out>): the nodes left that <start>
# reaches along out_ (edges `out`) or in_ (`in`), in order of distance; each
# one's predecessor in prev<round>_<node> and its mark in seen<round>_<node>.
macro(reach start edges round out)
  set(${out} "")
  set(todo ${start})
  while(todo)
    list(POP_FRONT todo at)
    foreach(to ${${edges}_${at}})
      if(NOT DEFINED gone_${to} AND NOT DEFINED seen${round}_${to})
        set(seen${round}_${to} TRUE)
        set(prev${round}_${to} ${at})
        list(APPEND ${out} ${to})
        list(APPEND todo ${to})
      endif()
    endforeach()
  endwhile()
endmacro()

# The allowed groups: allowed_<node> is the number of the group holding it.
set(allowed_count 0)
if(ALLOWED)
  string(REPLACE "|" ";" allowed_groups "${ALLOWED}")
  foreach(group ${allowed_groups})
    math(EXPR allowed_count "${allowed_count} + 1")
    string(REPLACE "," ";" members "${group}")
    set(allowed_members_${allowed_count} ${members})
    foreach(member ${members})
      set(allowed_${member} ${allowed_count})
    endforeach()
  endforeach()
endif()

# Group what is left into sets that reach each other (strongly connected
# components: what a node reaches forwards and backwards both), each with
# one shortest circle through its first node.
set(report "")
set(listing "")
set(group_count 0)
set(round 0)
foreach(node ${left})
  if(DEFINED grouped_${node})
    continue()
  endif()
  math(EXPR round "${round} + 1")
  reach(${node} out f${round} forwards)
  if(NOT DEFINED seenf${round}_${node})
    continue()  # between circles, on none
  endif()
  reach(${node} in b${round} backwards)
  set(group "")
  foreach(other ${forwards})
    if(DEFINED seenb${round}_${other})
      list(APPEND group ${other})
      set(grouped_${other} TRUE)
    endif()
  endforeach()
  list(SORT group)
  math(EXPR group_count "${group_count} + 1")
  list(LENGTH group size)
  # The circle: the first node, then back along the predecessors of a
  # search from it (which reaches it last along a shortest way).
  list(GET group 0 first)
  math(EXPR round "${round} + 1")
  reach(${first} out c${round} unused)
  set(circle ${first})
  set(at ${prevc${round}_${first}})
  while(NOT at STREQUAL first)
    list(PREPEND circle ${at})
    set(at ${prevc${round}_${at}})
  endwhile()
  list(PREPEND circle ${first})
  list(JOIN circle " -> " circle_text)
  list(JOIN group " " group_text)
  # Allowed when one allowed group holds every file of it.
  set(within "")
  set(outside "")
  foreach(member ${group})
    if(DEFINED allowed_${member})
      list(APPEND within ${allowed_${member}})
    else()
      list(APPEND outside ${member})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES within)
  list(LENGTH within within_count)
  set(entry "  ${size} files: ${group_text}\n    for instance ${circle_text}\n")
  if(NOT outside AND within_count EQUAL 1)
    set(allowed_found_${within} TRUE)
    string(APPEND listing "${entry}    (allowed)\n")
    continue()
  endif()
  if(within)
    set(grown "")
    foreach(index ${within})
      list(JOIN allowed_members_${index} " " members)
      list(APPEND grown "${members}")
    endforeach()
    list(JOIN grown "; " grown)
    if(outside)
      list(JOIN outside " " outside)
      string(APPEND entry "    an allowed circle (${grown}) grown by ${outside}\n")
    else()
      string(APPEND entry "    allowed circles joined into one (${grown})\n")
    endif()
  endif()
  string(APPEND listing "${entry}")
  string(APPEND report "${entry}")
endforeach()

list(JOIN FOLDERS ", " folders_text)
list(LENGTH FOLDERS folder_count)
set(where "under ${folders_text}")
if(folder_count GREATER 3)
  set(where "in the folders of ${folder_count} libraries")
endif()
if(LIST)
  message(STATUS "${folders_text}: ${node_count} files (a header and its source one), "
                 "${edge_count} includes between them, ${group_count} circles")
  if(listing)
    message(STATUS "\n${listing}")
  endif()
  if(allowed_count GREATER 0)
    foreach(index RANGE 1 ${allowed_count})
      list(GET allowed_members_${index} 0 member)
      if(NOT allowed_found_${index} AND DEFINED node_${member})
        list(JOIN allowed_members_${index} " " members)
        message(STATUS "allowed, but no longer a circle: ${members}")
      endif()
    endforeach()
  endif()
endif()
set(failure "")
if(report)
  string(APPEND failure "Includes in a circle ${where} (a header and its source "
                        "are one file here; make one side declare what it needs):\n${report}")
endif()
if(unjudged)
  list(JOIN unjudged "\n  " lines)
  string(APPEND failure "Includes the circle check cannot follow (name a file in quotes or "
                        "angle brackets, on one line):\n  ${lines}\n")
endif()
if(failure)
  message(FATAL_ERROR "${failure}")
endif()
