#!/usr/bin/env bash
# Installs the package package_test.sh made with apt, runs sidelane from
# PATH, checks the launcher entry is registered, and removes it again,
# leaving the machine as it was. Needs root; skipped otherwise, and when a
# sidelane package is already installed (it would be replaced).
# Usage: package_apt_test.sh BUILD_DIR VERSION PACKAGE_DIR DESKTOP_MODULE
set -euo pipefail
version=$2
deb=$3/sidelane_${version}_$(dpkg --print-architecture).deb
. "$(dirname "$0")/lib.sh"
[ -f "$deb" ] || fail "no package at $deb (the package test makes it)"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing a package with apt needs root"
  exit 77
fi
installed() { dpkg-query -W -f='${Status}' sidelane 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
  echo "SKIPPED: a sidelane package is already installed; this test would replace it"
  exit 77
fi

apt=(apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends)
# The machine that built the package has every dependency: apt adds sidelane
# alone, so removing it leaves the machine as it was.
adds=$(DEBIAN_FRONTEND=noninteractive "${apt[@]}" --simulate install "$deb" | sed -n 's/^Inst \([^ ]*\).*/\1/p')
[ "$adds" = sidelane ] || fail "apt would also install: $(echo $adds) (run scripts/install-deps.sh first)"

home=$(mktemp -d)
remove() {
  installed && DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge sidelane >/dev/null
  rm -rf "$home"
}
trap remove EXIT
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" >"$home/apt.log" 2>&1 || {
  cat "$home/apt.log" >&2
  fail "apt could not install $deb"
}
[ "$(PATH=/usr/bin:/bin command -v sidelane)" = /usr/bin/sidelane ] || fail "sidelane is not on PATH"
env -i PATH=/usr/bin:/bin HOME="$home" sidelane call get_config | grep -q '"configVersion"' ||
  fail "sidelane call get_config from PATH"
# The desktop database now offers it for text files (the menus read the same entry).
grep -q '^text/plain=.*sidelane\.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the launcher entry is not registered for text/plain"

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge sidelane >/dev/null
! installed || fail "sidelane is still installed after apt purge"
[ ! -e /usr/bin/sidelane ] && [ ! -e /usr/share/applications/sidelane.desktop ] || fail "files left after apt purge"
! grep -q 'sidelane\.desktop' /usr/share/applications/mimeinfo.cache || fail "still registered after apt purge"
echo "installed with apt, ran from PATH, removed cleanly"
