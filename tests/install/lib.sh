# Shared by the install and package tests: failing with a message, and the
# files an installed Sidelane consists of.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files under a prefix, relative to it, one a line and sorted.
# Bitmap icons are rendered at build time (rsvg-convert from librsvg2-bin).
expected_files() {
  {
    echo bin/sidelane
    echo share/applications/sidelane.desktop
    echo share/doc/sidelane/changelog.gz
    echo share/doc/sidelane/copyright
    echo share/icons/hicolor/scalable/apps/sidelane.svg
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/sidelane.png"
    done
    echo share/man/man1/sidelane.1.gz
  } | LC_ALL=C sort
}

# Fails unless two line lists are equal, showing the difference.
expect_same_lines() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "$what differs from what is expected (< expected, > actual)"
  fi
}

# Fails when a file holds the desktop test hook: the words only its code
# has (host/desktop/test_hook.cpp). The executable embeds its desktop module
# uncompressed, so this covers both.
expect_no_test_hook() {
  local file=$1 word
  for word in SIDELANE_TEST_HOOK 'unknown request: ' 'test hook refused'; do
    if grep -qaF -- "$word" "$file"; then fail "$file holds the test hook ('$word')"; fi
  done
}
