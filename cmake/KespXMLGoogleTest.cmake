# GoogleTest for the tests: the installed package where there is one for the target; otherwise
# (a cross build, or a system without the package) GoogleTest built from its sources, which
# Debian's googletest package installs under /usr/src/googletest.
find_package(GTest QUIET)
if(NOT TARGET GTest::gtest_main)
    set(KESPXML_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
        "GoogleTest sources, built for the tests when no GTest package is found")
    if(NOT EXISTS "${KESPXML_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt")
        message(FATAL_ERROR "GoogleTest: no package found and no sources in "
            "KESPXML_GTEST_SOURCE_DIR (${KESPXML_GTEST_SOURCE_DIR})")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${KESPXML_GTEST_SOURCE_DIR}/googletest"
        "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()
