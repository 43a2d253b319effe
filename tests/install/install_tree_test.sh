#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the expected files, a
# program without the test hook, a valid launcher entry, a manual page that
# renders and covers the command line, and the installed program running
# from there with its icon found.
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
expect_no_test_hook "$prefix/bin/sidelane"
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

# The installed program runs headlessly, and a headless run never touches
# the log-on entry: only the desktop program writes it, when the user
# changes the setting (its icon follows platform/app_icon_location.h, whose
# choice for a searched prefix, another prefix, the build folder and a lone
# copy the platform tests cover).
home=$work/home
mkdir -p "$home"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" "$@"
}
run "$prefix/bin/sidelane" call get_config | grep -q '"configVersion"' || fail "call get_config from the prefix"
run XDG_DATA_DIRS="/usr/share:$prefix/share/" "$prefix/bin/sidelane" call save_general \
  '{"theme":"dark","locale":"zh-CN","autoStart":true}' >/dev/null || fail "call save_general from the prefix"
[ ! -e "$home/.config/autostart/sidelane.desktop" ] || fail "a headless run wrote the log-on entry"
echo "installed tree, launcher entry, manual page and icons are as expected"
