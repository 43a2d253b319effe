#!/usr/bin/env bash
# Whole-command timing of `sidelane call copy_entries` against `cp -r` and
# `cp -r` followed by `sync` (the copy's crash-safe writes flush every file,
# so the durable copy is the fair comparison). Two sources: 10,000 small
# files in 100 folders, and one 1 GiB file. Prints Markdown rows of wall
# seconds, median of RUNS runs (default 3); each run copies into an empty folder.
# Usage: bench/dir_copy.sh [build-dir]      (needs about 3 GB under bench/data)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=$here/data/copy
runs=${RUNS:-3}
sidelane=$build/src/sidelane
mkdir -p "$data"
cd "$data"
if [ ! -d small ]; then
  mkdir -p small
  for d in $(seq 0 99); do
    mkdir -p "small/d$d"
    for f in $(seq 0 99); do printf 'file %d %d\n' "$d" "$f" > "small/d$d/f$f.txt"; done
  done
fi
[ -d big ] || { mkdir -p big; head -c 1073741824 /dev/urandom > big/one.bin; }

seconds() { local s; s=$(date +%s.%N); "$@" > /dev/null; echo "$(date +%s.%N) - $s" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

row() {  # label source
  local label=$1 src=$2 cp_t=() sync_t=() sl_t=()
  for _ in $(seq "$runs"); do
    rm -rf out; mkdir out; sync
    cp_t+=("$(seconds cp -r "$src" out/)")
    rm -rf out; mkdir out; sync
    sync_t+=("$(seconds sh -c "cp -r '$src' out/ && sync")")
    rm -rf out; mkdir out; sync
    sl_t+=("$(seconds "$sidelane" call copy_entries \
      "{\"args\":{\"from_root\":\"$data\",\"to_root\":\"$data/out\",\"entries\":[{\"rel_path\":\"$src\"}]}}")")
  done
  rm -rf out
  printf '| %s | %s | %s | %s |\n' "$label" \
    "$(printf '%s\n' "${cp_t[@]}" | median)" "$(printf '%s\n' "${sync_t[@]}" | median)" \
    "$(printf '%s\n' "${sl_t[@]}" | median)"
}
echo "| source | cp -r (s) | cp -r + sync (s) | copy_entries (s) |"
echo "|---|---|---|---|"
row "10,000 small files" small
row "one 1 GiB file" big
