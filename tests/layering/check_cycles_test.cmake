# The module cycle check on a tiny tree written into a fresh temporary
# directory: a known cycle is accepted, a cycle not in the list and a listed
# cycle that is gone fail it, each named; includes through a header without
# a source and includes into another folder make no cycle.
#
# Usage: cmake -DCHECK=<check_cycles.cmake> -P check_cycles_test.cmake

cmake_minimum_required(VERSION 3.15...3.25)

set(WORK_PREFIX dolk_cycles)
include("${CMAKE_CURRENT_LIST_DIR}/check_test_prelude.cmake")
set(root "${work}/tree")
file(MAKE_DIRECTORY "${root}")

# Runs the check with the known cycles; its status in rc, what it printed
# in out.
function(run_check known)
  file(WRITE "${work}/known.txt" "# known\n${known}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DROOT=${root}" "-DKNOWN=${work}/known.txt" -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(rc "${status}" PARENT_SCOPE)
  set(out "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

put("${root}" cmake/floors.txt "a:\nb: a\n")
# a: x <-> y through their headers, w <-> z through a source; p and the
# header lone.h without a source include each other, which is no cycle of
# modules.
put("${root}" a/x.h "#include \"a/y.h\"\n")
put("${root}" a/x.cpp "#include \"a/x.h\"\n#include \"b/q.h\"\n")
put("${root}" a/y.h "#pragma once\n")
put("${root}" a/y.cpp "#include \"x.h\"\n")
put("${root}" a/w.h "#include \"a/z.h\"\n")
put("${root}" a/w.cpp "#include \"a/w.h\"\n")
put("${root}" a/z.h "#pragma once\n")
put("${root}" a/z.cpp "#include \"a/z.h\"\n#include \"a/w.h\"\n")
put("${root}" a/p.h "#pragma once\n")
put("${root}" a/p.cpp "#include \"a/lone.h\"\n")
put("${root}" a/lone.h "#include \"a/p.h\"\n")
# b: q includes a module of a, which includes q: no cycle inside a folder.
put("${root}" b/q.h "#pragma once\n")
put("${root}" b/q.cpp "#include \"a/x.h\"\n")

run_check("a: y x\nb: q r\n")
expect("a tree with a cycle not in the list passed" NOT rc EQUAL 0)
foreach(line IN ITEMS
    "known cycle of 2 modules in a: x y (x -> y, y -> x)"
    "cycle of 2 modules not in the known list: a: w z (w -> z, z -> w)"
    "known cycle b: q r is not there any more")
  string(FIND "${out}" "${line}" at)
  expect("the check did not say: ${line}" NOT at EQUAL -1)
endforeach()
string(REGEX MATCHALL "cycle of [0-9]+ modules" named "${out}")
list(LENGTH named n)
expect("the check named ${n} cycles, not 2" n EQUAL 2)
set(bad_out "${out}")

run_check("a: w z\na: x y\n")
expect("the tree with only known cycles failed" rc EQUAL 0)
set(good_out "${out}")

file(REMOVE_RECURSE "${work}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}\n--- with a cycle not in the list:\n${bad_out}--- with both known:\n${good_out}")
endif()
message(STATUS "The cycle check names each cycle, fails on one not in the list and on a listed one that is gone")
