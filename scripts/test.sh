#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -eq 0 ]; then "$root/scripts/install-deps.sh"; else sudo "$root/scripts/install-deps.sh"; fi
"$root/scripts/build.sh"
build=${SIDELANE_BUILD_DIR:-$root/build}
cd "$build"

# Every suite runs even when an earlier one failed; the closing line adds
# them up and the exit status says whether all passed. The desktop program's
# suites (tests/desktop) start their own X server with xvfb-run.
status=0
ctest --output-on-failure -j2 --timeout 600 2>&1 | tee "$build/ctest.log" || status=1

# The interface: Vitest for its logic and the wire contract (which asks the
# built program for replies), then the browser tests against a real
# `sidelane serve` in Debian's Chromium (screenshots in $build/e2e-output).
"$root/ui/scripts/ensure-deps.sh"
rm -f "$build/vitest-unit.json" "$build/vitest-e2e.json"
(cd "$root/ui" && SIDELANE_BINARY="$build/src/sidelane" npx --no-install vitest run --reporter=default --reporter=json \
  --outputFile="$build/vitest-unit.json") || status=1
(cd "$root/ui" && SIDELANE_BINARY="$build/src/sidelane" SIDELANE_E2E_OUT="$build/e2e-output" \
  npx --no-install vitest run --config ../e2e/vitest.config.mts --reporter=default --reporter=json \
  --outputFile="$build/vitest-e2e.json") || status=1

# The back end cross-built for Windows and its tests under Wine
# (docs/windows.md); where Wine cannot start, one line says they were skipped.
windows=${SIDELANE_WINDOWS_BUILD_DIR:-$root/build-windows}
windows_started=$SECONDS
SIDELANE_WINDOWS_BUILD_DIR="$windows" "$root/scripts/build-windows.sh" || status=1
echo "Windows cross build and tests under Wine: $((SECONDS - windows_started)) s"

# The C++ unit and command tests once more (label "unit", target
# unit_tests), built by clang with AddressSanitizer and UndefinedBehavior-
# Sanitizer in a second folder that embeds the first one's interface and
# desktop module; then each fuzz target of the same build briefly over its
# corpus. Left to the first run: the desktop suites (an X server and WebKit),
# the packaging, and the few cases that spend minutes on sheer size or on
# killing processes, whose code the smaller cases here run too.
sanitize=${SIDELANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}
sanitize_skip='^(SaveSafety\.AKilledSaveLeavesTheOldOrTheNewContentWhole|CallDiffDirs\.MoreThanTheEntryLimit|MergeLines\.MillionLineInputs)$'
rm -f "$sanitize/ctest.log" "$sanitize/fuzz-results.txt"
sanitize_started=$SECONDS
if cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
     -DCMAKE_CXX_COMPILER="$("$root/scripts/clang-cxx.sh")" -DSIDELANE_FUZZ=ON -DSIDELANE_BENCH=OFF \
     -DSIDELANE_UI_PREBUILT="$build/src/host/ui-dist" \
     -DSIDELANE_DESKTOP_MODULE_PREBUILT="$build/src/host/desktop/sidelane-desktop.stripped.so" >/dev/null &&
   ninja -C "$sanitize" unit_tests fuzzers; then
  (cd "$sanitize" &&
    ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions="$root/scripts/ubsan.supp" \
    ctest --output-on-failure -j2 --timeout 900 -L '^unit$' -E "$sanitize_skip" 2>&1 | tee "$sanitize/ctest.log") ||
    status=1
  SIDELANE_FUZZ_BUILD_DIR="$sanitize" SIDELANE_FUZZ_JOBS=2 "$root/scripts/fuzz.sh" "${SIDELANE_FUZZ_SECONDS:-10}" ||
    status=1
else
  status=1
fi
echo "sanitizer build, tests and fuzzing: $((SECONDS - sanitize_started)) s; whole suite: $SECONDS s"

node - "$build/ctest.log" "$sanitize/ctest.log" "$sanitize/fuzz-results.txt" "$windows/ctest.log" "$windows/skipped.txt" \
  "$build/vitest-unit.json" "$build/vitest-e2e.json" <<'JS'
const fs = require('fs')
const [ctestLog, sanitizedLog, fuzzResults, windowsLog, windowsSkipped, ...reports] = process.argv.slice(2)
let passed = 0
let failed = 0
const read = (file) => { try { return fs.readFileSync(file, 'utf8') } catch { return '' } }
// The Windows tests count unless the script said why they were skipped.
const windowsLogs = fs.existsSync(windowsSkipped) ? [] : [windowsLog]
for (const log of [ctestLog, sanitizedLog, ...windowsLogs]) {
  const line = /(\d+) tests failed out of (\d+)/.exec(read(log))
  if (line) {
    failed += Number(line[1])
    passed += Number(line[2]) - Number(line[1])
  } else {
    failed += 1 // ctest ran nothing or did not finish
  }
}
// One line per fuzz target: "passed <target>" or "failed <target>".
const fuzzLines = read(fuzzResults).split('\n').filter(Boolean)
if (fuzzLines.length === 0) failed += 1
for (const l of fuzzLines) l.startsWith('passed ') ? passed++ : failed++
for (const file of reports) {
  // A suite that did not report at all counts as one failure.
  let r = { numPassedTests: 0, numFailedTests: 1, success: false }
  try { r = JSON.parse(fs.readFileSync(file, 'utf8')) } catch {}
  passed += r.numPassedTests
  failed += r.numFailedTests || (r.success ? 0 : 1)
}
console.log(`${passed} passed, ${failed} failed`)
JS
exit $status
