# cmake -DPACKAGE=<globals.pkg> -DHEADER=<global_functions.h> -P check_globals.cmake
# A global script function is declared for the scripts in globals.pkg (its
# place there is its registration order; defaults live there) and for the
# program in game/shell/global_functions.h. The generated bindings call the
# header's functions, so the compiler alone would let a header function the
# package never binds, or a package form whose types the header's converts
# to, slip through. This stops the build unless both declare the same forms:
# every C_ name with the same return and parameter types, the same number
# of times. Parameter names and default values may differ.
cmake_minimum_required(VERSION 3.25)
if(NOT PACKAGE OR NOT HEADER)
  message(FATAL_ERROR "PACKAGE and HEADER are required")
endif()

# signatures(<file> <out>): each C_ declaration of the file as
# "return name(type,type)", spaces only where a type needs them.
function(signatures file out)
  file(READ ${file} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  # Statements become list items: one per semicolon.
  string(REPLACE ";" "\n;\n" text "${text}")
  string(REPLACE "[" "(" text "${text}")  # keep list(), which treats [ ] specially, out of it
  string(REPLACE "]" ")" text "${text}")
  string(REGEX REPLACE "[\n\t ]+" " " text "${text}")
  string(REPLACE "\n;\n" ";" text "${text}")
  string(REPLACE " ; " ";" text "${text}")
  set(found "")
  foreach(statement ${text})
    string(STRIP "${statement}" statement)
    if(NOT statement MATCHES "^([A-Za-z_][A-Za-z0-9_:<> *&]*[ *&])(C_[A-Za-z0-9_]+) ?\\((.*)\\)$")
      continue()
    endif()
    set(result "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(parameters "${CMAKE_MATCH_3}")
    set(types "")
    if(NOT parameters MATCHES "^ *(void)? *$")
      string(REPLACE "," ";" parameters "${parameters}")
      foreach(parameter ${parameters})
        string(REGEX REPLACE "=.*" "" parameter "${parameter}")  # the default
        string(STRIP "${parameter}" parameter)
        string(REGEX REPLACE "([ *&])[A-Za-z_][A-Za-z0-9_]*$" "\\1" parameter "${parameter}")
        list(APPEND types "${parameter}")
      endforeach()
    endif()
    list(JOIN types "," types)
    set(signature "${result}${name}(${types})")
    string(REGEX REPLACE " *([*&<>,()]) *" "\\1" signature "${signature}")
    string(REGEX REPLACE "([A-Za-z0-9_])(C_)" "\\1 \\2" signature "${signature}")
    list(APPEND found "${signature}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

signatures(${PACKAGE} package)
signatures(${HEADER} header)
if(NOT package)
  message(FATAL_ERROR "${PACKAGE} declares no C_ function")
endif()

# Matched one by one, so a form declared twice on one side and once on the
# other is a difference too.
set(only_package "")
foreach(signature ${package})
  list(FIND header "${signature}" at)
  if(at EQUAL -1)
    list(APPEND only_package "${signature}")
  else()
    list(REMOVE_AT header ${at})
  endif()
endforeach()
set(report "")
if(only_package)
  list(JOIN only_package "\n  " lines)
  string(APPEND report "In ${PACKAGE} but not in ${HEADER}:\n  ${lines}\n")
endif()
if(header)
  list(JOIN header "\n  " lines)
  string(APPEND report "In ${HEADER} but not in ${PACKAGE}:\n  ${lines}\n")
endif()
if(report)
  message(FATAL_ERROR "The global script functions' two declarations differ "
                      "(same name, return and parameter types in both):\n${report}")
endif()
list(LENGTH package count)
message(STATUS "${count} global function forms declared alike in both")
