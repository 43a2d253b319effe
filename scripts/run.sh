#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the program with any
# arguments given (e.g. `scripts/run.sh call diff_text '{"args":{...}}'`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -eq 0 ]; then "$root/scripts/install-deps.sh"; else sudo "$root/scripts/install-deps.sh"; fi
"$root/scripts/build.sh"
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen to open the window on: serve the interface to a browser instead.
  echo "sidelane: no display for the desktop window; open the address below in a browser (Ctrl+C stops)." >&2
  set -- serve
fi
exec "${SIDELANE_BUILD_DIR:-$root/build}/src/sidelane" "$@"
