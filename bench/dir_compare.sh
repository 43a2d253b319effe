#!/usr/bin/env bash
# Whole-command timing of `sidelane call diff_dirs` against `diff -rq` and
# `rsync -n --delete` on generated folder pairs, warm cache. Prints Markdown
# rows: median of RUNS runs (default 3) of wall seconds, CPU seconds
# (user + system, children included) and peak resident memory.
# Usage: bench/dir_compare.sh [build-dir]      (needs about 10 GB under bench/data)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=$here/data/dir
runs=${RUNS:-3}
sidelane=$build/src/sidelane
gen=$build/bench/dir_gen
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
command -v rsync >/dev/null || { echo "needs rsync (scripts/install-deps.sh)"; exit 1; }
mkdir -p "$data"
cd "$data"
df -h . | tail -1 >&2

make_pair() {  # name small big permille same|grow [wide|flat|deep]
  [ -d "$1.L" ] && return
  echo "generating $1 ..." >&2
  mkdir -p "$1.L" "$1.R"
  "$gen" pair "$1.L" "$1.R" "$2" "$3" "$4" "$5" 42 "${6:-wide}"
  "$gen" times "$1.L" "$1.R" equal
}
# 50,000 small files and 200 files of 2-20 MB, 1 % changed at equal sizes.
make_pair hash 50000 200 10 same
# The same small files, every right one a few bytes longer: sizes decide.
make_pair sizes 50000 0 0 grow
# 197,800 small files in 2,176 folders: 199,976 entries a side, all read.
make_pair many 197800 0 10 same
# Other shapes, every pair read: a deep tree of small folders, one flat
# folder, and a few large files alone.
make_pair deep 30000 0 10 same deep
make_pair flat 20000 0 10 same flat
make_pair large 0 100 10 same

warm() { find "$1" -type f -print0 | xargs -0 cat >/dev/null; }

measure() {  # prints "wall cpu peak_mib" medians of $runs runs of "$@"
  local walls=() cpus=() rss=() stats
  stats=$(mktemp)
  "$@" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$stats" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
    read -r w u s m < <(tail -1 "$stats")
    walls+=("$w")
    cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    rss+=("$m")
  done
  rm -f "$stats"
  local mid=$(( (runs + 1) / 2 ))
  printf '%s %s %s\n' "$(printf '%s\n' "${walls[@]}" | sort -n | sed -n ${mid}p)" \
    "$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n ${mid}p)" \
    "$(( $(printf '%s\n' "${rss[@]}" | sort -n | sed -n ${mid}p) / 1024 ))"
}

cell() { read -r w c m <<<"$1"; printf '%s s (CPU %s s), %s MiB' "$w" "$c" "$m"; }

dirs_args() { printf '{"args":{"left_path":"%s","right_path":"%s"}}' "$data/$1.L" "$data/$1.R"; }

row() {  # label pair peer-commands...
  local label=$1 pair=$2
  shift 2
  local line="| $label | $(cell "$(measure "$sidelane" call diff_dirs "$(dirs_args "$pair")")")"
  for peer in "$@"; do
    # shellcheck disable=SC2086
    line+=" | $(cell "$(measure $peer "$data/$pair.L/" "$data/$pair.R/")")"
  done
  echo "$line |"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
printf '| tree | sidelane call diff_dirs | diff -rq | rsync -rcn --delete |\n|---|---|---|---|\n'
for p in hash.L hash.R; do warm "$p"; done
"$gen" times hash.L hash.R equal
row "50,000 small + 200 of 2-20 MB, 1 % changed, equal times" hash "diff -rq" "rsync -rcn --delete"
"$gen" times hash.L hash.R shift
warm hash.L; warm hash.R
row "the same, right side 1 h newer (every pair read)" hash "diff -rq" "rsync -rcn --delete"
"$gen" times hash.L hash.R equal
for p in many.L many.R; do warm "$p"; done
row "199,976 entries a side (small files, all read)" many "diff -rq" "rsync -rcn --delete"
for p in deep.L deep.R flat.L flat.R; do warm "$p"; done
row "30,000 small files, three to a folder in a tree 9 deep (all read)" deep "diff -rq" "rsync -rcn --delete"
row "20,000 small files in one folder (all read)" flat "diff -rq" "rsync -rcn --delete"
"$gen" times large.L large.R shift
warm large.L; warm large.R
row "100 files of 2-20 MB, right side 1 h newer (all read)" large "diff -rq" "rsync -rcn --delete"
"$gen" times large.L large.R equal
echo
printf '| tree | sidelane call diff_dirs | rsync -rn --delete |\n|---|---|---|\n'
for p in sizes.L sizes.R; do warm "$p"; done
row "50,000 small files, every size differs" sizes "rsync -rn --delete"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
