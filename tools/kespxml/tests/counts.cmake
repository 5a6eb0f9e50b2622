# find --count against a table of paths (see paths.counts); with XMLLINT, the table against
# xmllint's count(), and, for each real document in CORPUS without a DOCTYPE, kespxml against
# xmllint on paths that hold whatever namespaces a document declares.
#   -DPROGRAM=kespxml -DTABLE=file -DDIR=folder of the table's files [-DXMLLINT=xmllint]
#   [-DEMULATOR=runner of a cross-built program]
#   [-DCORPUS=folder]
cmake_policy(VERSION 3.21)
if(DEFINED XMLLINT AND NOT XMLLINT)
    message("SKIPPED: xmllint is not installed")
    return()
endif()

set(problems "")
# The count that whose (ours or theirs) gives for path in document.
function(count_of whose document path out)
    if(whose STREQUAL "theirs")
        execute_process(COMMAND "${XMLLINT}" --xpath "count(${path})" "${document}"
            WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE result ERROR_VARIABLE ignored)
    else()
        execute_process(COMMAND ${EMULATOR} "${PROGRAM}" find "${document}" "${path}" --count
            WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE result ERROR_VARIABLE ignored)
        # Under a loaded emulator a start now and then prints nothing at all; one more try
        # tells that from a count the program gave.
        if(EMULATOR AND result STREQUAL "")
            execute_process(COMMAND ${EMULATOR} "${PROGRAM}" find "${document}" "${path}" --count
                WORKING_DIRECTORY "${DIR}" OUTPUT_VARIABLE result ERROR_VARIABLE ignored)
        endif()
    endif()
    string(STRIP "${result}" result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Rows are split with a regular expression, since a path's brackets would upset a list.
file(STRINGS "${TABLE}" rows ENCODING UTF-8 REGEX "^[^#]")
set(checked 0)
foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([^|]+)[|]([0-9]+)[|]([^|]+)([|](.+))?$")
        string(APPEND problems "a row that is not FILE|COUNT|PATH[|XPATH]: ${row}\n")
        continue()
    endif()
    set(document "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    set(xpath "${CMAKE_MATCH_5}")
    if(DEFINED XMLLINT)
        if(xpath STREQUAL "")
            set(xpath "${path}")
        endif()
        count_of(theirs "${document}" "${xpath}" got)
    else()
        count_of(ours "${document}" "${path}" got)
    endif()
    if(NOT got STREQUAL expected)
        string(APPEND problems "${document} ${path}: ${got}, expected ${expected}\n")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()

if(DEFINED XMLLINT)
    if(NOT IS_DIRECTORY "${CORPUS}")
        message("no real documents at ${CORPUS}: only the table is compared with xmllint")
    else()
        file(GLOB_RECURSE documents "${CORPUS}/*")
        list(FILTER documents EXCLUDE REGEX "(README.md|SOURCES.tsv)$")
        foreach(document IN LISTS documents)
            file(STRINGS "${document}" doctype LIMIT_COUNT 1 REGEX "<!DOCTYPE")
            if(doctype)
                continue()
            endif()
            foreach(path IN ITEMS "//*" "//*[@name]" "//*[2]" "//*/@id")
                count_of(ours "${document}" "${path}" ours)
                count_of(theirs "${document}" "${path}" theirs)
                if(NOT ours STREQUAL theirs)
                    string(APPEND problems "${document} ${path}: ${ours}, xmllint ${theirs}\n")
                endif()
                math(EXPR checked "${checked} + 1")
            endforeach()
        endforeach()
    endif()
endif()

if(problems)
    message(FATAL_ERROR "${problems}")
endif()
message("${checked} counts agree")
