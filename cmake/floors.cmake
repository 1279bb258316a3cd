# The floor table (cmake/floors.txt) and the project's includes, read the
# same way by the build (CMakeLists.txt: include views and links) and by the
# layering tests (tests/layering, run with cmake -P).
#
#   dolk_floors_read(<root> <table>)     the table, into DOLK_FLOOR_* variables
#   dolk_floors_table_errors(<root> <out>)  rows and names that do not hold
#   dolk_floor_row(<path> <out>)         the row that covers a file or unit
#   dolk_floor_uses(<row> <out>)         what a row may use, itself first
#   dolk_floor_within(<path> <entries> <out>)  whether path is in one of them
#   dolk_floor_kind(<root> <name> <out>)  folder, module or nothing
#   dolk_floor_includes(<root> <file> <out>)   a file's includes of the project
#   dolk_floor_view(<root> <unit> <view> <out>)  a unit's include view
#   dolk_floors_check_start(<script>)    a check script's ROOT and TABLE, read

# The table: DOLK_FLOOR_ROWS (the rows in order), DOLK_FLOOR_USES_<id> for
# each row (dolk_floor_uses reads it), DOLK_FLOOR_ALLOW (<file>|<header>
# items), DOLK_FLOOR_TOPS (the first path parts of the project's headers)
# and DOLK_FLOOR_TABLE_LINE_ERRORS (lines that are no row).
function(dolk_floors_read root table)
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "No floor table at ${table}")
  endif()
  file(STRINGS "${table}" lines)
  set(rows "")
  set(allow "")
  set(errors "")
  set(tops tests fuzz bench)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^allow[ \t]+([^ \t:]+):[ \t]*([^ \t]+)$")
      list(APPEND allow "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(line MATCHES "^([A-Za-z0-9_./-]+):(.*)$")
      set(row "${CMAKE_MATCH_1}")
      string(STRIP "${CMAKE_MATCH_2}" uses)
      string(REGEX REPLACE "[ \t]+" ";" uses "${uses}")
      if(row IN_LIST rows)
        list(APPEND errors "${table}:${number}: a second row for ${row}")
      endif()
      list(APPEND rows "${row}")
      string(MAKE_C_IDENTIFIER "${row}" id)
      set(DOLK_FLOOR_USES_${id} "${uses}" PARENT_SCOPE)
      foreach(name IN ITEMS ${row} ${uses})
        string(REGEX REPLACE "/.*" "" top "${name}")
        list(APPEND tops "${top}")
      endforeach()
    else()
      list(APPEND errors "${table}:${number}: neither a row nor an allow line: ${line}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tops)
  set(DOLK_FLOOR_ROOT "${root}" PARENT_SCOPE)
  set(DOLK_FLOOR_ROWS "${rows}" PARENT_SCOPE)
  set(DOLK_FLOOR_ALLOW "${allow}" PARENT_SCOPE)
  set(DOLK_FLOOR_TOPS "${tops}" PARENT_SCOPE)
  set(DOLK_FLOOR_TABLE_LINE_ERRORS "${errors}" PARENT_SCOPE)
endfunction()

# What row may use: the row itself, then the folders and modules it names.
function(dolk_floor_uses row out)
  string(MAKE_C_IDENTIFIER "${row}" id)
  set(${out} "${row}" ${DOLK_FLOOR_USES_${id}} PARENT_SCOPE)
endfunction()

# TRUE in out when path lies in one of the entries: under a folder entry, or
# one of the files of a module entry (the path without its extension is the
# entry).
function(dolk_floor_within path entries out)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${path}")
  foreach(entry IN LISTS entries)
    string(LENGTH "${entry}/" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL "${entry}/" OR stem STREQUAL entry OR path STREQUAL entry)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The most specific row that covers path (a file or a unit), "" when none.
function(dolk_floor_row path out)
  set(best "")
  set(best_len -1)
  foreach(row IN LISTS DOLK_FLOOR_ROWS)
    dolk_floor_within("${path}" "${row}" in)
    string(LENGTH "${row}" len)
    if(in AND len GREATER best_len)
      set(best "${row}")
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# A name of the table as "folder", "module" (folder/name with name.h or
# name.cpp) or "" (nothing in the tree).
function(dolk_floor_kind root name out)
  if(IS_DIRECTORY "${root}/${name}")
    set(${out} folder PARENT_SCOPE)
  elseif(EXISTS "${root}/${name}.h" OR EXISTS "${root}/${name}.cpp")
    set(${out} module PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# What is wrong with the table, one text an item: lines that are no row,
# names that are nothing in the tree, a module's row that names more than its
# folder's row allows, an allow line of a file or header that is not there.
function(dolk_floors_table_errors root out)
  set(errors ${DOLK_FLOOR_TABLE_LINE_ERRORS})
  foreach(row IN LISTS DOLK_FLOOR_ROWS)
    dolk_floor_uses("${row}" uses)
    foreach(name IN LISTS uses)
      dolk_floor_kind("${root}" "${name}" kind)
      if(kind STREQUAL "")
        list(APPEND errors "the row ${row} names ${name}, which is no folder or module")
      endif()
    endforeach()
    # The row that covers this one, were this one not there.
    set(others ${DOLK_FLOOR_ROWS})
    list(REMOVE_ITEM others "${row}")
    set(saved ${DOLK_FLOOR_ROWS})
    set(DOLK_FLOOR_ROWS ${others})
    dolk_floor_row("${row}" outer)
    set(DOLK_FLOOR_ROWS ${saved})
    if(NOT outer STREQUAL "")
      dolk_floor_uses("${outer}" outer_uses)
      list(REMOVE_AT uses 0)
      foreach(name IN LISTS uses)
        dolk_floor_within("${name}" "${outer_uses}" in)
        if(NOT in)
          list(APPEND errors "the row ${row} names ${name}, which its folder's row ${outer} does not allow")
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(item IN LISTS DOLK_FLOOR_ALLOW)
    string(REPLACE "|" ";" pair "${item}")
    list(GET pair 0 file)
    if(NOT EXISTS "${root}/${file}")
      list(APPEND errors "allow ${file}: there is no such file")
    endif()
  endforeach()
  set(${out} "${errors}" PARENT_SCOPE)
endfunction()

# The #include "..." lines of file (relative to root) that name one of the
# project's headers, as <line>|<path> items, the path from the root. A name
# is looked for beside the including file first, then from the root, as the
# compiler does; names outside the tree and headers that are not the
# project's (a quoted system header) are left out.
function(dolk_floor_includes root file out)
  get_filename_component(file_dir "${file}" DIRECTORY)
  file(READ "${root}/${file}" text)
  # One list item a line: first the characters that split or join the items
  # of a CMake list become harmless.
  string(REPLACE "\r" "" text "${text}")
  foreach(ch "\\" "[" "]" ";")
    string(REPLACE "${ch}" "_" text "${text}")
  endforeach()
  string(REPLACE "\n" ";" lines "${text}")
  set(found "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(EXISTS "${root}/${file_dir}/${header}" AND NOT IS_DIRECTORY "${root}/${file_dir}/${header}")
      set(path "${file_dir}/${header}")
    else()
      set(path "${header}")
    endif()
    # "." and ".." taken out by the letter, as a path from the root.
    get_filename_component(absolute "${path}" ABSOLUTE BASE_DIR "${root}")
    file(RELATIVE_PATH path "${root}" "${absolute}")
    if(path MATCHES "^\\.\\./" OR IS_ABSOLUTE "${path}")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" top "${path}")
    if(NOT top IN_LIST DOLK_FLOOR_TOPS AND NOT EXISTS "${root}/${path}")
      continue()
    endif()
    list(APPEND found "${number}|${path}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Empties dir without following a symbolic link out of it.
function(dolk_floor_clear dir)
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  foreach(child IN LISTS children)
    if(IS_SYMLINK "${child}")
      file(REMOVE "${child}")
    elseif(IS_DIRECTORY "${child}")
      dolk_floor_clear("${child}")
      file(REMOVE_RECURSE "${child}")
    else()
      file(REMOVE "${child}")
    endif()
  endforeach()
endfunction()

# A symbolic link view/name to root/name, through real directories only.
function(dolk_floor_link root view name)
  get_filename_component(parent "${view}/${name}" DIRECTORY)
  set(at "${parent}")
  while(NOT at STREQUAL "${view}")
    if(IS_SYMLINK "${at}")
      message(FATAL_ERROR "The include view ${view} would put ${name} into a linked folder")
    endif()
    get_filename_component(at "${at}" DIRECTORY)
  endwhile()
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${root}/${name}" "${view}/${name}" SYMBOLIC)
endfunction()

# Makes view the include view of unit (a row, or a folder or module a row
# covers): symbolic links to the unit's row itself and the folders and modules
# the row uses, the headers allow lines name for the unit's files, and then,
# one file each, every header of the project that those headers include and
# the view does not hold yet, and so on, so that they compile. Nothing else
# is in it. The headers read go to out (a change to one of them changes
# what the view must hold).
function(dolk_floor_view root unit view out)
  dolk_floor_row("${unit}" row)
  if(row STREQUAL "")
    message(FATAL_ERROR "No row of the floor table covers ${unit}")
  endif()
  dolk_floor_uses("${row}" entries)
  set(allowed "")
  foreach(item IN LISTS DOLK_FLOOR_ALLOW)
    string(REPLACE "|" ";" pair "${item}")
    list(GET pair 0 file)
    list(GET pair 1 header)
    dolk_floor_within("${file}" "${unit}" in)
    if(in)
      list(APPEND allowed "${header}")
    endif()
  endforeach()

  file(MAKE_DIRECTORY "${view}")
  dolk_floor_clear("${view}")
  set(pending "")
  foreach(entry IN LISTS entries)
    dolk_floor_kind("${root}" "${entry}" kind)
    # An entry inside another one (tools/lib when the row is tools) is in the
    # view through that one.
    set(others ${entries})
    list(REMOVE_ITEM others "${entry}")
    dolk_floor_within("${entry}" "${others}" inside)
    set(headers "")
    if(kind STREQUAL "folder")
      if(NOT inside)
        dolk_floor_link("${root}" "${view}" "${entry}")
      endif()
      file(GLOB_RECURSE headers RELATIVE "${root}" CONFIGURE_DEPENDS "${root}/${entry}/*.h")
    elseif(kind STREQUAL "module" AND EXISTS "${root}/${entry}.h")
      if(NOT inside)
        dolk_floor_link("${root}" "${view}" "${entry}.h")
      endif()
      set(headers "${entry}.h")
    endif()
    # The row's own headers are not followed: what they include must be in
    # the view already, or they do not compile.
    if(NOT entry STREQUAL row)
      list(APPEND pending ${headers})
    endif()
  endforeach()

  # The headers the view holds one file each: the allowed ones, then what the
  # headers of other floors include.
  set(singles "")
  foreach(header IN LISTS allowed)
    dolk_floor_within("${header}" "${entries}" in)
    if(NOT in AND NOT header IN_LIST singles AND EXISTS "${root}/${header}")
      list(APPEND singles "${header}")
      list(APPEND pending "${header}")
    endif()
  endforeach()
  set(read "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST read)
      continue()
    endif()
    list(APPEND read "${header}")
    dolk_floor_includes("${root}" "${header}" includes)
    foreach(item IN LISTS includes)
      string(REGEX REPLACE "^[0-9]+\\|" "" path "${item}")
      dolk_floor_within("${path}" "${entries}" in)
      if(in OR path IN_LIST singles OR NOT EXISTS "${root}/${path}")
        continue()
      endif()
      list(APPEND singles "${path}")
      list(APPEND pending "${path}")
    endforeach()
  endwhile()
  foreach(header IN LISTS singles)
    dolk_floor_link("${root}" "${view}" "${header}")
  endforeach()
  list(TRANSFORM read PREPEND "${root}/")
  set(${out} "${read}" PARENT_SCOPE)
endfunction()

# The start of a check run with cmake -P: ROOT (the source directory, made
# absolute; the script fails naming itself without one) and TABLE (the floor
# table, ROOT's own unless given), read.
macro(dolk_floors_check_start script)
  if(NOT DEFINED ROOT OR NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "${script}: give the source directory as -DROOT=<dir>")
  endif()
  get_filename_component(ROOT "${ROOT}" ABSOLUTE)
  if(NOT DEFINED TABLE)
    set(TABLE "${ROOT}/cmake/floors.txt")
  endif()
  dolk_floors_read("${ROOT}" "${TABLE}")
endmacro()
