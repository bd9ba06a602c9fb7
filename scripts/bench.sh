#!/usr/bin/env bash
# Runs every benchmark of a build folder, then the real-time timer figures
# next to the bare clock_nanosleep yardstick.
set -euo pipefail
build=${1:-build/default}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
seconds=${TIMER_SECONDS:-30}
echo "== timer, ${seconds} s at 10 ms"
"$build"/tools/corvelan-sim --realtime --seconds "$seconds" >/dev/null
[ -x "$build"/bench/nanosleep_baseline ] && "$build"/bench/nanosleep_baseline "$seconds" 10
