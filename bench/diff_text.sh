#!/usr/bin/env bash
# Whole-command timing of `sidelane call diff_text` against GNU diff and
# git's histogram diff on generated pairs of several shapes (scattered edits,
# a rewritten middle, 1M lines, no line in common, long lines, CRLF, Chinese
# text as UTF-8, UTF-16LE and GBK). Median of RUNS runs (default 5): wall
# seconds, CPU seconds (user + system) and peak resident memory, all three
# tools side by side in one table. Usage: bench/diff_text.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=$here/data
mkdir -p "$data"
sidelane=$build/src/sidelane
gen=$build/bench/gen_text
profile=$build/bench/profile_diff_text
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

runs=${RUNS:-5}
# name mode lines edits [gen_text options]
pairs=(
  "scattered_100k scattered 100000 1000"
  "middle_100k middle 100000 20000"
  "scattered_1m scattered 1000000 1000"
  "distinct_100k distinct 100000 0"
  "long_100k scattered 100000 1000 --long 400"
  "crlf_100k scattered 100000 1000 --crlf"
  "cjk_100k scattered 100000 1000 --cjk"
  "utf16le_100k scattered 100000 1000 --utf16le"
  "gbk_100k scattered 100000 1000 --gbk"
)
for p in "${pairs[@]}"; do
  read -r name mode lines edits options <<<"$p"
  # shellcheck disable=SC2086
  [ -f "$data/$name.left" ] || "$gen" "$mode" "$lines" "$edits" 42 "$data/$name.left" "$data/$name.right" $options
done

median() {  # prints "wall cpu peak_mib", medians of $runs runs of "$@"
  local walls=() cpus=() rss=() w u s m
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$data/time.out" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
    read -r w u s m < <(tail -1 "$data/time.out")
    walls+=("$w")
    cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
    rss+=("$m")
  done
  local mid=$(( (runs + 1) / 2 ))
  printf '%s %s %s\n' "$(printf '%s\n' "${walls[@]}" | sort -n | sed -n ${mid}p)" \
    "$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n ${mid}p)" \
    "$(( $(printf '%s\n' "${rss[@]}" | sort -n | sed -n ${mid}p) / 1024 ))"
}
cell() { read -r w c m <<<"$1"; printf '%s s (CPU %s s), %s MiB' "$w" "$c" "$m"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| pair | size (MB, both) | sidelane call diff_text | GNU diff | git diff --histogram |\n|---|---|---|---|---|\n'
for p in "${pairs[@]}"; do
  read -r pair _ <<<"$p"
  l=$data/$pair.left r=$data/$pair.right
  cat "$l" "$r" >/dev/null
  size=$(( ($(stat -c %s "$l") + $(stat -c %s "$r")) / 1000000 ))
  printf '| %s | %s | %s | %s | %s |\n' "$pair" "$size" \
    "$(cell "$(median "$sidelane" call diff_text "{\"args\":{\"left_path\":\"$l\",\"right_path\":\"$r\"}}")")" \
    "$(cell "$(median diff "$l" "$r")")" "$(cell "$(median git diff --no-index --histogram "$l" "$r")")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ -x "$profile" ]; then
  echo
  echo "Phases of one diff_text on scattered_1m (milliseconds):"
  "$profile" "$data/scattered_1m.left" "$data/scattered_1m.right"
fi
