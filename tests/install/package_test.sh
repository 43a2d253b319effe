#!/usr/bin/env bash
# The Debian package made with cpack from this build: exactly the installed
# files, owned by root, the program without the test hook; every library the
# executable and its embedded desktop module load is declared; lintian finds
# no error. Leaves the package in
# PACKAGE_DIR for package_apt_test.sh.
# Usage: package_test.sh BUILD_DIR VERSION PACKAGE_DIR DESKTOP_MODULE
set -euo pipefail
build=$(realpath "$1")
version=$2
out=$3
module=$4
. "$(dirname "$0")/lib.sh"
rm -rf "$out"
mkdir -p "$out"
chmod 755 "$out"  # apt reads the package as its own unprivileged user

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  fail "cpack could not make the package"
}
deb=$out/sidelane_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
chmod 644 "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "sidelane $version $(dpkg --print-architecture)" ] ||
  fail "control fields: $(field Package) $(field Version) $(field Architecture)"

listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sed 's|^\./usr/||' | LC_ALL=C sort)
expect_same_lines "the package's files" "$(expected_files)" "$files"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/sidelane/changelog.gz | zcat |
  dpkg-parsechangelog -l - -S Version)
[ "$changelog" = "$version" ] || fail "the changelog's latest entry is $changelog, not $version (packaging/changelog)"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/sidelane >"$out/sidelane"
expect_no_test_hook "$out/sidelane"
strangers=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$strangers" ] || fail "entries not owned by root: $strangers"

# Declared packages by name, versions and alternatives aside.
depends=$(field Depends)
declared=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | sort -u)
grep -- '-dev$' <<<"$declared" && fail "a development package is declared: $depends"
libs=$({ readelf -d "$build/src/sidelane"; readelf -d "$module"; } | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
set -f  # the patterns below are for dpkg, not the shell
owners=$(dpkg -S $(sed 's|^|*/|' <<<"$libs"))
set +f
for lib in $libs; do
  covered=no
  for owner in $(grep -F "/$lib" <<<"$owners" | sed 's/: .*//; s/,/ /g'); do
    # The package itself, or a name it provides (libspdlog1.10 provides libspdlog1.10-fmt9).
    names=$(echo "${owner%%:*}"; dpkg-query -W -f='${Provides}' "$owner" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g')
    grep -qxFf <(echo "$names") <<<"$declared" && covered=yes
  done
  [ $covered = yes ] || fail "$lib comes from no declared package (Depends: $depends)"
done

if ! lintian --fail-on error "$deb" >"$out/lintian.log" 2>&1; then
  cat "$out/lintian.log" >&2
  fail "lintian reports errors"
fi
cat "$out/lintian.log"
echo "package $deb: files, owners and dependencies as expected (Depends: $depends)"
