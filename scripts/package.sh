#!/usr/bin/env bash
# Builds and makes the Debian package build/sidelane_<version>_amd64.deb
# (install it with `apt install ./build/sidelane_<version>_amd64.deb`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SIDELANE_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
(cd "$build" && cpack --config CPackConfig.cmake)
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
echo "$build/$name.deb"
