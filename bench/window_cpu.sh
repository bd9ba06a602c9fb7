#!/usr/bin/env bash
# CPU of the running window on a virtual X screen, as a student's idle laptop
# would see it, side by side with the plain QPainter prototype that is its
# yardstick (a 100 Hz control thread and a 25 Hz repaint of a trend graph,
# three gauges and a few labels).
#
#   bench/window_cpu.sh [BUILD_DIR] [PROTOTYPE]        (make cpu)
#
# For each case (smooth traces, then noise at maximum) it runs, in
# alternation, the window (a run at 50 %) and the prototype under Xvfb, lets
# each settle, and reads its CPU over CPU_SECONDS (12) in two ways:
#   cpu    utime + stime from /proc/PID/stat, the kernel's per-tick samples
#          (what the prototype prints of itself, and what top shows);
#   sched  the scheduler's own run time of every thread (/proc/PID/task/*/
#          schedstat, in nanoseconds). A 100 Hz thread is sampled unevenly
#          by the first: it may be charged a whole tick for a short wake-up.
# The window's line also splits its run time between the window thread and
# the timer thread, and gives the program's counters: the tick notifications'
# wake-ups of the window thread per second, and the time from a wake-up to
# the end of the repaint that shows it. Each case runs CPU_RUNS (3) rounds;
# the ratios are per round, and the medians come last. CPU_CASES picks the
# cases ("smooth noise"). Figures are only worth comparing on an otherwise
# idle machine: the machine's idle share says whether it was. The X server's
# share is printed too.
#
# PROTOTYPE is the prototype's program; without one the window is measured
# alone (the Makefile builds it from ../shared/perf when that is there).
set -euo pipefail

build_dir=${1:-build/default}
prototype=${2:-}
program="$build_dir/app/corvelan-rc"
run_s=${CPU_SECONDS:-12}
runs=${CPU_RUNS:-3}
settle_s=${SETTLE_S:-3}

[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
program=$(realpath "$program")
if [[ -n "$prototype" ]]; then
    [[ -x "$prototype" ]] || { echo "no prototype at $prototype" >&2; exit 1; }
    prototype=$(realpath "$prototype")
fi
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

source "$(dirname "$0")/../scripts/xvfb.sh"

hz=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
proc_ticks() { awk '{ sub(/^[^)]*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# Run time of each thread in ns, as "tid ns" lines.
thread_ns() { for t in /proc/"$1"/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)"; done; }
# idle and total jiffies of the machine.
machine_ticks() { awk '/^cpu / { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print idle, total }' /proc/stat; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
pct_ticks() { awk -v a="$1" -v b="$2" -v hz="$hz" -v s="$run_s" 'BEGIN { printf "%.2f", (b - a) / hz / s * 100 }'; }

# measure WHO NOISE: sets m_cpu, m_sched, m_idle, m_x and m_detail.
measure() {
    local who=$1 noise=$2
    if [[ $who == window ]]; then
        HOME="$workdir/home" DISPLAY="$display" CORVELAN_DEMO=1 CORVELAN_DEMO_NOISE="$noise" CORVELAN_TICK_STATS=1 \
            "$program" 2>"$workdir/err" &
    else
        # Its own arguments: seconds, antialiasing, no per-tick notification, noise.
        DISPLAY="$display" "$prototype" 100000 1 0 "$([[ $noise == 0 ]] && echo 0 || echo 1)" >/dev/null 2>&1 &
    fi
    app_pid=$!
    local pid=$app_pid
    sleep "$settle_s"
    local p0 x0 m0 p1 x1 m1
    p0=$(proc_ticks "$app_pid")
    x0=$(proc_ticks "$xvfb_pid")
    m0=$(machine_ticks)
    thread_ns "$app_pid" >"$workdir/ns0"
    sleep "$run_s"
    p1=$(proc_ticks "$app_pid")
    x1=$(proc_ticks "$xvfb_pid")
    m1=$(machine_ticks)
    thread_ns "$app_pid" >"$workdir/ns1"
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    app_pid=""
    m_cpu=$(pct_ticks "$p0" "$p1")
    m_x=$(pct_ticks "$x0" "$x1")
    m_idle=$(awk -v a="$m0" -v b="$m1" 'BEGIN { split(a, x, " "); split(b, y, " ");
        printf "%.1f", (y[1] - x[1]) / (y[2] - x[2]) * 100 }')
    # Per thread: the first is the window thread, the busiest other one the
    # loop's timer (the program's other threads sleep).
    local split
    split=$(join <(sort "$workdir/ns0") <(sort "$workdir/ns1") | sort -n | awk -v s="$run_s" -v main="$pid" '
        { d = ($3 - $2) / 1e7 / s; total += d; if ($1 == main) ui = d; else if (d > other) other = d }
        END { printf "%.2f %.2f %.2f", total, ui, other }')
    read -r m_sched m_ui m_other <<<"$split"
    m_detail=""
    if [[ $who == window ]]; then
        local stats posted wakeups per_s latency
        stats=$(grep "^ticks:" "$workdir/err" || true)
        posted=$(sed -n 's/.*posted=\([0-9]*\).*/\1/p' <<<"$stats")
        wakeups=$(sed -n 's/.*wakeups=\([0-9]*\).*/\1/p' <<<"$stats")
        # Wake-ups per second of run: the run lasted posted ticks of 10 ms.
        per_s=$(awk -v w="${wakeups:-0}" -v p="${posted:-0}" 'BEGIN { printf "%.1f", (p > 0 ? w / (p / 100) : 0) }')
        latency=$(sed -n 's/^latency: wake-to-screen p50=\([0-9.]*\) p99=\([0-9.]*\) max=\([0-9.]*\).*/p99 \2 ms/p' "$workdir/err")
        m_detail="(window thread $m_ui, busiest other $m_other)   wake-ups $per_s /s   latency ${latency:-n/a}"
    else
        m_detail="(window thread $m_ui, busiest other $m_other)"
    fi
}

row() {  # label round
    printf '%-7s %-9s round %d: cpu %6s %%  sched %6s %% %s   Xvfb %5s %%   idle %5s %%\n' "$1" "$2" "$3" \
        "$m_cpu" "$m_sched" "$m_detail" "$m_x" "$m_idle"
}

case_rounds() {  # label noise
    local label=$1 noise=$2 wc=() ws=() r_cpu=() r_sched=() idles=()
    for round in $(seq "$runs"); do
        measure window "$noise"
        row "$label" window "$round"
        wc+=("$m_cpu")
        ws+=("$m_sched")
        idles+=("$m_idle")
        local w_cpu=$m_cpu w_sched=$m_sched
        if [[ -n "$prototype" ]]; then
            measure prototype "$noise"
            row "$label" prototype "$round"
            idles+=("$m_idle")
            r_cpu+=("$(awk -v a="$w_cpu" -v b="$m_cpu" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
            r_sched+=("$(awk -v a="$w_sched" -v b="$m_sched" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
        fi
    done
    printf '%-7s median: window cpu %s %%, sched %s %%   machine idle %s %%' "$label" \
        "$(printf '%s\n' "${wc[@]}" | median)" "$(printf '%s\n' "${ws[@]}" | median)" \
        "$(printf '%s\n' "${idles[@]}" | median)"
    if [[ -n "$prototype" ]]; then
        printf '   window / prototype: cpu %s, sched %s (rounds: %s; %s)' \
            "$(printf '%s\n' "${r_cpu[@]}" | median)" "$(printf '%s\n' "${r_sched[@]}" | median)" \
            "${r_cpu[*]}" "${r_sched[*]}"
    fi
    printf '\n'
}

mkdir -p "$workdir/home"
for case in ${CPU_CASES:-smooth noise}; do
    case $case in
        smooth) case_rounds smooth 0 ;;
        noise) case_rounds noise 10 ;;
        *) echo "unknown case $case (smooth, noise)" >&2; exit 1 ;;
    esac
done
