# Binary packages of what the install rules install: a Debian package on Linux and a zip on
# Windows (the windows preset's cross build included). Made by cpack from a configured build:
#   cpack --config build/release/CPackConfig.cmake -G DEB     (or: cpack --preset deb)
#   cpack --config build/windows/CPackConfig.cmake -G ZIP     (or: cpack --preset windows)
# Included only at top level with KESPXML_INSTALL on, so a host that adds the library keeps
# its own packages.
set(CPACK_PACKAGE_NAME "KespXMLParser")
set(CPACK_PACKAGE_VENDOR "KespXMLParser")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "KespXMLParser")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VERBATIM_VARIABLES ON)
# One package holds every install component: the library, its namelink, headers and packages.
set(CPACK_MONOLITHIC_INSTALL ON)
# The programs and the library are packaged without their symbol tables.
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # KespXMLParser-<version>-win64.zip, one folder inside: bin/ (the DLL and kespxml.exe,
    # which need no MinGW DLLs: the runtime is linked into each), lib/ (the import library,
    # the CMake package), include/.
    set(CPACK_GENERATOR ZIP)
else()
    # kespxmlparser_<version>_<arch>.deb, installed under /usr.
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME "kespxmlparser")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KespXMLParser developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The .deb's long description, under the summary; one line of it per line here.
set(CPACK_PACKAGE_DESCRIPTION "\
The shared library libKespXMLParser.so.${PROJECT_VERSION_MAJOR} and its C++ headers, a CMake\n\
package (find_package(KespXMLParser)), a pkg-config file (kespxmlparser),\n\
and the kespxml command with its manual page.")
# Dependencies come from the ELF files themselves (dpkg-shlibdeps, in dpkg-dev, and file);
# the shlibs entry lets other packages depend on this one the same way, and ldconfig runs on
# install and removal.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Source packages (cpack --config CPackSourceConfig.cmake) hold the tracked tree, not builds.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build/" "/out/" "/\\.cache/")

include(CPack)
