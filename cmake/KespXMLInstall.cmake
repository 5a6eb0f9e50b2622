# Installs the library (shared or static, whichever was built), its headers, a CMake package
# (KespXML::KespXMLParser) and a pkg-config file, and exports the same targets for use from the
# build tree. Included only when KESPXML_INSTALL is on.
include(CMakePackageConfigHelpers)

set(KESPXML_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/KespXMLParser")

install(TARGETS KespXMLParser
    EXPORT KespXMLParserTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    FILES_MATCHING PATTERN "*.h")
install(FILES "${KESPXML_GENERATED_INCLUDE_DIR}/KespXMLVersion.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT KespXMLParserTargets
    NAMESPACE KespXML::
    DESTINATION "${KESPXML_CMAKE_DIR}")

configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/KespXMLParserConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/KespXMLParserConfig.cmake"
    INSTALL_DESTINATION "${KESPXML_CMAKE_DIR}")
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/KespXMLParserConfigVersion.cmake"
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/KespXMLParserConfig.cmake"
    "${PROJECT_BINARY_DIR}/KespXMLParserConfigVersion.cmake"
    DESTINATION "${KESPXML_CMAKE_DIR}")

# The pkg-config file finds its prefix from where it lies, so an installed tree can be moved
# (or installed with --prefix) and still be found.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(KESPXML_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(KESPXML_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
    file(RELATIVE_PATH KESPXML_PC_UP "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
    set(KESPXML_PC_PREFIX "\${pcfiledir}/${KESPXML_PC_UP}")
    set(KESPXML_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(KESPXML_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(KESPXML_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A static library's users need KESPXML_STATIC, as the CMake target gives it to them.
if(KESPXML_SHARED)
    set(KESPXML_PC_CFLAGS "")
else()
    set(KESPXML_PC_CFLAGS " -DKESPXML_STATIC")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/kespxmlparser.pc.in"
    "${PROJECT_BINARY_DIR}/kespxmlparser.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kespxmlparser.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

export(EXPORT KespXMLParserTargets
    NAMESPACE KespXML::
    FILE "${PROJECT_BINARY_DIR}/KespXMLParserTargets.cmake")
