#!/usr/bin/env bash
# Fuzzes the two readers of untrusted text, the exercise reader and the class
# file's, with libFuzzer (the preset fuzz: clang 14, AddressSanitizer and
# UBSan), each for a bounded time on a corpus seeded from examples/ and
# fuzz/corpus/. Prints each target's executions, their rate and what it
# found; exits 1 when an input crashes, hangs or trips a sanitizer, and keeps
# that input (its path is printed).
#
#   bash scripts/fuzz.sh [SECONDS]    SECONDS per target, default 60
#   JOBS=N    build jobs (default 2)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$repo"
export CCACHE_BASEDIR=$repo CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"${JOBS:-2}" --target exercise_fuzz classfile_fuzz >/dev/null

work=$(mktemp -d /tmp/corvelan-fuzz.XXXXXX)
status=0
run() {
  local target=$1 dict=$2
  shift 2
  mkdir -p "$work/$target-corpus"
  local log=$work/$target.log
  local args=(-max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1
    -artifact_prefix="$work/$target-")
  [ -n "$dict" ] && args+=(-dict="$dict")
  if ! "build/fuzz/fuzz/$target" "${args[@]}" "$work/$target-corpus" "$@" >"$log" 2>&1; then
    status=1
    echo "fuzz: $target FOUND a fault; its input and log are kept in $work:" >&2
    # A fault libFuzzer names (a sanitizer's report, a hang, its artifact), or
    # else the log's end: a missing corpus or a bad flag says why only there.
    grep -E "ERROR|runtime error|Test unit written|ALARM|out-of-memory" "$log" | head -5 >&2 ||
      tail -5 "$log" >&2
  fi
  local execs rate
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  echo "fuzz: $target: ${seconds} s, ${execs:-?} inputs, ${rate:-?} per second, corpus $(ls "$work/$target-corpus" | wc -l) inputs"
}
run exercise_fuzz fuzz/exercise.dict examples fuzz/corpus/exercise
run classfile_fuzz "" fuzz/corpus/class
if [ "$status" -eq 0 ]; then rm -rf "$work"; echo "fuzz: nothing found"; fi
exit "$status"
