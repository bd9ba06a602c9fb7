#!/usr/bin/env bash
# Deliberate small bugs, one at a time, in a scratch copy of the source tree:
# each is applied, the tree is built and the tests are run, and a table says
# which tests caught it. A bug that no test catches is a hole in the suite.
# Run by hand; it is not part of `make test`.
#
#   bash scripts/mutants.sh [NAME...]    no name: every bug below
#   bash scripts/mutants.sh --list       the bugs and where each applies today
#
#   RUNS=N    runs the suite N times per bug (default: the bug's own count;
#             a race is tried several times)
#   REV=rev   takes the tree of a git revision instead of the working tree
#   JOBS=N    build and test jobs (default 2)
#   KEEP=1    keeps the scratch folder (its path is printed)
#
# Each bug is a pattern and its replacement (extended regular expressions,
# GNU sed). The pattern is looked for across src/ and tools/ and must match
# exactly once there, so the bug follows its line when files move; when it
# matches nowhere, or more than once, the script stops and says so.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}

names=() modes=() runs=() patterns=() replacements=() whats=()
# bug NAME MODE RUNS PATTERN REPLACEMENT WHAT
#   MODE core: built without the window (its catching tests are not window
#   tests); ui: with the window and its tests.
bug() {
  names+=("$1") modes+=("$2") runs+=("$3") patterns+=("$4") replacements+=("$5") whats+=("$6")
}

bug integral-lower core 1 'ki \* candidate < -100\)' 'ki * candidate < -1000)' \
  'integral limit, lower side: -100 -> -1000'
bug integral-upper core 1 'ki \* candidate > 100\)' 'ki * candidate > 1000)' \
  'integral limit, upper side: 100 -> 1000'
bug derivative-lower core 1 'kd \* derivative < -100\)' 'kd * derivative < -1000)' \
  'derivative limit, lower side: -100 -> -1000'
bug derivative-upper core 1 'kd \* derivative > 100\)' 'kd * derivative > 1000)' \
  'derivative limit, upper side: 100 -> 1000'
bug integral-strict core 1 'ki \* candidate > 100\)' 'ki * candidate >= 100)' \
  'integral limit strict: > -> >='
bug derivative-strict core 1 'kd \* derivative > 100\)' 'kd * derivative >= 100)' \
  'derivative limit strict: > -> >='
bug trend-band-strict core 1 'u > lastU \+ band \?' 'u >= lastU + band ?' \
  'trend band strict: > -> >='
bug runlog-ms-width ui 1 'AppendDigits\(row, t\.millisecond, 3\)' 'AppendDigits(row, t.millisecond, 2)' \
  'run-log milliseconds: width 3 -> 2'
bug settling-edge core 1 'std::abs\(v - target\) > band\)' 'std::abs(v - target) >= band)' \
  'settling band edge: > -> >='
bug relay-publish-guard core 5 'if \(relayTick && relayGen == relayCommands_\.posted\)' 'if (relayTick)' \
  'relay publish guard removed (a cancelled experiment may read as running)'
bug apply-guard core 5 'if \(gen == TuningGen\)' 'if (true)' \
  'apply during a tick: the guard that keeps its reset removed'
# Found while strengthening the analyzer, simulator and timer tests.
bug settling-never-leaves core 1 'r\.inBand = false;' ';' \
  'settling: a tick outside the band no longer ends the stay in it'
bug rise-10-strict core 1 'y >= 0\.1\)' 'y > 0.1)' \
  'rise time: 10 % reached only above 0.1'
bug rise-90-strict core 1 'y >= 0\.9\)' 'y > 0.9)' \
  'rise time: 90 % reached only above 0.9'
bug peak-last-tick core 1 'y > r\.maxY\)' 'y >= r.maxY)' \
  'peak time: the last tick of a held peak instead of the first'
bug csv-t-ms-off-by-one core 1 'PutInt\(out, r\.tick \* intervalMs\)' 'PutInt(out, (r.tick - 1) * intervalMs)' \
  'simulator rows: t_ms one tick early'
bug kill-unknown-id core 1 'if \(it == registry\.end\(\)\) return;' \
  'if (it == registry.end()) it = registry.begin(); if (it == registry.end()) return;' \
  'timer: an unknown id stops whichever timer runs'
# Found while writing the simulator's and the reader's controller-form tests.
bug sim-form-ignored core 1 'loop_\.SetControllerOptions\(options_\.controller\);' ';' \
  'simulator: the controller form from the line never reaches the loop'
bug exercise-form-ignored core 1 '    PidOptions o = file\.options;' '    PidOptions o = out;' \
  'corvelan-sim --exercise: [controlador] is read but not applied'
bug tracking-unchecked core 1 'trackingText\.empty\(\) && !o\.exercise && o\.controller\.Windup != AntiWindup::BackCalculation' \
  'trackingText.empty() \&\& false' \
  'simulator: --tracking without --antiwindup backcalc silently accepted'
bug filter-ms-wide core 1 'ReadWholeMs\(n, path, MaxPidTimeMs, o\.FilterMs\)' 'ReadWholeMs(n, path, kMaxMs, o.FilterMs)' \
  'reader: filtro_derivada_ms accepted up to 2147483647 ms'
# Found while mending the relay's model.
bug relay-continuous-lag core 1 'const double gain = -std::expm1\(-1 / tauTicks\(n\)\);' \
  'const double gain = 1 / tauTicks(n);' \
  'relay model: the sampled lag taken for a continuous one in the half-cycle sums'
# Found while making the relay refuse what it cannot do.
bug relay-clip-ignored ui 1 'if \(!\(Clamp100\(setPoint - d\) < setPoint - h\)\)' 'if (!(setPoint - d < setPoint - h))' \
  'relay start: the clip at 0 % forgotten (a set point of 0 starts, pulses once and gives up)'
bug relay-manual-allowed core 1 'if \(o\.manual\) RefuseOption\("--manual", modeWhy\);' ';' \
  'simulator: --relay --manual runs the plain relay silently'
bug relay-late-step core 1 'if \(EventTick\(ev\.timeS\) != 1\) \{' 'if (false) {' \
  'simulator: a --step after time 0 is taken with --relay (the relay cycles around tick 1'\''s set point and gives up)'
bug exercise-keeps-memory ui 1 '    Loop\.ClearControllerMemory\(\);' '    ;' \
  'exercise run: the controller keeps the last run'"'"'s memory'
bug empty-first-step ui 1 'if \(std::abs\(r\.request - startLevel_\) >= 1\.0\) analyzer_' 'analyzer_' \
  'analysis panel: the run'"'"'s first tick opens a step even at the plant'"'"'s level'
bug peak-goal-no-overshoot core 1 'c\.passed = c\.noOvershoot \|\| ' 'c.passed = ' \
  'goal check: a peak goal on a step without overshoot fails'

# Found while writing the enlarged graph's tests.
bug follow-newest-first ui 1 'for \(auto i = static_cast<int>\(added\) - 1; i >= 0; --i\)' \
  'for (int i = 0; i < static_cast<int>(added); ++i)' \
  'graph following another: several new samples taken newest first'
bug follow-no-previous ui 1 '\*previous_ = \*source\.previous_;' ';' \
  'graph following another: the previous run not taken along'
bug panels-float-on-a-wide-screen ui 1 '    if \(Roomy\(\)\) \{' '    if (false) {' \
  'workbench: the panels float over the station on a screen with room for a column'
bug layout-forgotten ui 1 '    Bench->Load\(\);' '    ;' \
  'workbench: the saved layout is not restored'

# Found while writing the closed loop's stability and the margin goals.
bug stability-long-double core 1 'typedef __float128 Quad;' 'typedef long double Quad;' \
  'stability: the Schur-Cohn recursion in long double (misjudges slow clustered stages)'
bug stability-always-integrator core 1 'const Poly<Real> integrator = integral \? Poly<Real>\{1, -1\} : Poly<Real>\{1\};' \
  'const Poly<Real> integrator = Poly<Real>{1, -1};' \
  'stability: an integrator pole at z = 1 without Ki (every P or PD loop unstable)'
bug unstable-not-failed core 1 'if \(loop != nullptr && !loop->stable\) FailUnstable\(checks\);' ';' \
  'goal check: an unstable loop'"'"'s goals judged on what the run measured'
bug margin-minimum-strict core 1 'MetricIsMinimum\(l\.metric\) \? value >= l\.limit' \
  'MetricIsMinimum(l.metric) ? value > l.limit' \
  'goal check: a margin exactly at its minimum fails'

# Found while writing the board's protocol and its runs on the emulated board.
bug frames-lost-wrap core 1 'return static_cast<std::uint16_t>\(next - previous - 1u\);' \
  'return static_cast<std::uint32_t>(next - previous - 1u);' \
  'frames lost: the sequence no longer wraps at 65536'
bug crc-polynomial core 1 '\(crc << 1\) \^ 0x07\)' '(crc << 1) ^ 0x05)' \
  'the line check: CRC-8 polynomial 0x07 -> 0x05'
bug frame-timeout core 1 'kFrameTimeoutMs = 200;' 'kFrameTimeoutMs = 2000;' \
  'a board without frames stops the run after 2 s, not 200 ms'
bug count-not-centred core 1 'return Percent\(count \+ 0\.5\);' 'return Percent(count);' \
  'an ADC count read at its bottom, not its centre'

# Found while guarding what the course's new code prints, and mending its
# output and input faults.
bug class-kd-ignored core 1 '    o\.kd = kd;' '    o.kd = kd ? std::optional<double>(0.0) : std::nullopt;' \
  'class file: the kd column read and then graded as 0'
bug load-on-step-own-segment core 1 'if \(l < loads\.size\(\) && loads\[l\]\.tick == steps\[s\]\.tick\) \+\+l;' ';' \
  'goals: a load on a step'"'"'s tick counted as a segment of its own (later goals take the wrong segment)'
bug bumpless-ignores-weight core 1 'integral = ki != 0 \? \(lastOut - kp \* ep\) / ki : 0\.0;' \
  'integral = ki != 0 ? (lastOut - kp * e) / ki : 0.0;' \
  'bumpless start: the integral continues the manual output with the error, not b sp - pv'
bug w180-positive-axis core 1 '            if \(f\(x\)\.real\(\) < 0\) return x;' '            return x;' \
  'margins: a phase rising through 0 degrees taken for the -180 crossing'
bug fixed-kp-free core 1 'if \(fixed\(TuningKey::Kp\) && o\.kp != t\.kp\)' 'if (false)' \
  'fijos: kp fixed but a tuning that changes it accepted'
bug fixed-td-free core 1 'const std::uint32_t given = key == TuningKey::TiMs \? o\.tiMs : o\.tdMs;' \
  'const std::uint32_t given = key == TuningKey::TiMs ? o.tiMs : t.tdMs;' \
  'fijos: td_ms fixed but a tuning that changes it accepted'
bug fixed-kd-free core 1 'const double given = key == TuningKey::Ki \? \*o\.ki : \*o\.kd;' \
  'const double given = key == TuningKey::Ki ? *o.ki : t.kd;' \
  'fijos: kd fixed but a tuning that changes it accepted'
bug noise-first-stage core 1 'const double n = i == last \? noise_ : 0\.0;' 'const double n = i == 0 ? noise_ : 0.0;' \
  'plant: --noise disturbs the first stage instead of the last'
bug summary-width-bytes core 1 'width = std::max\(width, Utf8Chars\(s\.student\)\);' 'width = std::max(width, s.student.size());' \
  'class table: the summary column measured in bytes'
bug max-dev-signed core 1 'r\.maxDev = std::max\(r\.maxDev, ae\);' 'r.maxDev = std::max(r.maxDev, e);' \
  'load metrics: the largest deviation only counts pv below the set point'
bug rmse-whole-record core 1 'fit\.rmse = std::sqrt\(best\.best\.cost / static_cast<double>\(m - r\.stepTick\)\);' \
  'fit.rmse = std::sqrt(best.best.cost / static_cast<double>(m));' \
  'identification: the RMSE divided over the whole record, the rest before the step too'
bug model-curve-early core 1 'const std::size_t back = 1 \+ fit\.deadTicks;' 'const std::size_t back = fit.deadTicks;' \
  'identification: the model curve drawn one tick early'
bug output-close-unchecked core 1 '    if \(wrote\) \{' '    if (false) {' \
  'simulator: a failed flush or close of stdout exits as if written'
bug bom-refused core 1 'if \(text\.starts_with\(kByteOrderMark\)\) text\.remove_prefix\(kByteOrderMark\.size\(\)\);' ';' \
  'exercise reader: a byte-order mark refused as a key with an accent'
bug identify-unbounded core 1 'if \(o\.seconds > kMaxIdentifySeconds\) \{' 'if (false) {' \
  'simulator: --identify step records any length (memory grows with --seconds)'
bug needed-from-own-fit core 1 'estimateNeed \? EstimateNeededTicks\(r, best, stages, intervalMs\) : NeededTicks\(best, stages\)' \
  'NeededTicks(best, stages)' \
  'identification: a short record asks for what its own extrapolated fit needs (hours for slow stages)'
bug no-response-yet core 1 'result\.afterStepMs <= MaxIdentifyDeadMs \? IdentifyError::NoResponseYet' \
  'false ? IdentifyError::NoResponseYet' \
  'identification: a record that ends within the longest dead time says the plant did not answer'
bug decomposed-accent-taken core 1 '        if \(IsCombiningAccent\(c\)\) \{' '        if (false) {' \
  'student identifiers: "josé" decomposed taken as another student'
bug surrogate-taken core 1 '\(lead == 0xED && second > 0x9F\) \|\| ' '' \
  'UTF-8: surrogates taken as characters'
bug c1-control-taken core 1 'if \(c < 0x20 \|\| \(c >= 0x7F && c <= 0x9F\)\) return' 'if (c < 0x20 || c == 0x7F) return' \
  'student identifiers: C1 controls taken'
bug gain-unbounded core 1 'if \(std::fabs\(g\.value\) > kMaxGain\)' 'if (false)' \
  'gains: Kp near 1e308 accepted (inf in the p column)'
bug limit-fixed-digits core 1 'FormatReadable\(c\.limit, 4\)' 'FormatFixed(c.limit, 0, 4)' \
  'verdict table: a limit of 1e308 printed with 309 digits'
bug rules-ti-zero-kept core 1 '            if \(row\.tiMs == 0u\) \{' '            if (false) {' \
  'tuning rules: a PI whose TI rounds to 0 ms printed as a PI'
bug rules-kp-zero-kept core 1 'if \(std::fabs\(raw\.kp\) < MinBoxGain\) \{' 'if (false) {' \
  'tuning rules: a row whose Kp its box writes as 0 printed'
bug relay-gain-band core 1 'if \(!\(std::fabs\(gain\) \* d > h\)\) return' 'if (false) return' \
  'relay: a gain that keeps the level inside the band not refused'
bug toml-overflow-syntax core 1 '            if \(retry\) \{' '            if (false) {' \
  'exercise reader: a number past 64 bits called a syntax fault, not out of its key'"'"'s range'
bug int32-overflow-not-integer core 1 'Refuse\(whole \? "fuera de rango \(" \+ range \+ "\)" : "no es un número entero"\);' \
  'Refuse("no es un número entero");' \
  'simulator: --d-filter 2147483648 called not an integer'
bug class-kind-exercise core 1 'kMaxClassBytes, "lista de la clase"' 'kMaxClassBytes, "ejercicio"' \
  'simulator: a pipe given to --grade called an exercise'

index_of() {
  local i
  for i in "${!names[@]}"; do
    if [ "${names[$i]}" = "$1" ]; then echo "$i"; return 0; fi
  done
  return 1
}

die() { echo "mutants: $*" >&2; exit 2; }

# The one file:line where pattern i matches in tree $1; dies unless exactly one.
locate() {
  local tree=$1 i=$2 hits
  hits=$(cd "$tree" && grep -rnoE --include='*.cpp' --include='*.h' -- "${patterns[$i]}" src tools || true)
  local n
  n=$(printf '%s' "$hits" | grep -c . || true)
  if [ "$n" -ne 1 ]; then
    echo "mutants: ${names[$i]}: pattern '${patterns[$i]}' matches $n times in src/ and tools/ (needs exactly 1)" >&2
    [ -n "$hits" ] && printf '%s\n' "$hits" | sed 's/^/  /' >&2
    exit 2
  fi
  printf '%s\n' "$hits" | cut -d: -f1,2
}

selected=()
if [ "${1:-}" = "--list" ]; then
  for i in "${!names[@]}"; do
    at=$(locate "$repo" "$i")
    printf '%-22s %-4s %s\n    %s\n' "${names[$i]}" "${modes[$i]}" "$at" "${whats[$i]}"
  done
  exit 0
fi
if [ $# -eq 0 ]; then
  selected=("${!names[@]}")
else
  for name in "$@"; do
    i=$(index_of "$name") || die "no bug named '$name' (see --list)"
    selected+=("$i")
  done
fi

scratch=$(mktemp -d /tmp/corvelan-mutants.XXXXXX)
if [ "${KEEP:-0}" = 1 ]; then
  echo "mutants: scratch folder $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi
tree=$scratch/src
mkdir -p "$tree"
if [ -n "${REV:-}" ]; then
  git -C "$repo" archive "$REV" | tar -x -C "$tree"
else
  # The working tree as it stands, uncommitted edits included.
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard --deduplicate |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -x -C "$tree"
fi

# Check every selected pattern before the first build.
declare -A where
for i in "${selected[@]}"; do where[$i]=$(locate "$tree" "$i"); done

# Objects shared with the developers' own builds: same flags, same depth.
export CCACHE_BASEDIR=$tree CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen

declare -A configured
build_dir() { echo "$tree/build/mutants-$1"; }

configure() {
  local mode=$1 b ui=OFF
  b=$(build_dir "$mode")
  [ -n "${configured[$mode]:-}" ] && return 0
  [ "$mode" = ui ] && ui=ON
  echo "mutants: configuring the $mode build" >&2
  cmake -S "$tree" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELAN_BUILD_UI=$ui \
    -DCORVELAN_BUILD_BENCH=OFF >"$scratch/configure-$mode.log" 2>&1 ||
    die "configure ($mode) failed: $scratch/configure-$mode.log"
  configured[$mode]=1
}

# Builds; false when the build fails.
build() {
  local mode=$1 b
  b=$(build_dir "$mode")
  if [ "$mode" = core ]; then
    # The firmware, where the AVR tool chain made a target of it, is installed.
    local extra=()
    ninja -C "$b" -t targets all 2>/dev/null | grep -q '^corvelan_firmware:' && extra=(corvelan_firmware)
    cmake --build "$b" -j"$jobs" --target corvelan_unit_tests corvelan-sim corvelan_device_tests \
      corvelan_board_tests "${extra[@]}" >"$scratch/build.log" 2>&1
  else
    cmake --build "$b" -j"$jobs" >"$scratch/build.log" 2>&1
  fi
}

# Runs the suite once; prints the names of the tests that failed, one a line.
failures() {
  local b log
  b=$(build_dir "$1")
  log=$b/Testing/Temporary/LastTestsFailed.log
  rm -f "$log"
  ctest --test-dir "$b" -j"$jobs" --timeout 300 >"$scratch/ctest.log" 2>&1 || true
  [ -f "$log" ] && cut -d: -f2- "$log"
  return 0
}

# The suite must be green before any bug, or its verdicts mean nothing.
declare -A baseline_done
baseline() {
  local mode=$1 failed
  [ -n "${baseline_done[$mode]:-}" ] && return 0
  configure "$mode"
  echo "mutants: building and testing the $mode build without any bug" >&2
  build "$mode" || die "the $mode build fails without any bug: $scratch/build.log (KEEP=1 keeps it)"
  failed=$(failures "$mode")
  [ -z "$failed" ] || die "the $mode suite fails without any bug:"$'\n'"$failed"
  baseline_done[$mode]=1
}

results=()
for i in "${selected[@]}"; do
  name=${names[$i]} mode=${modes[$i]} n=${RUNS:-${runs[$i]}}
  baseline "$mode"
  file=$tree/${where[$i]%%:*}
  cp "$file" "$scratch/original"
  sed -E -i "s"$'\x01'"${patterns[$i]}"$'\x01'"${replacements[$i]}"$'\x01' "$file"
  cmp -s "$file" "$scratch/original" && die "$name: the replacement changed nothing in ${where[$i]}"
  echo "mutants: $name (${where[$i]}): building, then $n run(s)" >&2
  if ! build "$mode"; then
    results+=("$name|${where[$i]}|does not build|see the compiler")
  else
    declare -A count=()
    caught=0
    for ((r = 0; r < n; r++)); do
      failed=$(failures "$mode")
      [ -n "$failed" ] && caught=$((caught + 1))
      while IFS= read -r t; do
        [ -n "$t" ] && count[$t]=$((${count[$t]:-0} + 1))
      done <<<"$failed"
    done
    by=""
    for t in $(printf '%s\n' "${!count[@]}" | sort); do
      if [ "$n" -eq 1 ]; then by+="${by:+, }$t"; else by+="${by:+, }$t (${count[$t]}/$n)"; fi
    done
    if [ "$n" -eq 1 ]; then
      verdict=$([ "$caught" -eq 1 ] && echo yes || echo NO)
    else
      verdict="$caught/$n$([ "$caught" -eq 0 ] && echo ' NO' || true)"
    fi
    results+=("$name|${where[$i]}|$verdict|${by:--}")
    unset count
  fi
  cp "$scratch/original" "$file"
done

echo
printf '%-22s %-34s %-8s %s\n' bug where caught "caught by"
for row in "${results[@]}"; do
  IFS='|' read -r name at verdict by <<<"$row"
  printf '%-22s %-34s %-8s %s\n' "$name" "$at" "$verdict" "$by"
done
echo
for i in "${selected[@]}"; do printf '%-22s %s\n' "${names[$i]}" "${whats[$i]}"; done
