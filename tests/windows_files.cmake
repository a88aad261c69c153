# The Windows files as shipped: Sikou.dll exports exactly the three functions,
# by their C names, and no file needs a MinGW DLL (the C++ runtime, libgcc
# and winpthreads are linked in).
# The files the zip adds (SOURCE_DIR: the repository): the MIT licence, and
# README.txt naming the folder the zip unpacks to (scripts/package fills in
# @VERSION@), the licence and the settings.
# With NET (the net built in as the default), the DLL and the USI engine
# (USI_PROGRAM) each carry it: one file each, no net file beside them.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<Sikou.dll> "-DPROGRAMS=<exe>;<exe>"
#         -DSOURCE_DIR=<repo>
#         [-DNET=<net file> -DUSI_PROGRAM=<exe>] -P windows_files.cmake
cmake_policy(SET CMP0007 NEW)

function(objdump_of file result)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed (${status})")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

objdump_of("${LIBRARY}" library_text)
# The name table's lines read "[   0] sikou"; the brackets stay out of CMake lists.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${library_text}")
string(FIND "${table}" "\n" first_line_end)
math(EXPR names_start "${first_line_end} + 1")
string(SUBSTRING "${table}" ${names_start} -1 table)
string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] ([^\n]*)\n" "\\1;" names "${table}")
list(REMOVE_ITEM names "")
list(SORT names)
if(NOT names STREQUAL "sikou;sikou_end;sikou_ini")
  message(FATAL_ERROR "${LIBRARY} exports '${names}', not exactly sikou_ini, sikou and sikou_end")
endif()

foreach(file "${LIBRARY}" ${PROGRAMS})
  objdump_of("${file}" text)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${text}")
  list(TRANSFORM imports REPLACE "^DLL Name: " "")
  foreach(import ${imports})
    string(TOLOWER "${import}" lower)
    if(lower MATCHES "^(libstdc|libgcc|libwinpthread|libssp|libgomp)")
      message(FATAL_ERROR "${file} needs the MinGW DLL ${import}")
    endif()
  endforeach()
  message(STATUS "${file}: imports ${imports}")
endforeach()
message(STATUS "${LIBRARY} exports ${names}")

if(NET)
  file(SIZE "${NET}" net_size)
  foreach(file "${LIBRARY}" "${USI_PROGRAM}")
    file(SIZE "${file}" size)
    if(size LESS net_size)
      message(FATAL_ERROR "${file} has ${size} bytes, fewer than the net built in (${NET}, ${net_size})")
    endif()
  endforeach()
  message(STATUS "the net built in (${net_size} bytes) is in ${LIBRARY} and ${USI_PROGRAM}")
endif()

file(READ "${SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "^MIT License\n" OR NOT licence MATCHES "Copyright \\(c\\) [0-9]+ the Tavikorun authors")
  message(FATAL_ERROR "${SOURCE_DIR}/LICENSE is not the MIT licence of the Tavikorun authors")
endif()
file(READ "${SOURCE_DIR}/doc/README-Windows.txt" readme)
foreach(needed "tavikorun-@VERSION@-windows-x86_64" "LICENSE.txt" "TAVIKORUN_RECORD" "TAVIKORUN_MOVETIME"
               "Double-click")
  string(FIND "${readme}" "${needed}" at)
  if(at LESS 0)
    message(FATAL_ERROR "doc/README-Windows.txt (the zip's README.txt) does not name ${needed}")
  endif()
endforeach()
message(STATUS "LICENSE is the MIT licence; README.txt names the zip's folder and the licence")
