#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -eq 0 ]; then "$root/scripts/install-deps.sh"; else sudo "$root/scripts/install-deps.sh"; fi
"$root/scripts/build.sh"
cd "${SIDELANE_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j2 --timeout 600
