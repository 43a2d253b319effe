#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the expected files, a
# valid launcher entry, a manual page that renders and covers the command
# line, and the installed program running from there with its icon found.
# Usage: install_tree_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
expect_same_lines "the installed files" "$(expected_files)" "$actual"
[ -x "$prefix/bin/sidelane" ] || fail "bin/sidelane is not executable"
for png in "$prefix"/share/icons/hicolor/*x*/apps/sidelane.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")  # 48x48
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is not ${size}: $(file -b "$png")"
done

# The launcher entry: valid, runs the installed program with the files
# chosen, shows an installed icon, and is offered for text files and folders.
entry=$prefix/share/applications/sidelane.desktop
report=$(desktop-file-validate --no-hints "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "sidelane %F" ] || fail "Exec is '$(key Exec)'"
[ -x "$prefix/bin/$(key TryExec)" ] || fail "TryExec names no installed program"
compgen -G "$prefix/share/icons/hicolor/*/apps/$(key Icon).*" >/dev/null || fail "Icon '$(key Icon)' is not installed"
for type in text/plain inode/directory; do
  [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done

# The manual page renders without warnings, carries the version and names
# every option and subcommand of --help.
export MANWIDTH=80
page=$(man --warnings -E UTF-8 -l "$prefix/share/man/man1/sidelane.1.gz" 2>"$work/man.err") || fail "man -l failed"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
[ "$("$prefix/bin/sidelane" --version)" = "$version" ] || fail "--version is not $version"
grep -qF "sidelane $version" <<<"$page" || fail "the manual page does not name version $version"
help=$("$prefix/bin/sidelane" --help)
subcommands=$(sed -n '/^Subcommands:/,$ s/^  \([a-z][a-z_-]*\) .*/\1/p' <<<"$help")
for subcommand in $subcommands; do help+=$'\n'$("$prefix/bin/sidelane" "$subcommand" --help); done
words=$(grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' <<<"$help" | tr -d ' ,' | sort -u)
for word in $words $subcommands; do
  grep -qE -- "(^|[^a-zA-Z-])$word([^a-zA-Z-]|$)" <<<"$page" || fail "the manual page does not mention $word"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS 'EXIT STATUS' ENVIRONMENT FILES; do
  grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
done

# The installed program runs, and the autostart entry it writes shows the
# icon by name when the prefix is one the desktop searches, else by path;
# run from the build folder, the build folder's icon; a lone copy, none.
home=$work/home
mkdir -p "$home"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" "$@"
}
run "$prefix/bin/sidelane" call get_config | grep -q '"configVersion"' || fail "call get_config from the prefix"
autostart_icon() {  # PROGRAM XDG_DATA_DIRS
  local program=$1 data_dirs=$2 file=$home/.config/autostart/sidelane.desktop
  run XDG_DATA_DIRS="$data_dirs" "$program" call save_general \
    '{"theme":"dark","locale":"zh-CN","autoStart":true}' >/dev/null
  grep -qxF "Exec=\"$program\"" "$file" || fail "autostart Exec for $program: $(grep ^Exec= "$file")"
  sed -n 's/^Icon=//p' "$file"
  run "$program" call save_general '{"theme":"dark","locale":"zh-CN","autoStart":false}' >/dev/null
}
svg=share/icons/hicolor/scalable/apps/sidelane.svg
[ "$(autostart_icon "$prefix/bin/sidelane" "/usr/share:$prefix/share/")" = sidelane ] ||
  fail "installed in a searched prefix, the autostart icon is not the theme's name"
[ "$(autostart_icon "$prefix/bin/sidelane" /usr/share)" = "$prefix/$svg" ] ||
  fail "installed elsewhere, the autostart icon is not the installed file"
[ "$(autostart_icon "$build/src/sidelane" /usr/share)" = "$build/$svg" ] ||
  fail "from the build folder, the autostart icon is not the build folder's file"
mkdir "$work/lone" && cp "$prefix/bin/sidelane" "$work/lone/"
[ -z "$(autostart_icon "$work/lone/sidelane" /usr/share)" ] || fail "a lone copy names an icon"
echo "installed tree, launcher entry, manual page and icons are as expected"
