# The layering check: every #include "..." of a project header in the
# production folders is one the floor table (cmake/floors.txt) allows the
# including file's row: its own folder or module and what the row names.
# tests/, fuzz/ and bench/ may include anything and are not read.
#
# Usage: cmake -DROOT=<source dir> [-DTABLE=<table>] [-DLAYERS_STRICT=ON]
#              -P check_layers.cmake
# (TABLE defaults to <source dir>/cmake/floors.txt.)
#
# Printed, one a line:
#   <file>:<line> includes <header>: <row> may include only <what it may use>
#   <file>: no row of the floor table covers it
#   allow <file>: <header> is not needed any more: delete the line
#   the floor table: <what is wrong with a row>
# With LAYERS_STRICT the script then fails; without, it only reports.

cmake_minimum_required(VERSION 3.15...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/floors.cmake")
dolk_floors_check_start(check_layers.cmake)

set(problems 0)
dolk_floors_table_errors("${ROOT}" table_errors)
foreach(text IN LISTS table_errors)
  message("the floor table: ${text}")
  math(EXPR problems "${problems} + 1")
endforeach()

# The production folders: where the rows are.
set(folders ${DOLK_FLOOR_TOPS})
list(REMOVE_ITEM folders tests fuzz bench)
set(sources "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${ROOT}/${folder}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    list(APPEND sources ${found})
  endif()
endforeach()
list(SORT sources)

set(used_allow "")
foreach(source IN LISTS sources)
  dolk_floor_row("${source}" row)
  if(row STREQUAL "")
    message("${source}: no row of the floor table covers it")
    math(EXPR problems "${problems} + 1")
    continue()
  endif()
  dolk_floor_uses("${row}" allowed)
  list(JOIN allowed ", " allowed_text)
  dolk_floor_includes("${ROOT}" "${source}" includes)
  foreach(item IN LISTS includes)
    string(REPLACE "|" ";" pair "${item}")
    list(GET pair 0 line_number)
    list(GET pair 1 path)
    dolk_floor_within("${path}" "${allowed}" ok)
    if(ok)
      continue()
    endif()
    if("${source}|${path}" IN_LIST DOLK_FLOOR_ALLOW)
      list(APPEND used_allow "${source}|${path}")
      message(STATUS "${source}:${line_number} includes ${path}: allowed until it goes")
      continue()
    endif()
    message("${source}:${line_number} includes ${path}: ${row} may include only ${allowed_text}")
    math(EXPR problems "${problems} + 1")
  endforeach()
endforeach()

# An allow line of an include that has gone (or that the row allows anyway)
# goes too.
foreach(item IN LISTS DOLK_FLOOR_ALLOW)
  if(NOT item IN_LIST used_allow)
    string(REPLACE "|" ": " text "${item}")
    message("allow ${text} is not needed any more: delete the line")
    math(EXPR problems "${problems} + 1")
  endif()
endforeach()

list(LENGTH sources scanned)
if(problems EQUAL 1)
  set(problems "1 problem")
else()
  set(problems "${problems} problems")
endif()
if(problems STREQUAL "0 problems")
  message(STATUS "Layering: ${scanned} files, every include as the floor table allows")
elseif(LAYERS_STRICT)
  message(FATAL_ERROR "Layering: ${problems} in ${scanned} files and the floor table")
else()
  message(STATUS "Layering: ${problems} in ${scanned} files and the floor table "
                 "(reported only; -DLAYERS_STRICT=ON makes them fail)")
endif()
