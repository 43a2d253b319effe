#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent; run as root.
set -euo pipefail

# Nothing of ours links OpenSSL; its headers come with libcpp-httplib-dev,
# whose compile flags include them.
packages=(
  build-essential cmake ninja-build pkg-config git
  libfmt-dev libicu-dev libre2-dev rapidjson-dev unicode-data
  libsqlite3-dev libspdlog-dev libcli11-dev libcpp-httplib-dev libxxhash-dev liburing-dev
  libgtest-dev
  diffutils time rsync
  chromium fonts-wqy-microhei fonts-noto-color-emoji
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev librsvg2-common
  xvfb xauth xdotool imagemagick
  xdg-utils librsvg2-bin dpkg-dev file desktop-file-utils man-db lintian
  clang-16 libclang-rt-16-dev
  # The Windows cross build (scripts/build-windows.sh): mingw-w64 with the
  # posix thread model, GoogleTest's sources for its tests, Wine to run them.
  g++-mingw-w64-x86-64-posix googletest wine64
)
# The interface is built with Node.js and npm; Debian's own only when the
# machine has none (vite needs Node.js 20.19 or newer, which ui/ checks).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
