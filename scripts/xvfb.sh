# Sourced by the scripts that run the window on a virtual X screen: starts
# Xvfb on the first free display from :99 up and sets display, workdir (a
# scratch folder), xvfb_pid and app_pid (for the caller's program). On exit the
# program and Xvfb are stopped and the scratch folder goes. XVFB_SCREEN sets
# the screen (1024x768x24 unless given).

display_no=99
while [[ -e /tmp/.X${display_no}-lock || -e /tmp/.X11-unix/X${display_no} ]]; do
    display_no=$((display_no + 1))
done
display=":$display_no"

xvfb_pid=""
app_pid=""
workdir=$(mktemp -d)
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xwininfo -display "$display" -root >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$workdir/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
