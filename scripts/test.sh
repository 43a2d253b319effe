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

# The interface: Vitest for its logic, then the browser tests against a real
# `sidelane serve` in Debian's Chromium (screenshots in $build/e2e-output).
"$root/ui/scripts/ensure-deps.sh"
rm -f "$build/vitest-unit.json" "$build/vitest-e2e.json"
(cd "$root/ui" && npx --no-install vitest run --reporter=default --reporter=json \
  --outputFile="$build/vitest-unit.json") || status=1
(cd "$root/ui" && SIDELANE_BINARY="$build/src/sidelane" SIDELANE_E2E_OUT="$build/e2e-output" \
  npx --no-install vitest run --config ../e2e/vitest.config.mts --reporter=default --reporter=json \
  --outputFile="$build/vitest-e2e.json") || status=1

node - "$build/ctest.log" "$build/vitest-unit.json" "$build/vitest-e2e.json" <<'JS'
const fs = require('fs')
const [ctestLog, ...reports] = process.argv.slice(2)
let passed = 0
let failed = 0
const line = /(\d+) tests failed out of (\d+)/.exec(fs.readFileSync(ctestLog, 'utf8'))
if (line) {
  failed += Number(line[1])
  passed += Number(line[2]) - Number(line[1])
} else {
  failed += 1 // ctest ran nothing or did not finish
}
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
