# Runs `tavikorun-usi bench` at its default depth and compares the node count
# with the one checked in beside this script. The count is the search's
# signature: it changes exactly when the search does, so a change to the search
# must carry its new count in the same commit.
#   cmake -DPROGRAM=<tavikorun-usi> -DSIGNATURE_FILE=<bench_signature.txt> [-DEMULATOR=wine]
#         [-DBENCH_ARGS=<args after bench>] -P bench_signature.cmake

file(READ "${SIGNATURE_FILE}" expected)
string(STRIP "${expected}" expected)
if(NOT expected MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${SIGNATURE_FILE} should hold only the bench's node count, not '${expected}'")
endif()

separate_arguments(bench_args UNIX_COMMAND "${BENCH_ARGS}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" bench ${bench_args}
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavikorun-usi bench failed (${status}):\n${output}${errors}")
endif()
if(NOT output MATCHES "Nodes searched : ([0-9]+)")
  message(FATAL_ERROR "tavikorun-usi bench printed no 'Nodes searched : N' line:\n${output}${errors}")
endif()
set(actual "${CMAKE_MATCH_1}")

if(NOT actual STREQUAL expected)
  message(NOTICE "${output}")
  message(FATAL_ERROR
    "The bench signature changed: expected ${expected} nodes, tavikorun-usi bench ${BENCH_ARGS} searched ${actual}.\n"
    "If the search was meant to change, write ${actual} into ${SIGNATURE_FILE} in the same commit as the "
    "change and quote the new count in its message; if not, the change has altered the search.")
endif()
message(STATUS "bench signature ${actual} nodes, as checked in")
