# What the tests of the layering checks share: the check they are given, a
# fresh scratch directory for their tiny trees, and the helpers that write a
# file and note a failed expectation.
#
# Before including it, set WORK_PREFIX (the scratch directory's name before
# its random suffix). After it: CHECK is a file, work the empty directory,
# failures the list the expectations add to.

if(NOT DEFINED CHECK OR NOT EXISTS "${CHECK}")
  get_filename_component(_test "${CMAKE_SCRIPT_MODE_FILE}" NAME)
  message(FATAL_ERROR "${_test}: give the check it tests as -DCHECK=<the check's .cmake file>")
endif()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp "/tmp")
endif()
while(TRUE)
  string(RANDOM LENGTH 10 suffix)
  set(work "${tmp}/${WORK_PREFIX}_${suffix}")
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
