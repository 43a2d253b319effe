#!/usr/bin/env bash
# Whole-command timing of `sidelane call diff_big` and `diff_binary` on two
# 1 GiB pairs, warm cache, against the read floor (`cat` of both files to
# /dev/null), cmp and GNU diff. Prints
# Markdown rows over RUNS rounds (default 5; GNU diff 3): median and minimum
# wall seconds, median CPU seconds, peak resident set and peak private dirty
# memory, then the phase split that sidelane logs for its own runs.
# Usage: bench/big_compare.sh [build-dir]     (needs 4 GiB under bench/data;
# KEEP_DATA=1 keeps the files afterwards, otherwise they are deleted)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${RUNS:-5}
data=$here/data
out=$here/out/big
sidelane=$build/src/sidelane
gen=$build/bench/big_gen
watch=$build/bench/big_memwatch
mkdir -p "$data" "$out"
rm -rf "$out/state"
export XDG_STATE_HOME=$out/state
df -h "$data" | tail -1 >&2

tl=$data/big_text.left tr=$data/big_text.right
bl=$data/big_bin.left br=$data/big_bin.right
[ -f "$tr" ] || { echo "generating text pair ..." >&2; "$gen" text 1024 7 "$tl" "$tr"; }
[ -f "$br" ] || { echo "generating binary pair ..." >&2; "$gen" binary 1024 7 "$bl" "$br"; }
cat "$tl" "$tr" "$bl" "$br" >/dev/null  # warm the page cache

# Each round runs every command once, in turn, so that load from other work
# on the machine falls on all of them alike; the tables give the median and
# the minimum wall time over the rounds (the minimum is the figure least
# disturbed by that load) and the medians of the other columns. A command's
# output goes to a file: GNU cmp skips its work when its output is /dev/null.
labels=() commands=()
add() { labels+=("$1"); shift; commands+=("$(printf '%q ' "$@")"); }
add "sidelane call diff_big" "$sidelane" call diff_big "{\"args\":{\"left_path\":\"$tl\",\"right_path\":\"$tr\"}}"
add "read floor: cat of both files" sh -c "cat '$tl' '$tr' >/dev/null"
add "cmp" cmp "$tl" "$tr"
add "GNU diff" diff "$tl" "$tr"
add "sidelane call diff_binary" "$sidelane" call diff_binary "{\"leftPath\":\"$bl\",\"rightPath\":\"$br\"}"
add "read floor: cat of both files" sh -c "cat '$bl' '$br' >/dev/null"
add "cmp -l" cmp -l "$bl" "$br"
add "cmp" cmp "$bl" "$br"
text_rows=4

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A samples
for round in $(seq "$runs"); do
  for i in "${!commands[@]}"; do
    # GNU diff takes 15-20 s a run: three rounds are enough for it.
    [ "${labels[$i]}" = "GNU diff" ] && [ "$round" -gt 3 ] && continue
    # cmp and diff exit 1 when the files differ.
    samples[$i]+="$(eval "\"$watch\" ${commands[$i]}" 2>&1 >"$out/last.out" | tail -1 || true)"$'\n'
  done
done

# pick i field which: which is "median" or "min"
pick() {
  local values
  values=$(printf '%s' "${samples[$1]}" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -n)
  if [ "$3" = min ]; then echo "$values" | head -1; else echo "$values" | sed -n "$((($(echo "$values" | wc -l) + 1) / 2))p"; fi
}
table() {  # first last
  echo '| command | wall s, median (min) | CPU s | peak RSS MiB | peak private dirty MiB |'
  echo '|---|---|---|---|---|'
  for i in $(seq "$1" "$2"); do
    printf '| %s | %s (%s) | %s | %s | %s |\n' "${labels[$i]}" "$(pick "$i" wall_s median)" "$(pick "$i" wall_s min)" \
      "$(pick "$i" cpu_s median)" "$(pick "$i" rss_mib median)" "$(pick "$i" private_dirty_mib median)"
  done
}

echo
echo "Text pair: two 1 GiB files, 11.5 M lines, 3 lines changed"
echo
table 0 $((text_rows - 1))
echo
echo "Binary pair: two 1 GiB files of random bytes, 5 bytes changed"
echo
table "$text_rows" $((${#commands[@]} - 1))
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Phases of sidelane's own runs (ms, median), from its log:"
log=$(cat "$out"/state/sidelane/logs/sidelane.log.*)
phase() {  # command phase-label
  echo "$log" | grep "$1 done" | sed -n "s/.*[;,] $2 \([0-9]*\) ms.*/\1/p" | sort -n |
    sed -n "$((($(echo "$log" | grep -c "$1 done") + 1) / 2))p"
}
printf 'diff_big: digests (reading, comparing, fingerprints, line counts) %s, chunk diff %s, decoding %s, line diff %s, open %s, finish %s\n' \
  "$(phase diff_big digests)" "$(phase diff_big 'chunk diff')" "$(phase diff_big decoding)" \
  "$(phase diff_big 'line diff')" "$(phase diff_big open)" "$(phase diff_big finish)"
printf 'diff_binary: fingerprints %s, block diff %s, regions %s, open %s\n' \
  "$(phase diff_binary fingerprints)" "$(phase diff_binary 'block diff')" "$(phase diff_binary regions)" \
  "$(phase diff_binary open)"

if [ "${KEEP_DATA:-0}" != 1 ]; then rm -f "$tl" "$tr" "$bl" "$br"; fi
