#!/usr/bin/env bash
# Takes a picture of the running program's window on a virtual X screen.
#
#   scripts/screenshot.sh BUILD_DIR OUT.png
#
# Starts Xvfb on a free display, runs BUILD_DIR/app/corvelan-rc with
# CORVELAN_DEMO=1 (the program then starts a run and moves the set point to
# 50 % once shown), waits for the loop to settle, saves the screen cropped to
# the window (WINDOW_TITLE: another of the program's windows, by the start of
# its title; WHOLE_SCREEN=1 keeps the whole screen, floating panels and all),
# PROGRAM_ARGS are given to the program (e.g. "--lang en", with
# WINDOW_TITLE="Corvelan - RC Circuit"),
# and stops the program and Xvfb. Needs Xvfb, ImageMagick's
# import and xwininfo (packages xvfb, imagemagick, x11-utils).
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR OUT.png" >&2
    exit 2
fi
build_dir=$1
out=$2
program="$build_dir/app/corvelan-rc"
[[ -x "$program" ]] && program=$(realpath "$program")
settle_s=${SETTLE_S:-4}
title=${WINDOW_TITLE:-"Corvelan - Circuito RC"}

[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
for tool in Xvfb import xwininfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

source "$(dirname "$0")/xvfb.sh"

# The run's log file lands beside the program only if "Guardar" is pressed;
# run from a scratch folder all the same.
(cd "$workdir" && DISPLAY="$display" XDG_CONFIG_HOME="$workdir/config" QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 CORVELAN_DEMO=1 \
    exec "$program" ${PROGRAM_ARGS:-}) >"$workdir/app.log" 2>&1 &
app_pid=$!

# Wait for the window, then let the loop run.
geometry=""
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || { echo "program ended early:" >&2; cat "$workdir/app.log" >&2; exit 1; }
    line=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep -F "\"$title" | head -n 1 || true)
    if [[ -n "$line" ]]; then
        # ... "Corvelan - Circuito RC": ("corvelan-rc" "corvelan-rc")  775x655+0+0  +124+56
        geometry=$(sed -E 's/.* ([0-9]+x[0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1+\2+\3/' <<<"$line")
        break
    fi
    sleep 0.1
done
sleep "$settle_s"

mkdir -p "$(dirname "$out")"
if [[ "${WHOLE_SCREEN:-0}" == 1 ]]; then
    import -display "$display" -window root "$out"
elif [[ "$geometry" =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]]; then
    import -display "$display" -window root -crop "$geometry" +repage "$out"
else
    echo "window not found; saving the whole screen" >&2
    import -display "$display" -window root "$out"
fi
echo "saved $out${geometry:+ (window $geometry)}"
