# The layering check on two tiny trees with their floor tables, written into
# a fresh temporary directory: one that breaks its table, which the check
# names one problem a line and fails on when strict, and a clean one, which
# passes.
#
# Usage: cmake -DCHECK=<check_layers.cmake> -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.15...3.25)

set(WORK_PREFIX dolk_layers)
include("${CMAKE_CURRENT_LIST_DIR}/check_test_prelude.cmake")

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
  string(REGEX MATCHALL "[^\n]+:[0-9]+ includes [^\n]+ may include only [^\n]+" found "${text}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# A floor table for the tiny trees: a module entry (adapters use only the log
# of the services), a floor that skips one below it (door without platform),
# a tool with a row of its own, and two allow lines.
set(table [=[
# floors
util:
platform:      util
kit/term:      util platform
kit/services:  util platform kit/term
kit/session:   util platform kit/term kit/services
adapters:      util kit/services/log
door:          util kit/term kit/services kit/session adapters
tools/lib:     util
tools:         util platform tools/lib
tools/make:    util tools/lib/writer

allow door/list.cpp: platform/host.h
]=])

# A tree that breaks the table every way the check knows: includes the rows
# do not allow (one after lines a CMake list would split or join: an open
# bracket, a semicolon, a backslash at the end of a line), a file no row
# covers, an allow line no include needs, and a table whose rows name what
# is not there or what their folder's row does not allow.
set(bad "${work}/bad")
put("${bad}" cmake/floors.txt "${table}allow door/gone.h: platform/host.h\ntools/other: util door\nkit/core: util kit/nothing\n")
put("${bad}" util/text.h "#pragma once\n")
put("${bad}" util/text.cpp [=[
#include "util/text.h"
const char* kReset = "\x1b[0m";
#define LINE_END \
  "\r\n"
#include "../door/screen.h"
]=])
put("${bad}" platform/host.h "#pragma once\n")
put("${bad}" platform/telnet.h "#pragma once\n")
put("${bad}" kit/core/runtime.h "#pragma once\n")
put("${bad}" kit/session/state.h "#pragma once\n")
put("${bad}" kit/services/log.h "#pragma once\n")
put("${bad}" kit/services/log.cpp "#include \"kit/services/log.h\"\n")
put("${bad}" kit/services/display.h "#pragma once\n")
put("${bad}" kit/term/screen.h "#pragma once\n")
put("${bad}" kit/term/screen.cpp [=[
// The screen.
#include "kit/term/screen.h"
#include "kit/session/state.h"
#include "util/text.h"
]=])
put("${bad}" kit/extra/extra.h "#pragma once\n")
put("${bad}" adapters/drop.cpp [=[
#include "kit/services/log.h"
#include "kit/services/display.h"
]=])
put("${bad}" door/screen.h "#pragma once\n")
put("${bad}" door/gone.h "#pragma once\n")
put("${bad}" door/list.cpp [=[
#include "platform/host.h"
#include "platform/telnet.h"
#include "door/screen.h"
]=])
put("${bad}" tests/support/fake.h "#pragma once\n")
put("${bad}" tools/lib/writer.h "#pragma once\n")
put("${bad}" tools/lib/probe.h "#pragma once\n")
put("${bad}" tools/other.cpp "\n")
put("${bad}" tools/make.cpp [=[
#include "tools/lib/writer.h"
#include "tools/lib/probe.h"
#include "tests/support/fake.h"
]=])
set(expected
  "util/text.cpp:5 includes door/screen.h: util may include only util"
  "kit/term/screen.cpp:3 includes kit/session/state.h: kit/term may include only kit/term, util, platform"
  "adapters/drop.cpp:2 includes kit/services/display.h: adapters may include only adapters, util, kit/services/log"
  "door/list.cpp:2 includes platform/telnet.h: door may include only door, util, kit/term, kit/services, kit/session, adapters"
  "tools/make.cpp:2 includes tools/lib/probe.h: tools/make may include only tools/make, util, tools/lib/writer"
  "tools/make.cpp:3 includes tests/support/fake.h: tools/make may include only tools/make, util, tools/lib/writer"
  "kit/extra/extra.h: no row of the floor table covers it"
  "allow door/gone.h: platform/host.h is not needed any more: delete the line"
  "the floor table: the row tools/other names door, which its folder's row tools does not allow"
  "the floor table: the row kit/core names kit/nothing, which is no folder or module")
list(LENGTH expected expected_count)

run_check("${bad}" ON)
expect("strict, the tree that breaks the table passed" NOT rc EQUAL 0)
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}\n" at)
  expect("strict, the check did not say: ${line}" NOT at EQUAL -1)
endforeach()
count_violations("${out}" n)
expect("strict, the check named ${n} includes, not 6" n EQUAL 6)
string(FIND "${out}" "Layering: ${expected_count} problems" at)
expect("strict, the check did not count ${expected_count} problems" NOT at EQUAL -1)
set(strict_out "${out}")

run_check("${bad}" OFF)
expect("report-only, the tree that breaks the table failed" rc EQUAL 0)
count_violations("${out}" n)
expect("report-only, the check named ${n} includes, not 6" n EQUAL 6)

# A clean tree: each row includes what it may, by full path, beside itself,
# through "..", with spaces after the #; a quoted header that is not the
# project's is left alone; the allowed include is there; tests include
# anything and are not read.
set(clean "${work}/clean")
put("${clean}" cmake/floors.txt "${table}")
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
put("${clean}" adapters/drop.cpp [=[
#include "kit/services/log.h"
#include "util/text.h"
]=])
put("${clean}" door/list.cpp [=[
#include "kit/session/state.h"
#include "adapters/drop.h"
#include "platform/host.h"
#include "util/text.h"
]=])
put("${clean}" adapters/drop.h "#pragma once\n")
put("${clean}" tools/lib/writer.h "#include \"util/text.h\"\n")
put("${clean}" tools/make.cpp [=[
#include "tools/lib/writer.h"
#include "util/text.h"
]=])
put("${clean}" tools/view.cpp [=[
#include "platform/host.h"
#include "tools/lib/writer.h"
]=])
put("${clean}" tests/list_test.cpp [=[
#include "door/list.h"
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
  message(FATAL_ERROR "${text}\n--- the tree that breaks its table:\n${strict_out}--- the clean tree:\n${clean_out}")
endif()
message(STATUS "The layering check names every include its table does not allow and passes a clean tree")
