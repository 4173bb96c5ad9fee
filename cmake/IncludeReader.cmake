# include(IncludeReader.cmake): the one reader of include directives that
# the build's include checks share: the layer rule (CheckLayerIncludes.cmake),
# the circle check (CheckIncludeCircles.cmake) and the edges tools/check_tidy.sh
# walks (PrintIncludeEdges.cmake). It sees every form the compilers and the
# binding generator take:
# - `#include`, `#include_next` and `#import` (an include read once);
# - `#` spelt `%:` (a digraph), spaces and tabs before and after it, and
#   comments (`/* ... */`) anywhere on the line, which are spaces to the
#   compiler: `#/**/include`, `# /* x */ include`, `/* x */ #include`;
# - a package's `$#include` and its package includes (`$pfile "x.pkg"`,
#   `$cfile`, `$hfile`, `$ifile`, `$lfile`).
# What it cannot judge it returns as refused, with the reason: a name made by
# a macro (`#include HEADER`), a directive split over lines by a backslash
# at the line's end or by a comment running on to the next line, an empty
# name. Directives inside `#if 0` or a comment spanning lines are read all
# the same, so a check errs on the side of seeing an include.

# Spaces as the preprocessor takes them inside a line.
string(ASCII 11 _qel_vt)
string(ASCII 12 _qel_ff)
set(_qel_ws "[ \t${_qel_vt}${_qel_ff}]")
# The lines worth reading: those starting a directive (or a comment that
# may hide one's start), and those where a comment from above ends and a
# directive follows. The rest of a file never reaches the patterns below.
set(_qel_candidate "^${_qel_ws}*([$#]|%:|/\\*)|\\*/${_qel_ws}*(#|%:)")
set(_qel_comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(_qel_start "^${_qel_ws}*[$]?(#|%:)${_qel_ws}*")
set(_qel_include_names "include|include_next|import")
set(_qel_package_names "pfile|cfile|hfile|ifile|lfile")
set(_qel_other_names "pragma|define|undef|if|ifdef|ifndef|elif|else|endif|error|warning|line")

# _qel_read_line(): one line of qel_read_includes (`line`, `continued` when a
# backslash ended it), appending to its `forms`, `names` and `texts`.
macro(_qel_read_line)
  # As the messages show it: up to a `;` (a list's separator here), which no
  # include's name holds.
  string(REGEX REPLACE ";.*" "" shown "${line}")
  string(STRIP "${shown}" shown)
  # The end of a comment begun on a line above: what stands before it is
  # comment.
  string(FIND "${line}" "*/" close)
  string(FIND "${line}" "/*" open)
  if(close GREATER -1 AND (open EQUAL -1 OR close LESS open))
    math(EXPR close "${close} + 2")
    string(SUBSTRING "${line}" ${close} -1 line)
  endif()
  string(REGEX REPLACE "${_qel_comment}" " " line "${line}")
  # A comment left open runs on to the next line, as does a backslash.
  string(FIND "${line}" "/*" open)
  if(open GREATER -1)
    string(SUBSTRING "${line}" 0 ${open} line)
    set(continued TRUE)
  endif()
  set(why "")
  set(name "")
  if(line MATCHES "^${_qel_ws}*[$](${_qel_package_names})([^A-Za-z0-9_]|$)")
    if(line MATCHES "^${_qel_ws}*[$](${_qel_package_names})${_qel_ws}*\"([^\"]+)\"")
      set(form quote)
      set(name "${CMAKE_MATCH_2}")
    else()
      set(why "not a name in quotes")
    endif()
  elseif(line MATCHES "${_qel_start}(${_qel_include_names})([^A-Za-z0-9_]|$)")
    set(body "${_qel_start}(${_qel_include_names})${_qel_ws}*")
    if(line MATCHES "${body}\"([^\"]+)\"")
      set(form quote)
      set(name "${CMAKE_MATCH_3}")
    elseif(line MATCHES "${body}<([^>]+)>")
      set(form angle)
      set(name "${CMAKE_MATCH_3}")
    else()
      set(why "not a name in quotes or angle brackets")
    endif()
  elseif(continued AND line MATCHES "${_qel_start}[A-Za-z_]*${_qel_ws}*$")
    # `#inc\` with `lude` on the next line, `#\` or `# /*` with the whole
    # name there: which directive it is, only the next line tells.
    set(why "unknown")
  endif()
  if(why)
    if(continued)
      set(why "a directive split over lines")
    endif()
    list(APPEND forms refused)
    list(APPEND names "${why}")
    list(APPEND texts "${shown}")
  elseif(name)
    list(APPEND forms ${form})
    list(APPEND names "${name}")
    list(APPEND texts "${shown}")
  endif()
endmacro()

# qel_read_includes(<file> <prefix>): the include directives of <file> (an
# absolute path), in file order, as three lists of one entry each:
# <prefix>_FORMS: `quote` or `angle` for a name in quotes or angle brackets,
#   `refused` for what cannot be judged;
# <prefix>_NAMES: the name as written, or why the directive is refused;
# <prefix>_TEXTS: the directive as it stands in the file (stripped), for the
#   checks' messages (qel_include_line finds its line).
function(qel_read_includes file prefix)
  set(forms "")
  set(names "")
  set(texts "")
  file(STRINGS ${file} elements REGEX "${_qel_candidate}")
  # A line ending in a backslash runs on to the next: the list file(STRINGS)
  # makes then holds the two (with every candidate line between) as one
  # element, the backslash gone, a `;` where it stood. So each element is
  # split again, and a part followed by another ended in a backslash (or in
  # a `;` of its own, which no directive's name holds).
  foreach(element IN LISTS elements)
    set(parts "${element}")
    list(LENGTH parts part_count)
    set(index 0)
    foreach(line IN LISTS parts)
      math(EXPR index "${index} + 1")
      set(continued FALSE)
      if(index LESS part_count)
        set(continued TRUE)
      elseif(line MATCHES "\\\\[ \t\r]*$")
        # (the compilers join the lines across spaces after the backslash too)
        set(continued TRUE)
        string(REGEX REPLACE "\\\\[ \t\r]*$" "" line "${line}")
      endif()
      # The forms nearly every line takes (as clang-format writes them) first,
      # and the directives that never include; the rest line by line.
      if(line MATCHES "^#include \"([^\"]+)\"$")
        list(APPEND forms quote)
        list(APPEND names "${CMAKE_MATCH_1}")
        list(APPEND texts "${line}")
      elseif(line MATCHES "^#include <([^>]+)>$")
        list(APPEND forms angle)
        list(APPEND names "${CMAKE_MATCH_1}")
        list(APPEND texts "${line}")
      elseif(NOT line MATCHES "^#(${_qel_other_names})([ \t(]|$)")
        _qel_read_line()
      endif()
    endforeach()
  endforeach()
  set(${prefix}_FORMS "${forms}" PARENT_SCOPE)
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_TEXTS "${texts}" PARENT_SCOPE)
endfunction()

# qel_include_path(<source dir> <including file> <form> <name> <out>): where
# the compiler finds <name>, relative to <source dir> (the include path's
# top), `..` and `.` resolved: in quotes, beside <including file> (relative
# to the top) when it is there and inside the tree, else from the top. The
# result may still climb out of the tree (`../x.h`) or be absolute.
function(qel_include_path source_dir including form name out)
  get_filename_component(dir "${including}" DIRECTORY)
  if(form STREQUAL "quote" AND dir AND NOT IS_ABSOLUTE "${name}")
    cmake_path(SET beside NORMALIZE "${dir}/${name}")
    if(NOT beside MATCHES "^\\.\\.(/|$)" AND EXISTS "${source_dir}/${beside}")
      set(${out} "${beside}" PARENT_SCOPE)
      return()
    endif()
  endif()
  cmake_path(SET path NORMALIZE "${name}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# qel_include_line(<file> <text> <out> [<nth>]): the number of the first
# (or <nth>) line of <file> (an absolute path) that holds <text> alone, give
# or take spaces around it, a backslash or a `;` after it, for a check's
# message; 0 when none does. Only a failing check calls it.
function(qel_include_line file text out)
  set(nth 1)
  if(ARGC GREATER 3)
    set(nth ${ARGV3})
  endif()
  file(READ ${file} content)
  string(LENGTH "${text}" length)
  set(offset_text "")
  while(1)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
      set(${out} 0 PARENT_SCOPE)
      return()
    endif()
    string(SUBSTRING "${content}" 0 ${at} before)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${content}" ${after} 200 next)
    if(before MATCHES "(^|\n)[ \t]*$" AND next MATCHES "^[ \t]*([\r\n\\;]|$)")
      math(EXPR nth "${nth} - 1")
      if(nth EQUAL 0)
        string(REGEX MATCHALL "\n" breaks "${offset_text}${before}")
        list(LENGTH breaks count)
        math(EXPR count "${count} + 1")
        set(${out} ${count} PARENT_SCOPE)
        return()
      endif()
    endif()
    math(EXPR skip "${at} + 1")
    string(SUBSTRING "${content}" 0 ${skip} passed)
    string(APPEND offset_text "${passed}")
    string(SUBSTRING "${content}" ${skip} -1 content)
  endwhile()
endfunction()
