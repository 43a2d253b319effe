# The Windows cross build, first stage: the engines that build and run on
# Windows, with their unit tests run under Wine (scripts/build-windows.sh).
# The file, folder, mapping and serve layers come in later stages.
enable_language(C)  # SQLite

# Programs of the build (the table generator, the tests) run under Wine in
# the build folder's own prefix, without a display; the Mono and Gecko
# add-ons are off so that creating the prefix never tries to fetch them.
if(NOT SIDELANE_WINE)
  message(FATAL_ERROR "Wine is needed to run the build's table generator and tests (install wine64)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env -u DISPLAY WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${SIDELANE_WINE})
include(${CMAKE_CURRENT_LIST_DIR}/dependencies.cmake)
find_package(Threads REQUIRED)

# Folders of src/ built for Windows, in link order.
set(SIDELANE_WINDOWS_LIBRARIES json tasks runtime encoding store)
# What is left out, one reason each (nothing is left out silently).
set(SIDELANE_WINDOWS_LEFT_OUT
  "files, text, config: POSIX file calls and memory mapping, ported with the file layer in the next stage"
  "diff, merge: they build on text"
  "bigfile, dir: memory mapping, liburing and POSIX folder walks, ported with the file and mapping layers"
  "platform, commands, host: application folders, open_path and serve come with the entry points' stage"
)
foreach(folder IN LISTS SIDELANE_WINDOWS_LIBRARIES)
  add_subdirectory(${PROJECT_SOURCE_DIR}/src/${folder} ${CMAKE_BINARY_DIR}/src/${folder})
endforeach()
foreach(reason IN LISTS SIDELANE_WINDOWS_LEFT_OUT)
  message(STATUS "Windows build leaves out ${reason}")
endforeach()

if(SIDELANE_TESTS)
  enable_testing()
  include(GoogleTest)
  set(SIDELANE_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)
  # Tests that cannot pass on Windows, as "<test program> <test>: <reason>".
  set(SIDELANE_WINDOWS_SKIPPED_TESTS
    "encoding_tests DebugLine.WritesOneLinePerDecode: one case sets the switch to an empty value, which Windows' C runtime cannot hold (setting a variable to \"\" removes it)"
  )
  foreach(entry IN LISTS SIDELANE_WINDOWS_SKIPPED_TESTS)
    message(STATUS "Windows tests skip ${entry}")
    string(REGEX MATCH "^([^ ]+) ([^:]+):" _ "${entry}")
    list(APPEND SIDELANE_WINDOWS_SKIP_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  # Tests are listed when ctest runs (under Wine), not at build time.
  function(sidelane_add_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE SIDELANE_TEST_DATA_DIR="${SIDELANE_TEST_DATA_DIR}")
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/windows_posix.h)
    set(filter "")
    if(DEFINED SIDELANE_WINDOWS_SKIP_${name})
      list(JOIN SIDELANE_WINDOWS_SKIP_${name} ":" skipped)
      set(filter TEST_FILTER "-${skipped}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${filter}
                         PROPERTIES LABELS windows)
  endfunction()
  # Folders of tests/ run on Windows; the tasks tests build folder trees and
  # large files through dir and bigfile, which are left out above.
  foreach(folder encoding runtime store)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/${folder} ${CMAKE_BINARY_DIR}/tests/${folder})
  endforeach()
  # RE2 (with abseil) and SQLite as cross-built here, through their own APIs.
  sidelane_add_test(windows_dependency_tests ${CMAKE_CURRENT_LIST_DIR}/dependency_test.cpp)
  target_link_libraries(windows_dependency_tests PRIVATE PkgConfig::RE2 SQLite::SQLite3)
endif()
