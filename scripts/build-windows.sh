#!/usr/bin/env bash
# Cross-builds the back end for x86-64 Windows with mingw-w64 into
# build-windows/ and runs its tests under Wine (docs/windows.md).
#   scripts/build-windows.sh            build, then run the tests
#   scripts/build-windows.sh --no-tests build only
# The ctest output goes to build-windows/ctest.log. Where Wine cannot start
# (the build runs a table generator under it too), one line says that the
# Windows build and tests were skipped and why (also written to
# build-windows/skipped.txt), and the script ends with status 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SIDELANE_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${SIDELANE_WINDOWS_JOBS:-2}
run_tests=1
[ "${1:-}" = --no-tests ] && run_tests=0

mkdir -p "$build"
rm -f "$build/ctest.log" "$build/skipped.txt"
skip() {
  echo "Windows build and tests skipped: $*" | tee "$build/skipped.txt"
  exit 0
}

command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "x86_64-w64-mingw32-g++-posix is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

# SQLite and RE2 with abseil come as sources inside npm packages; the
# lockfile pins their versions and integrity, and no package script runs.
sources=$root/third_party/windows-sources
if ! cmp -s "$sources/package-lock.json" "$sources/node_modules/.package-lock.json.installed" 2>/dev/null; then
  (cd "$sources" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$sources/package-lock.json" "$sources/node_modules/.package-lock.json.installed"
fi

# Wine runs the build's table generator and the tests in a prefix of its
# own inside the build folder, without a display; the Mono and Gecko add-ons
# are turned off so that creating the prefix never tries to fetch them.
# SIDELANE_WINE names another Wine loader.
wine=${SIDELANE_WINE:-$(command -v wine64 || true)}
[ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; } || true
[ -n "$wine" ] && [ -x "$wine" ] || skip "wine64 is not installed (scripts/install-deps.sh installs it)"
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
# One wineserver for the whole run: each program then starts in a fraction
# of a second instead of seconds. Ended when the script ends. The server
# needs the prefix's folder; the first program fills it in.
mkdir -p "$WINEPREFIX"
if ! "$wineserver" -p 2>/dev/null; then skip "the wineserver does not start ($wineserver)"; fi
trap '"$wineserver" -k 2>/dev/null || true' EXIT
if ! timeout 300 "$wine" cmd /c exit >/dev/null 2>&1; then
  skip "Wine cannot start a program ($wine, prefix $WINEPREFIX)"
fi

# What the build leaves out and which tests it skips, each with its reason.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIDELANE_BENCH=OFF -DSIDELANE_WINE="$wine" >"$build/configure.log" ||
  { cat "$build/configure.log"; exit 1; }
grep '^-- Windows ' "$build/configure.log" || true
ninja -C "$build" -j "$jobs"
[ "$run_tests" = 1 ] || exit 0

cd "$build"
status=0
ctest --output-on-failure -j2 --timeout 600 -L '^windows$' 2>&1 | tee "$build/ctest.log" || status=1
exit $status
