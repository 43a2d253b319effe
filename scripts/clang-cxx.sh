#!/usr/bin/env bash
# Prints the newest installed clang++ (libFuzzer and the sanitizer builds use
# it), or fails when there is none.
set -euo pipefail
for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
  if command -v "$candidate" >/dev/null 2>&1; then command -v "$candidate"; exit 0; fi
done
echo "no clang++ found (scripts/install-deps.sh installs it)" >&2
exit 1
