#!/usr/bin/env bash
# Whole-command timing of `sidelane call diff_text` against GNU diff and
# git's histogram diff on generated pairs. Median of 5 runs, wall seconds and
# peak resident memory. Usage: bench/diff_text.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=$here/data
mkdir -p "$data"
sidelane=$build/src/sidelane
gen=$build/bench/gen_text
profile=$build/bench/profile_diff_text
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

make_pair() {  # name mode lines edits
  [ -f "$data/$1.left" ] || "$gen" "$2" "$3" "$4" 42 "$data/$1.left" "$data/$1.right"
}
make_pair scattered_100k scattered 100000 1000
make_pair scattered_1m scattered 1000000 1000
make_pair middle_100k middle 100000 20000

median_of_5() {  # prints "seconds peak_mib" medians of five runs of "$@"
  local times=() rss=()
  for _ in 1 2 3 4 5; do
    local out
    /usr/bin/time -o "$data/time.out" -f "%e %M" "$@" >/dev/null 2>&1 || true
    out=$(tail -1 "$data/time.out")
    times+=("${out% *}")
    rss+=("${out#* }")
  done
  local t m
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  m=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n 3p)
  echo "$t $((m / 1024))"
}

printf '| pair | size (MB, both) | sidelane call diff_text | GNU diff | git diff --histogram |\n|---|---|---|---|---|\n'
for pair in scattered_100k middle_100k scattered_1m; do
  l=$data/$pair.left r=$data/$pair.right
  size=$(( ($(stat -c %s "$l") + $(stat -c %s "$r")) / 1000000 ))
  s=$(median_of_5 "$sidelane" call diff_text "{\"args\":{\"left_path\":\"$l\",\"right_path\":\"$r\"}}")
  d=$(median_of_5 diff "$l" "$r")
  g=$(median_of_5 git diff --no-index --histogram "$l" "$r")
  printf '| %s | %s | %s s, %s MiB | %s s, %s MiB | %s s, %s MiB |\n' "$pair" "$size" \
    ${s% *} ${s#* } ${d% *} ${d#* } ${g% *} ${g#* }
done

if [ -x "$profile" ]; then
  echo
  echo "Phases of one diff_text on scattered_1m (milliseconds):"
  "$profile" "$data/scattered_1m.left" "$data/scattered_1m.right"
fi
