# The source tree is built in floors; a production folder includes only the
# headers of its own floor and of the floors below it:
#
#   util            util
#   platform        + platform
#   kit/core        + kit/core
#   kit/term        + kit/term
#   kit/services    + kit/services
#   kit/session     + kit/session
#   adapters        + adapters
#   door            + door
#   tools           every floor above, and tools (never tests, fuzz or bench)
#
# tests/, fuzz/ and bench/ may include anything and are not read. A floor
# folder that does not exist is skipped.
#
# Usage: cmake -DROOT=<source dir> [-DLAYERS_STRICT=ON] -P check_layers.cmake
#
# Every #include "..." of a project header that breaks the rule is printed as
#   <file>:<line> includes <header>: <folder> may include only <folders>
# With LAYERS_STRICT the script then fails; without, it only reports.

cmake_minimum_required(VERSION 3.15...3.25)

if(NOT DEFINED ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "check_layers.cmake: give the source directory as -DROOT=<dir>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(floors util platform kit/core kit/term kit/services kit/session adapters door)
# First path parts that name the project's own headers.
set(project_tops util platform kit adapters door tools tests fuzz bench)

# The folders a folder may include from, in the order of the floors.
set(below "")
foreach(floor IN LISTS floors)
  list(APPEND below ${floor})
  set(allowed_${floor} ${below})
endforeach()
set(allowed_tools ${floors} tools)

# True (in out) when path lies in one of the folders.
function(in_folders path folders out)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL "${folder}/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(violations 0)
set(scanned 0)
foreach(folder IN LISTS floors ITEMS tools)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  set(allowed ${allowed_${folder}})
  list(JOIN allowed ", " allowed_text)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(SORT sources)
  foreach(source IN LISTS sources)
    math(EXPR scanned "${scanned} + 1")
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(READ "${ROOT}/${source}" text)
    # One list item a line: first the characters that split or join the
    # items of a CMake list become harmless.
    string(REPLACE "\r" "" text "${text}")
    foreach(ch "\\" "[" "]" ";")
      string(REPLACE "${ch}" "_" text "${text}")
    endforeach()
    string(REPLACE "\n" ";" lines "${text}")
    set(line_number 0)
    foreach(line IN LISTS lines)
      math(EXPR line_number "${line_number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      # A name beside the including file first, then from the root.
      if(EXISTS "${ROOT}/${source_dir}/${header}" AND NOT IS_DIRECTORY "${ROOT}/${source_dir}/${header}")
        set(path "${source_dir}/${header}")
      else()
        set(path "${header}")
      endif()
      # "." and ".." taken out by the letter, as a path from the root.
      get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${ROOT}")
      file(RELATIVE_PATH path "${ROOT}" "${absolute}")
      if(path MATCHES "^\\.\\./" OR IS_ABSOLUTE "${path}")
        continue()  # outside the tree
      endif()
      string(REGEX REPLACE "/.*" "" top "${path}")
      if(NOT top IN_LIST project_tops AND NOT EXISTS "${ROOT}/${path}")
        continue()  # not one of the project's headers
      endif()
      in_folders("${path}" "${allowed}" ok)
      if(NOT ok)
        message("${source}:${line_number} includes ${path}: ${folder} may include only ${allowed_text}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations EQUAL 0)
  message(STATUS "Layering: ${scanned} files, every include within its floor or below")
elseif(LAYERS_STRICT)
  message(FATAL_ERROR "Layering: ${violations} includes above their floor in ${scanned} files")
else()
  message(STATUS "Layering: ${violations} includes above their floor in ${scanned} files "
                 "(reported only; -DLAYERS_STRICT=ON makes them fail)")
endif()
