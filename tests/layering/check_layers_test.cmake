# The layering check on two tiny trees written into a fresh temporary
# directory: one with includes above their floor, which the check names one
# a line and fails on when strict, and a clean one, which passes.
#
# Usage: cmake -DCHECK=<check_layers.cmake> -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.15...3.25)

if(NOT DEFINED CHECK OR NOT EXISTS "${CHECK}")
  message(FATAL_ERROR "check_layers_test.cmake: give the check as -DCHECK=<check_layers.cmake>")
endif()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp "/tmp")
endif()
while(TRUE)
  string(RANDOM LENGTH 10 suffix)
  set(work "${tmp}/dolk_layers_${suffix}")
  if(NOT EXISTS "${work}")
    break()
  endif()
endwhile()
file(MAKE_DIRECTORY "${work}")

# Writes text into root/path.
function(put root path text)
  file(WRITE "${root}/${path}" "${text}")
endfunction()

set(failures "")
# Notes what when the condition that follows it does not hold.
macro(expect what)
  if(NOT (${ARGN}))
    list(APPEND failures "${what}")
  endif()
endmacro()

# Runs the check on root; its status in rc, what it printed in out.
function(run_check root strict)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DROOT=${root}" "-DLAYERS_STRICT=${strict}" -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(rc "${status}" PARENT_SCOPE)
  set(out "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

# How many lines of text name a violation.
function(count_violations text out)
  string(REGEX MATCHALL "[^\n]+:[0-9]+ includes [^\n]+" found "${text}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# A tree with three includes above their floor, one of them after lines a
# CMake list would split or join: an open bracket, a semicolon, a backslash
# at the end of a line.
set(bad "${work}/bad")
put("${bad}" util/text.h "#pragma once\n")
put("${bad}" util/text.cpp [=[
#include "util/text.h"
const char* kReset = "\x1b[0m";
#define LINE_END \
  "\r\n"
#include "../door/screen.h"
]=])
put("${bad}" kit/session/state.h "#pragma once\n")
put("${bad}" kit/term/screen.h "#pragma once\n")
put("${bad}" kit/term/screen.cpp [=[
// The screen.
#include "kit/term/screen.h"
#include "kit/session/state.h"
#include "util/text.h"
]=])
put("${bad}" door/screen.h "#pragma once\n")
put("${bad}" tests/support/fake.h "#pragma once\n")
put("${bad}" tools/make.cpp [=[
#include "door/screen.h"
#include "tests/support/fake.h"
]=])
set(expected
  "util/text.cpp:5 includes door/screen.h: util may include only util"
  "kit/term/screen.cpp:3 includes kit/session/state.h: kit/term may include only util, platform, kit/core, kit/term"
  "tools/make.cpp:2 includes tests/support/fake.h: tools may include only util, platform, kit/core, kit/term, kit/services, kit/session, adapters, door, tools")

run_check("${bad}" ON)
expect("strict, the tree with upward includes passed" NOT rc EQUAL 0)
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}\n" at)
  expect("strict, the check did not say: ${line}" NOT at EQUAL -1)
endforeach()
count_violations("${out}" n)
expect("strict, the check named ${n} includes, not 3" n EQUAL 3)
set(strict_out "${out}")

run_check("${bad}" OFF)
expect("report-only, the tree with upward includes failed" rc EQUAL 0)
count_violations("${out}" n)
expect("report-only, the check named ${n} includes, not 3" n EQUAL 3)

# A clean tree: each floor includes its own and lower floors, by full path,
# beside itself and with spaces after the #; a quoted header that is not the
# project's is left alone; tests include anything and are not read.
set(clean "${work}/clean")
put("${clean}" util/text.h "#pragma once\n")
put("${clean}" util/text.cpp [=[
#include "util/text.h"
#include "text.h"
#include "vterm.h"
]=])
put("${clean}" platform/host.h "#  include   \"util/text.h\"\n")
put("${clean}" kit/term/screen.h "#include \"platform/host.h\"\n")
put("${clean}" kit/services/log.h "#include \"kit/term/screen.h\"\n")
put("${clean}" kit/session/state.h [=[
#include "kit/services/log.h"
#include "../term/screen.h"
]=])
put("${clean}" door/list.h [=[
#include "kit/session/state.h"
#include "util/text.h"
]=])
put("${clean}" tools/lib/writer.h "#include \"util/text.h\"\n")
put("${clean}" tools/make.cpp [=[
#include "tools/lib/writer.h"
#include "door/list.h"
]=])
put("${clean}" tests/list_test.cpp [=[
#include "tools/lib/writer.h"
#include "tests/support/fake.h"
]=])

run_check("${clean}" ON)
expect("strict, the clean tree failed" rc EQUAL 0)
count_violations("${out}" n)
expect("strict, the check named ${n} includes in the clean tree" n EQUAL 0)
set(clean_out "${out}")

run_check("" ON)
expect("the check ran without a root" NOT rc EQUAL 0)

file(REMOVE_RECURSE "${work}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}\n--- the tree with upward includes:\n${strict_out}--- the clean tree:\n${clean_out}")
endif()
message(STATUS "The layering check names every upward include and passes a clean tree")
