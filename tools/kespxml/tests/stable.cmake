# Formatting the output of format again gives the same bytes: for every real document in
# CORPUS when it is there, and for documents generated here from a fixed seed, with texts of
# every shape of blank, mixed content, leaves with several attributes, instructions, CDATA,
# references, comments and nesting deeper than the writer's twenty levels of indentation.
# Both runs read leniently: what is compared is the layout, of any document.
#   -DPROGRAM=kespxml -DCORPUS=folder -DSCRATCH=folder [-DEMULATOR=runner]
cmake_policy(VERSION 3.21)
file(MAKE_DIRECTORY "${SCRATCH}")

# Pieces of documents; a list holds no ';', so each reference ends in '%' until written.
set(texts "" " " "\n  " "\r\n\t" "word" " two words " "\ttab\t" "&lt%ref&gt% &#233%"
    "<![CDATA[ <x> ]]>" "<!-- note -->" "a\r\nb" " <?pi a=\"1\"?> " "x&amp%y")
set(names a b item p x:y long-name.with.dots)
set(values "1" "two words" "a &amp% b" "x > y" "'quoted'" "")
string(RANDOM LENGTH 1 ALPHABET 0 RANDOM_SEED 20251223 ignored)

# A number from 0 to limit - 1.
function(pick limit out)
    string(RANDOM LENGTH 3 ALPHABET 0123456789 digits)
    math(EXPR number "(1${digits} - 1000) % ${limit}")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

function(pick_from list out)
    list(LENGTH ${list} length)
    pick(${length} index)
    list(GET ${list} ${index} item)
    set(${out} "${item}" PARENT_SCOPE)
endfunction()

function(attributes out)
    pick(4 count)
    set(text "")
    foreach(i RANGE 1 ${count})
        if(i GREATER count OR count EQUAL 0)
            break()
        endif()
        pick_from(values value)
        string(APPEND text " a${i}=\"${value}\"")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An element with its content; deep is how many levels it may still open.
function(element deep out)
    pick_from(names name)
    attributes(attributes)
    pick(5 shape)
    if(deep EQUAL 0 OR shape EQUAL 0)
        set(${out} "<${name}${attributes}/>" PARENT_SCOPE)
        return()
    endif()
    set(text "<${name}${attributes}>")
    pick(4 children)
    pick_from(texts piece)
    string(APPEND text "${piece}")
    math(EXPR below "${deep} - 1")
    foreach(i RANGE 1 ${children})
        if(children EQUAL 0)
            break()
        endif()
        element(${below} child)
        pick_from(texts piece)
        string(APPEND text "${child}${piece}")
    endforeach()
    set(${out} "${text}</${name}>" PARENT_SCOPE)
endfunction()

# A chain of single children, each with a text, deeper than twenty levels.
function(chain depth out)
    set(open "")
    set(close "")
    foreach(i RANGE 1 ${depth})
        string(APPEND open "<level n=\"${i}\" m=\"x\">\n  text ${i} ")
        string(PREPEND close " tail ${i}</level>\n")
    endforeach()
    set(${out} "${open}${close}" PARENT_SCOPE)
endfunction()

set(documents "")
foreach(i RANGE 1 24)
    element(5 body)
    pick(3 form)
    if(form EQUAL 0)
        set(body "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated -->\n${body}\n")
    elseif(form EQUAL 1)
        set(body "\n  ${body}  \n")
    endif()
    string(REPLACE "%" ";" body "${body}")
    file(WRITE "${SCRATCH}/generated-${i}.xml" "${body}")
    list(APPEND documents "${SCRATCH}/generated-${i}.xml")
endforeach()
chain(30 deep)
file(WRITE "${SCRATCH}/generated-deep.xml" "<?xml version=\"1.0\"?>\n${deep}")
list(APPEND documents "${SCRATCH}/generated-deep.xml")

if(IS_DIRECTORY "${CORPUS}")
    file(GLOB_RECURSE real "${CORPUS}/*")
    list(FILTER real EXCLUDE REGEX "(README.md|SOURCES.tsv)$")
    list(APPEND documents ${real})
else()
    message("no real documents at ${CORPUS}: only generated documents are formatted")
endif()

# Formats input into output; status is the exit status, said the program's messages. Under a
# loaded emulator a start now and then fails before the program runs; one more try tells that
# from a status the program gave.
function(format_into input output status said)
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" format --lenient "${input}" -o "${output}"
        RESULT_VARIABLE result ERROR_VARIABLE messages)
    if(EMULATOR AND NOT result EQUAL 0)
        execute_process(COMMAND ${EMULATOR} "${PROGRAM}" format --lenient "${input}" -o "${output}"
            RESULT_VARIABLE result ERROR_VARIABLE messages)
    endif()
    set(${status} "${result}" PARENT_SCOPE)
    set(${said} "${messages}" PARENT_SCOPE)
endfunction()

set(problems "")
list(LENGTH documents count)
foreach(document IN LISTS documents)
    format_into("${document}" "${SCRATCH}/once.xml" first firstSaid)
    format_into("${SCRATCH}/once.xml" "${SCRATCH}/twice.xml" second secondSaid)
    if(NOT first EQUAL 0 OR NOT second EQUAL 0)
        string(APPEND problems
            "${document}: exit status ${first}, then ${second}\n${firstSaid}${secondSaid}")
        continue()
    endif()
    file(SHA256 "${SCRATCH}/once.xml" once)
    file(SHA256 "${SCRATCH}/twice.xml" twice)
    if(NOT once STREQUAL twice)
        string(APPEND problems "${document}: formatting again changes the bytes\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
message("${count} documents format to the same bytes twice")
