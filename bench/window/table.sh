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

# shellcheck source=bench/window/display.sh
. "$(dirname "$0")/display.sh"
start_display
: >"$WORK/ploq.ini"
HOME=$WORK XDG_CONFIG_HOME=$WORK/config PLOQ_SETTINGS=$WORK/ploq.ini "$BENCH" "${2:-20000}" "${3:-5}"
