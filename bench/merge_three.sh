#!/usr/bin/env bash
# Three-way merge and saving, timed whole-command.
#  1. `sidelane call merge_three` (JSON reply included) against
#     `git merge-file -p` and GNU `diff3 -m` on a generated 200,000-line base
#     with 3,000 edits per side that do not overlap and 50 conflicts.
#  2. Saving a 1,000,000-line text in every encoding: the save engine alone
#     (merge_save) and `sidelane call save_merged` with the lines as JSON on
#     standard input, with iconv converting the same text as a peer.
# Median of 5 runs: wall seconds, peak resident memory and CPU seconds
# (user + system) from /usr/bin/time; on a shared machine CPU time is the
# steadier of the two times.
# Usage: bench/merge_three.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=$here/data
mkdir -p "$data"
sidelane=$build/src/sidelane
gen=$build/bench/merge_gen
save=$build/bench/merge_save
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }
timing=$(mktemp)
trap 'rm -f "$timing"' EXIT

median_of_5() {  # prints "wall_s peak_mib cpu_s", medians of five runs of "$@" (stdin from $STDIN_FILE if set)
  local times=() rss=() cpu=()
  for _ in 1 2 3 4 5; do
    /usr/bin/time -o "$timing" -f "%e %M %U %S" "$@" <"${STDIN_FILE:-/dev/null}" >/dev/null 2>&1 || true
    local e m u s
    read -r e m u s < <(tail -1 "$timing")
    times+=("$e")
    rss+=("$m")
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
  done
  local t m c
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  m=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n 3p)
  c=$(printf '%s\n' "${cpu[@]}" | sort -n | sed -n 3p)
  echo "$t $((m / 1024)) $c"
}

base=$data/merge_200k.base left=$data/merge_200k.left right=$data/merge_200k.right
[ -f "$base" ] || "$gen" 200000 3000 50 7 "$base" "$left" "$right"
args="{\"args\":{\"base_path\":\"$base\",\"left_path\":\"$left\",\"right_path\":\"$right\"}}"

reply=$("$sidelane" call merge_three "$args")
conflicts=$(grep -o '"conflict_count":[0-9]*' <<<"$reply" | cut -d: -f2)
autos=$(grep -o '"auto_count":[0-9]*' <<<"$reply" | cut -d: -f2)
git_conflicts=$( (git merge-file -p "$left" "$base" "$right" || true) | grep -c '^<<<<<<<' || true)
diff3_conflicts=$( (diff3 -m "$left" "$base" "$right" || true) | grep -c '^<<<<<<<' || true)
echo "Inputs: $(wc -l <"$base") base lines, $(( $(stat -c %s "$base") / 1000 )) kB each file; reply $(( ${#reply} / 1000000 )) MB"
echo "Conflicts: sidelane $conflicts (auto regions $autos), git merge-file $git_conflicts, diff3 $diff3_conflicts"
echo
printf '| tool | wall (s) | CPU (s) | peak RSS (MiB) |\n|---|---|---|---|\n'
row() {  # label, then "wall rss cpu"
  local w m c
  read -r w m c <<<"$2"
  printf '| %s | %s | %s | %s |\n' "$1" "$w" "$c" "$m"
}
row "sidelane call merge_three (JSON reply)" "$(median_of_5 "$sidelane" call merge_three "$args")"
row "git merge-file -p" "$(median_of_5 git merge-file -p "$left" "$base" "$right")"
row "diff3 -m" "$(median_of_5 diff3 -m "$left" "$base" "$right")"
# The floor of every `sidelane call`: start-up and an unknown command's reply.
row "sidelane call (start-up only)" "$(median_of_5 "$sidelane" call no_such_command '{}')"

if [ -x "$build/bench/merge_profile" ]; then
  echo
  echo "Phases of one merge in-process (milliseconds):"
  "$build/bench/merge_profile" "$base" "$left" "$right"
fi

echo
echo "Save engine, 1,000,000 lines (fsync and rename included):"
text=$data/save_1m.txt
"$save" "$data" 1000000 "$text"

echo
echo "Whole command, 1,000,000 lines as JSON on standard input:"
printf '| encoding | sidelane call save_merged: wall (s), CPU (s), RSS (MiB) | iconv: wall (s), CPU (s), RSS (MiB) |\n|---|---|---|\n'
payload=$data/save_1m.json
out=$data/save_1m.out
for enc in UTF-8 UTF-16LE UTF-16BE GBK; do
  awk -v p="$out" -v e="$enc" 'BEGIN { printf "{\"args\":{\"path\":\"%s\",\"lines\":[", p }
    NR > 1 { printf "," } { printf "\"%s\"", $0 }
    END { printf "],\"encoding\":\"%s\",\"had_bom\":false,\"eol\":\"LF\"}}", e }' "$text" >"$payload"
  read -r sw sm sc <<<"$(STDIN_FILE=$payload median_of_5 "$sidelane" call save_merged -)"
  read -r iw im ic <<<"$(median_of_5 iconv -f UTF-8 -t "$enc" -o "$out.iconv" "$text")"
  printf '| %s | %s, %s, %s | %s, %s, %s |\n' "$enc" "$sw" "$sc" "$sm" "$iw" "$ic" "$im"
done
rm -f "$payload" "$out" "$out.iconv"
