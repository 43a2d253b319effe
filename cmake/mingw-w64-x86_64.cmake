# Cross build for x86-64 Windows 10 and later with Debian's mingw-w64 (the
# posix thread model, so std::thread, std::mutex and pthread_* work through
# winpthreads). The runtime libraries are linked statically: the .exe files
# need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SIDELANE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SIDELANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SIDELANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${SIDELANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${SIDELANE_MINGW_PREFIX}-windres)
set(CMAKE_AR ${SIDELANE_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${SIDELANE_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Only the cross compiler's own sysroot is searched for headers and
# libraries; the host's /usr/include (glibc) must never shadow mingw's.
set(CMAKE_FIND_ROOT_PATH /usr/${SIDELANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level; Unicode (W) entry points by default.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs and build-time tools of the tree run under Wine (Debian's
# wine64 package puts its loader in /usr/lib/wine; the wine package adds
# the wrapper on PATH).
find_program(SIDELANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
