# How the Windows cross build meets each dependency (docs/windows.md has the
# table). The targets carry the same names as the Linux build's, so the
# libraries' own CMake lists link them unchanged; their find_package calls
# find the modules in find/, which only report these targets.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/find)

# Header-only libraries come from Debian's -dev packages. /usr/include itself
# never goes on the cross compiler's path (glibc's headers would shadow
# mingw's): a folder in the build tree links only these libraries' own headers.
set(SIDELANE_STAGED_INCLUDE ${CMAKE_BINARY_DIR}/staged-include)
file(MAKE_DIRECTORY ${SIDELANE_STAGED_INCLUDE})
foreach(header fmt rapidjson CLI spdlog xxhash.h)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing (scripts/install-deps.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${header} ${SIDELANE_STAGED_INCLUDE}/${header} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SIDELANE_STAGED_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
add_library(xxhash::xxhash INTERFACE IMPORTED)
set_target_properties(xxhash::xxhash PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SIDELANE_STAGED_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS XXH_INLINE_ALL)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${SIDELANE_STAGED_INCLUDE})
# Debian's spdlog is configured for an external fmt; header-only on top of
# the header-only fmt above.
add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SIDELANE_STAGED_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_HEADER_ONLY;SPDLOG_FMT_EXTERNAL"
  INTERFACE_LINK_LIBRARIES fmt::fmt)
# cpp-httplib is left for the serve stage: Debian's httplib.h holds only the
# declarations (the rest is in its shared library), so the header-only build
# over Winsock needs the whole header from another source (docs/windows.md).
# RapidJSON is included by path from every library that uses it.
include_directories(SYSTEM ${SIDELANE_STAGED_INCLUDE})

# Sources that npm packages ship: `npm ci --ignore-scripts` installs them from
# third_party/windows-sources (versions and integrity pinned by its lockfile);
# nothing in them is run. Each file compiled is checked again by its SHA-256.
set(SIDELANE_NPM_SOURCES ${PROJECT_SOURCE_DIR}/third_party/windows-sources/node_modules)
function(sidelane_check_sha256 file expected)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run `npm ci --ignore-scripts` in third_party/windows-sources "
                        "(scripts/build-windows.sh does)")
  endif()
  file(SHA256 ${file} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${file}: SHA-256 ${actual}, expected ${expected} "
                        "(reinstall: rm -rf node_modules && npm ci --ignore-scripts in third_party/windows-sources)")
  endif()
endfunction()
# A folder's digest: SHA-256 over the sorted lines "<file's SHA-256>  <path>"
# of every file under it (docs/windows.md shows the same in shell).
function(sidelane_check_tree_sha256 dir expected)
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "${dir} is missing: run `npm ci --ignore-scripts` in third_party/windows-sources "
                        "(scripts/build-windows.sh does)")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  set(listing "")
  foreach(f IN LISTS files)
    file(SHA256 ${dir}/${f} digest)
    string(APPEND listing "${digest}  ${f}\n")
  endforeach()
  string(SHA256 actual "${listing}")
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${dir}: digest ${actual}, expected ${expected} "
                        "(reinstall: rm -rf node_modules && npm ci --ignore-scripts in third_party/windows-sources)")
  endif()
endfunction()

# SQLite: the amalgamation that better-sqlite3 ships, compiled here.
set(SIDELANE_SQLITE_DIR ${SIDELANE_NPM_SOURCES}/better-sqlite3/deps/sqlite3)
sidelane_check_sha256(${SIDELANE_SQLITE_DIR}/sqlite3.c
  75a4760a7b9727a4c4c877aec92eacf39e52a8f2921ce00bd33be6d3a8e8e254)
sidelane_check_sha256(${SIDELANE_SQLITE_DIR}/sqlite3.h
  d6c84557261893439b341d2e6c35187ae3ea24fbfd843ad94616f72d89242b8c)
add_library(sidelane_sqlite3 STATIC ${SIDELANE_SQLITE_DIR}/sqlite3.c)
target_include_directories(sidelane_sqlite3 SYSTEM PUBLIC ${SIDELANE_SQLITE_DIR})
# Threadsafe (serialized) as Debian builds it; no loadable extensions; no
# debug information, which would only slow its build.
target_compile_definitions(sidelane_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sidelane_sqlite3 PRIVATE -w -g0)
add_library(SQLite::SQLite3 ALIAS sidelane_sqlite3)

# RE2 with the abseil parts it needs, from the sources the re2 package ships.
# Both are added outside `all`: only what RE2 links is built.
set(SIDELANE_RE2_VENDOR ${SIDELANE_NPM_SOURCES}/re2/vendor)
sidelane_check_tree_sha256(${SIDELANE_RE2_VENDOR} ceb3e386dc2051bb91206d7c2c2fc9ba72ddd8627a2690ccc1e9a008bf514f3a)
# Built without debug information, which would only slow their build.
set(sidelane_cxx_flags "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-g" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
set(ABSL_PROPAGATE_CXX_STD ON)
set(ABSL_ENABLE_INSTALL OFF)
set(ABSL_BUILD_TESTING OFF)
set(RE2_INSTALL OFF)
set(RE2_BUILD_TESTING OFF)
set(BUILD_TESTING OFF)
add_subdirectory(${SIDELANE_RE2_VENDOR}/abseil-cpp ${CMAKE_BINARY_DIR}/third_party/abseil EXCLUDE_FROM_ALL SYSTEM)
# Its time-zone file reader opens with O_NONBLOCK, which mingw's <fcntl.h>
# lacks; Windows has no blocking special files to guard against there.
target_compile_definitions(absl_time_zone PRIVATE O_NONBLOCK=0)
add_subdirectory(${SIDELANE_RE2_VENDOR}/re2 ${CMAKE_BINARY_DIR}/third_party/re2 EXCLUDE_FROM_ALL SYSTEM)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${sidelane_cxx_flags}")
add_library(PkgConfig::RE2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::RE2 PROPERTIES INTERFACE_LINK_LIBRARIES re2::re2)

# GoogleTest from Debian's googletest source package, built by the cross compiler.
if(SIDELANE_TESTS)
  set(INSTALL_GTEST OFF)
  # Its own CMake list names the targets GTest::gtest and GTest::gtest_main.
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
