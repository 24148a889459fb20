#!/bin/sh
# The window's album table with 20,000 albums: filled (at once and in a run's batches), sorted
# and filtered, each as a ratio of filling the window's list with the same albums' lines:
#   bench/window/table.sh BUILD_DIR [ALBUMS] [RUNS]
# The window runs under Xvfb when it is installed (as a user would see it), else on Qt's
# offscreen platform.
set -eu

BUILD=$(cd "${1:-build}" && pwd)
BENCH=$BUILD/app/bench_window_table
cmake --build "$BUILD" --target bench_window_table >/dev/null
WORK=$(mktemp -d)
XPID=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

if command -v Xvfb >/dev/null; then
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
    XPID=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WORK/display")" QT_QPA_PLATFORM=xcb
else
    export QT_QPA_PLATFORM=offscreen
fi
: >"$WORK/ploq.ini"
HOME=$WORK XDG_CONFIG_HOME=$WORK/config PLOQ_SETTINGS=$WORK/ploq.ini "$BENCH" "${2:-20000}" "${3:-5}"
