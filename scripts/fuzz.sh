#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz/ (or $SIDELANE_FUZZ_BUILD_DIR) and runs each for
# SECONDS (default 30): first over the inputs that once made it fail
# (fuzz/regressions/<target>), then fuzzing from its seed corpus
# (fuzz/corpus/<target>). New inputs go to <build>/fuzz-work/<target>, and a
# failing input to <build>/fuzz-artifacts/. $SIDELANE_FUZZ_JOBS targets run
# at once (default 1). Exits non-zero when any target failed; the closing
# lines give each target's executions and coverage, and
# <build>/fuzz-results.txt says "passed <target>" or "failed <target>".
#
#   scripts/fuzz.sh                 # every target, 30 s each
#   scripts/fuzz.sh 900 fuzz_glob   # one target for 15 minutes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build=${SIDELANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${SIDELANE_FUZZ_JOBS:-1}

# libFuzzer comes with clang; the newest installed one is used. The build
# folder may also hold the sanitizer build of the tests (scripts/test.sh).
# Assertions stay on; line tables are enough for the sanitizers' reports.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_COMPILER="${SIDELANE_FUZZ_CXX:-$("$root/scripts/clang-cxx.sh")}" \
    -DSIDELANE_FUZZ=ON -DSIDELANE_TESTS=OFF -DSIDELANE_BENCH=OFF >/dev/null
fi
ninja -C "$build" fuzzers

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# A sanitizer report must end the run, so libFuzzer keeps the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp}

logs="$build/fuzz-logs"
mkdir -p "$logs" "$build/fuzz-artifacts"
rm -f "$logs"/*.result "$logs"/*.summary

# Runs one target; leaves <target>.result ("passed"/"failed") and a summary line.
run_target() {
  local target=$1 binary="$build/fuzz/$1" log="$logs/$1.log" outcome=passed
  mkdir -p "$build/fuzz-work/$target"
  local regressions=("$root/fuzz/regressions/$target"/*)
  if [ -e "${regressions[0]}" ] && ! "$binary" "${regressions[@]}" >"$log.regressions" 2>&1; then
    echo "$target: a kept regression input fails again (see $log.regressions)" >&2
    outcome=failed
  fi
  local options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-")
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  if ! "$binary" "${options[@]}" "$build/fuzz-work/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target: failed (see $log)" >&2
    outcome=failed
  fi
  echo "$outcome" >"$logs/$target.result"
  local runs cov features
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "$target: ${seconds}s, ${runs:-?} executions, coverage ${cov:-?} edges, ${features:-?} features, $outcome" \
    >"$logs/$target.summary"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

status=0
results="$build/fuzz-results.txt"
: >"$results"
for target in "${targets[@]}"; do
  outcome=$(cat "$logs/$target.result" 2>/dev/null || echo failed)
  [ "$outcome" = passed ] || status=1
  echo "$outcome $target" >>"$results"
  cat "$logs/$target.summary" 2>/dev/null || echo "$target: did not finish"
done
exit $status
