# cmake -DSCRIPT=<bindings/check_globals.cmake> -DWORK=<scratch dir> -P check_globals_test.cmake
# Runs the declarations' check on a small package and header once per row,
# each row replacing the header's part, and fails naming every row whose
# verdict or message is wrong.
cmake_minimum_required(VERSION 3.25)
if(NOT SCRIPT OR NOT WORK)
  message(FATAL_ERROR "SCRIPT and WORK are required")
endif()

set(package [=[
// Comments; may hold C_Fake(int); and semicolons.
bool C_KeyOn(int key);
void C_Trace(const char* text = 0);
ObjectChara* C_GetCharaAtPos(int x, int y);
ObjectChara* C_GetCharaAtPos(const Point& pos);
LinkList<ObjectBase>* C_GetObjectLinkType(int kind);
bool C_SetFont(int id, int height, const char* face = "ＭＳ ゴシック", int width = 0,
               int weight = 0, bool italic = false);
std::string C_GetVersion();
]=])

set(agreeing [=[
bool C_KeyOn(int code);
void C_Trace(const char *text);
ObjectChara *C_GetCharaAtPos(const Point &pos);
ObjectChara* C_GetCharaAtPos(int x, int y);
LinkList< ObjectBase >* C_GetObjectLinkType(int);
/* A block comment: void C_Gone(); */
bool C_SetFont(int id, int height, const char* face,
               int width, int weight, bool italic);
inline constexpr int kNotAFunction = 3;
bool scriptMayReachGame(const char* function);
std::string C_GetVersion();
]=])

# row(<name> <header> <expected>): runs the check with the header's text;
# <expected> is "pass" or a regular expression the failure's output matches.
set(wrong "")
set(index 0)
# literal(<var> <text>): <text> as a regular expression that matches it alone.
function(literal var text)
  string(REGEX REPLACE "([.*+?^$()|\\[]|])" "\\\\\\1" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
function(row name header expected)
  math(EXPR index "${index} + 1")
  set(index ${index} PARENT_SCOPE)
  set(dir ${WORK}/row${index})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/package.pkg "${package}")
  file(WRITE ${dir}/header.h "${header}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACKAGE=${dir}/package.pkg -DHEADER=${dir}/header.h
                          -P ${SCRIPT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      set(wrong "${wrong}${name}: refused, expected to pass:\n${out}\n" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(wrong "${wrong}${name}: passed, expected to fail\n" PARENT_SCOPE)
  else()
    # CMake wraps a long message at whichever space the lengths of its
    # paths bring to the line's end: the rows name the two files as
    # @PACKAGE@ and @HEADER@, and every space stands for any run of blanks
    # and line breaks.
    set(pattern "${expected}")
    literal(package_path "${dir}/package.pkg")
    literal(header_path "${dir}/header.h")
    string(REPLACE "@PACKAGE@" "${package_path}" pattern "${pattern}")
    string(REPLACE "@HEADER@" "${header_path}" pattern "${pattern}")
    string(REPLACE " " "[\n ]+" pattern "${pattern}")
    if(NOT out MATCHES "${pattern}")
      set(wrong "${wrong}${name}: failed without naming the form (${pattern}):\n${out}\n"
          PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(in_package "In @PACKAGE@ but not in @HEADER@: ")
set(in_header "In @HEADER@ but not in @PACKAGE@: ")
row("agreeing forms, names and defaults aside" "${agreeing}" pass)
string(REPLACE "std::string C_GetVersion();" "" header "${agreeing}")
row("a function the header lacks" "${header}" "${in_package}std::string C_GetVersion\\(\\)")
row("a function the package lacks" "${agreeing}\nvoid C_EndGame();"
    "${in_header}void C_EndGame\\(\\)")
string(REPLACE "ObjectChara* C_GetCharaAtPos(int x, int y);" "" header "${agreeing}")
row("one of two forms missing" "${header}" "${in_package}ObjectChara\\*C_GetCharaAtPos\\(int,int\\)")
string(REPLACE "bool C_KeyOn(int code)" "bool C_KeyOn(float code)" header "${agreeing}")
row("a parameter of another type" "${header}"
    "${in_package}bool C_KeyOn\\(int\\).*${in_header}bool C_KeyOn\\(float\\)")
string(REPLACE "bool C_KeyOn(int code)" "int C_KeyOn(int code)" header "${agreeing}")
row("another return type" "${header}" "${in_header}int C_KeyOn\\(int\\)")
string(REPLACE "bool italic);" "bool italic, int extra);" header "${agreeing}")
row("one parameter more" "${header}"
    "${in_header}bool C_SetFont\\(int,int,const char\\*,int,int,bool,int\\)")
row("declared twice in the header" "${agreeing}\nvoid C_Trace(const char* again);"
    "${in_header}void C_Trace\\(const char\\*\\)")

if(wrong)
  message(FATAL_ERROR "${wrong}")
endif()
