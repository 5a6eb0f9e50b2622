# The API reference: HTML built by Doxygen from the public headers, with the README as its main
# page, in the target kespxml_docs (and docs when this is the top-level project). It is part of
# the default build when Doxygen is found, is rebuilt only when its inputs change, and is
# installed under the documentation folder. KESPXML_WARNINGS_AS_ERRORS makes any Doxygen
# warning, such as an undocumented member, fail the build.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
    message(STATUS "Doxygen not found: the API reference is not built")
    return()
endif()

set(KESPXML_DOCS_DIR "${PROJECT_BINARY_DIR}/docs")
file(GLOB KESPXML_PUBLIC_HEADERS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/*.h")
set(KESPXML_DOCS_INPUTS
    ${KESPXML_PUBLIC_HEADERS}
    "${KESPXML_GENERATED_INCLUDE_DIR}/KespXMLVersion.h"
    "${PROJECT_SOURCE_DIR}/README.md"
    "${PROJECT_SOURCE_DIR}/bench/RESULTS.md")
list(JOIN KESPXML_DOCS_INPUTS "\" \"" KESPXML_DOCS_INPUT)
if(KESPXML_WARNINGS_AS_ERRORS)
    set(KESPXML_DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
else()
    set(KESPXML_DOCS_WARN_AS_ERROR NO)
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in" "${KESPXML_DOCS_DIR}/Doxyfile" @ONLY)

add_custom_command(
    OUTPUT "${KESPXML_DOCS_DIR}/html/index.html"
    COMMAND "${CMAKE_COMMAND}" -E remove_directory "${KESPXML_DOCS_DIR}/html"
    COMMAND Doxygen::doxygen "${KESPXML_DOCS_DIR}/Doxyfile"
    DEPENDS ${KESPXML_DOCS_INPUTS} "${KESPXML_DOCS_DIR}/Doxyfile"
            "${PROJECT_SOURCE_DIR}/bench/results.svg"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Building the API reference in ${KESPXML_DOCS_DIR}/html"
    VERBATIM)
add_custom_target(kespxml_docs ALL DEPENDS "${KESPXML_DOCS_DIR}/html/index.html")
if(PROJECT_IS_TOP_LEVEL AND NOT TARGET docs)
    add_custom_target(docs DEPENDS kespxml_docs)
endif()

if(KESPXML_INSTALL)
    install(DIRECTORY "${KESPXML_DOCS_DIR}/html/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/html")
endif()
