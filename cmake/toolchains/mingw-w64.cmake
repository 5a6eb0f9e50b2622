# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix). The
# programs it builds run under Wine (Debian: wine, wine64) through wine-run, so ctest runs each
# test case there as it does natively. Use it through the windows preset, or with
#   cmake -S . -B build/windows --toolchain cmake/toolchains/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESPXML_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: GCC 12's std::thread and std::mutex need it.
find_program(CMAKE_CXX_COMPILER NAMES ${KESPXML_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KESPXML_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KESPXML_MINGW_TRIPLET}-windres)

# Headers, libraries and packages come from the target's tree beside the compiler, and from
# each folder of CMAKE_PREFIX_PATH (an unzipped Windows package of this library, say) and of
# a CMAKE_FIND_ROOT_PATH given on the command line, each a root of its own; programs come
# from the host.
get_filename_component(KESPXML_MINGW_BIN "${CMAKE_CXX_COMPILER}" DIRECTORY)
get_filename_component(KESPXML_MINGW_ROOT "${KESPXML_MINGW_BIN}/../${KESPXML_MINGW_TRIPLET}"
    ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH "${KESPXML_MINGW_ROOT}" ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread go into each module, so the DLL and the programs need no
# DLL beside them but the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
