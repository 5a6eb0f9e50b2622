# Checks a Windows build of the library: its export table holds the classes and the
# marker function, under its plain name, and nothing else; and it needs no DLL beside it but
# the system's (the C and C++ runtimes are linked in).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DMODULE=KespXMLParser.dll -P KespXMLCheckDll.cmake
cmake_minimum_required(VERSION 3.21...3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
    RESULT_VARIABLE code OUTPUT_VARIABLE headers ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed:\n${errors}")
endif()

# The exported names: the name pointer table, one "[ordinal] name" line each, up to a blank line.
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${MODULE} has no export table")
endif()
string(SUBSTRING "${headers}" ${start} -1 table)
string(FIND "${table}" "\n" first)
math(EXPR first "${first} + 1")
string(SUBSTRING "${table}" ${first} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
# Brackets would keep a CMake list from splitting: only the names are kept.
string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] " "" table "${table}")
string(REPLACE "\n" ";" lines "${table}")

# Members of the classes (their names in the Itanium C++ ABI), their vtables and typeinfo.
set(classes "(11KespXMLNode|16KespXMLAttribute|13KespXMLSearch|11KespXMLPath|12KespXMLCheck)")
set(api "^(_ZN${classes}.+|_ZT[VIS]${classes}|ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser)$")
# GCC for Windows exports the typeinfo of every polymorphic class defined in a source file that
# also defines an exported class's members; the library's own such classes (nodes and attributes
# of a read document) are the only thing beyond the API that may show, and only their typeinfo.
set(tolerated "^_ZTIN7kespxml6detail[0-9]+[A-Za-z]+E$")

set(names "")
set(problems "")
foreach(name IN LISTS lines)
    list(APPEND names "${name}")
    if(NOT name MATCHES "${api}" AND NOT name MATCHES "${tolerated}")
        string(APPEND problems "exported beyond the API: ${name}\n")
    endif()
endforeach()
foreach(needed ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser _ZTV11KespXMLNode _ZTV16KespXMLAttribute
        _ZTV13KespXMLSearch _ZN11KespXMLNode14CreateFromFileEPKc)
    if(NOT needed IN_LIST names)
        string(APPEND problems "not exported: ${needed}\n")
    endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
    string(SUBSTRING "${import}" 10 -1 dll)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
        string(APPEND problems "needs a DLL beyond the system's: ${dll}\n")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "${MODULE}:\n${problems}")
endif()
list(LENGTH names count)
message(STATUS "${MODULE}: ${count} exports, all of the API; imports only from the system")
