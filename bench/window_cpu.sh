#!/usr/bin/env bash
# CPU of the running window on a virtual X screen, as a student's idle laptop
# would see it.
#
#   bench/window_cpu.sh [BUILD_DIR]        (make cpu)
#
# For each case (smooth traces, then noise at maximum) it starts the window
# under Xvfb with a run at 50 %, lets it settle, and reads the program's CPU
# time from /proc/PID/stat over CPU_SECONDS (30) of run, next to the whole
# machine's idle share over the same span. The program's own counters give
# the tick notifications' wake-ups of the window thread per second, and the
# time from a wake-up to the end of the repaint that shows it (a tick's lamp
# is on the screen that long after the tick that completes its group of four,
# at most 30 ms more for the first tick of the group). Each case runs
# CPU_RUNS (3) times; the median is printed last. CPU_CASES picks the cases
# ("smooth noise"). Figures are only worth comparing on an otherwise idle
# machine: the idle share says whether it was. The X server's share is
# printed too. Each repaint makes an X round trip, and on a virtual machine
# some runs pay several times more for it on both sides (seen with the server
# on the other virtual CPU): Xvfb then takes 3 % or more instead of under 1 %.
set -euo pipefail

build_dir=${1:-build/default}
program="$build_dir/app/corvelan-rc"
run_s=${CPU_SECONDS:-30}
runs=${CPU_RUNS:-3}
settle_s=${SETTLE_S:-3}

[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
program=$(realpath "$program")
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

source "$(dirname "$0")/../scripts/xvfb.sh"

hz=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
proc_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# idle and total jiffies of the machine.
machine_ticks() { awk '/^cpu / { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print idle, total }' /proc/stat; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {  # label noise
    local label=$1 noise=$2 cpus=() idles=() wakes=() xcpus=()
    for run in $(seq "$runs"); do
        HOME="$workdir/home" DISPLAY="$display" CORVELAN_DEMO=1 CORVELAN_DEMO_NOISE="$noise" CORVELAN_TICK_STATS=1 \
            "$program" 2>"$workdir/err" &
        app_pid=$!
        sleep "$settle_s"
        local p0 m0 x0 p1 m1 x1
        p0=$(proc_ticks "$app_pid")
        x0=$(proc_ticks "$xvfb_pid")
        m0=$(machine_ticks)
        sleep "$run_s"
        p1=$(proc_ticks "$app_pid")
        x1=$(proc_ticks "$xvfb_pid")
        m1=$(machine_ticks)
        kill -TERM "$app_pid"
        wait "$app_pid" || true
        app_pid=""
        local cpu xcpu idle stats posted wakeups per_s latency
        cpu=$(awk -v a="$p0" -v b="$p1" -v hz="$hz" -v s="$run_s" 'BEGIN { printf "%.2f", (b - a) / hz / s * 100 }')
        xcpu=$(awk -v a="$x0" -v b="$x1" -v hz="$hz" -v s="$run_s" 'BEGIN { printf "%.2f", (b - a) / hz / s * 100 }')
        idle=$(awk -v a="$m0" -v b="$m1" 'BEGIN { split(a, x, " "); split(b, y, " ");
            printf "%.1f", (y[1] - x[1]) / (y[2] - x[2]) * 100 }')
        stats=$(grep "^ticks:" "$workdir/err" || true)
        posted=$(sed -n 's/.*posted=\([0-9]*\).*/\1/p' <<<"$stats")
        wakeups=$(sed -n 's/.*wakeups=\([0-9]*\).*/\1/p' <<<"$stats")
        # Wake-ups per second of run: the run lasted posted ticks of 10 ms.
        per_s=$(awk -v w="${wakeups:-0}" -v p="${posted:-0}" 'BEGIN { printf "%.1f", (p > 0 ? w / (p / 100) : 0) }')
        # Wake-up to the end of the repaint that shows it (the program's probe).
        latency=$(sed -n 's/^latency: wake-to-screen p50=\([0-9.]*\) p99=\([0-9.]*\) max=\([0-9.]*\).*/p99 \2 ms, max \3 ms/p' "$workdir/err")
        printf '%-7s run %d: cpu %6s %% of one core   Xvfb %5s %%   machine idle %5s %%   tick wake-ups %5s /s   latency %s\n' \
            "$label" "$run" "$cpu" "$xcpu" "$idle" "$per_s" "${latency:-n/a}"
        cpus+=("$cpu")
        xcpus+=("$xcpu")
        idles+=("$idle")
        wakes+=("$per_s")
    done
    printf '%-7s median: cpu %s %% of one core   Xvfb %s %%   machine idle %s %%   tick wake-ups %s /s\n' "$label" \
        "$(printf '%s\n' "${cpus[@]}" | median)" "$(printf '%s\n' "${xcpus[@]}" | median)" \
        "$(printf '%s\n' "${idles[@]}" | median)" \
        "$(printf '%s\n' "${wakes[@]}" | median)"
}

mkdir -p "$workdir/home"
for case in ${CPU_CASES:-smooth noise}; do
    case $case in
        smooth) measure smooth 0 ;;
        noise) measure noise 10 ;;
        *) echo "unknown case $case (smooth, noise)" >&2; exit 1 ;;
    esac
done
