# Runs kespxml as a user would and checks what it did.
#   -DPROGRAM=path -DARGS="a|b"      the program and its arguments, separated by "|"
#   -DDIR=folder                     the folder it runs in (names in messages are relative)
#   -DINPUT=file                     its standard input
#   -DSTDOUT_TO=file                 where its standard output goes, unread
#   -DEXIT=n                         the exit status expected (0 by default)
#   -DSTDOUT=file                    what standard output must hold exactly
#   -DSTDOUT_HAS=regex               a match standard output must hold
#   -DSTDERR_IS=text                 what standard error must hold (with a line end after it)
#   -DSTDERR_HAS=regex               a match standard error must hold; without STDERR_IS or
#                                    STDERR_HAS, standard error must be empty
#   -DCOPY=file -DTO=file            a copy made before the run, for -i: the copy must have
#                                    no temporary file beside it afterwards
#   -DOUTPUT=file -DOUTPUT_IS=file   a file it writes (or the copy it edits) and its content
#   -DOUTPUT_BYTES=1                 OUTPUT compared byte for byte, zero bytes included
#   -DNO_OUTPUT=file                 a file it must not write
#   -DEMULATOR=runner                what runs a cross-built program (Wine); execute_process
#                                    and file(READ) take CR LF as a line end, so the text-mode
#                                    output of a Windows build compares equal to the LF files
cmake_policy(VERSION 3.21)
if(NOT DEFINED EXIT)
    set(EXIT 0)
endif()
foreach(file IN ITEMS OUTPUT NO_OUTPUT TO)
    if(DEFINED ${file})
        file(REMOVE "${${file}}")
    endif()
endforeach()
if(DEFINED COPY)
    file(COPY_FILE "${COPY}" "${TO}")
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
set(options "")
if(DEFINED INPUT)
    list(APPEND options INPUT_FILE "${INPUT}")
endif()
if(DEFINED DIR)
    list(APPEND options WORKING_DIRECTORY "${DIR}")
endif()
if(DEFINED STDOUT_TO)
    list(APPEND options OUTPUT_FILE "${STDOUT_TO}")
endif()
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGS} ${options}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems "")
if(NOT code STREQUAL EXIT)
    string(APPEND problems "exit status ${code}, expected ${EXIT}\n")
endif()
if(DEFINED STDOUT)
    file(READ "${STDOUT}" expected)
    if(NOT out STREQUAL expected)
        string(APPEND problems "standard output differs from ${STDOUT}\n")
    endif()
endif()
if(DEFINED STDOUT_HAS AND NOT out MATCHES "${STDOUT_HAS}")
    string(APPEND problems "standard output lacks /${STDOUT_HAS}/\n")
endif()
if(DEFINED STDERR_IS AND NOT err STREQUAL "${STDERR_IS}\n")
    string(APPEND problems "standard error is not: ${STDERR_IS}\n")
endif()
if(DEFINED STDERR_HAS AND NOT err MATCHES "${STDERR_HAS}")
    string(APPEND problems "standard error lacks /${STDERR_HAS}/\n")
endif()
if(NOT DEFINED STDERR_HAS AND NOT DEFINED STDERR_IS AND NOT err STREQUAL "")
    string(APPEND problems "unexpected standard error\n")
endif()
if(DEFINED OUTPUT)
    if(NOT EXISTS "${OUTPUT}")
        string(APPEND problems "${OUTPUT} was not written\n")
    else()
        set(form "")
        if(OUTPUT_BYTES)
            set(form HEX)
        endif()
        file(READ "${OUTPUT}" written ${form})
        file(READ "${OUTPUT_IS}" expected ${form})
        if(NOT written STREQUAL expected)
            string(APPEND problems "${OUTPUT} differs from ${OUTPUT_IS}\n")
        endif()
    endif()
endif()
if(DEFINED NO_OUTPUT AND EXISTS "${NO_OUTPUT}")
    string(APPEND problems "${NO_OUTPUT} was written\n")
endif()
if(DEFINED TO)
    file(GLOB leftovers "${TO}.kespxml-*")
    if(leftovers)
        string(APPEND problems "temporary files left behind: ${leftovers}\n")
    endif()
endif()

if(problems)
    message(FATAL_ERROR "kespxml ${ARGS}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
