# Runs PROGRAM (through EMULATOR, when cross-compiling) and fails unless it exits with 0 and
# prints exactly the text of the file EXPECTED. Line ends are compared as newlines, so a
# program whose console writes CR LF passes too.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}"
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} exited with ${status}\n${errors}")
endif()
if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM} printed\n${printed}\ninstead of\n${expected}")
endif()
