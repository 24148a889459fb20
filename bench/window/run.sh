#!/bin/sh
# The window's make-list against `ploqmaker-cli list` on the same tree of small MP3 files:
#   bench/window/run.sh BUILD_DIR [TREE]
# Without TREE, uses the benchmark tree of bench/run.sh: 20,000 files, 10 per album folder,
# made once by ploq-bench-tree in $PLOQ_BENCH_DIR. Prints the fastest of five runs of each and
# their ratio, and the slowest stop of the window's run (stop request to the run's end; the
# target is 100 ms at most); the window runs under Xvfb when it is installed (as a user would see it), else on
# Qt's offscreen platform.
set -eu

BUILD=$(cd "${1:-build}" && pwd)
CLI=$BUILD/bin/ploqmaker-cli
BENCH=$BUILD/app/bench_window_makelist
[ -x "$BENCH" ] || cmake --build "$BUILD" --target bench_window_makelist
WORK=$(mktemp -d)
XPID=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

TREE=${2:-}
if [ -z "$TREE" ]; then
    TREE=${PLOQ_BENCH_DIR:-${TMPDIR:-/tmp}/ploq-bench}/tree-20000-10
    if [ ! -f "$TREE/.complete" ]; then
        rm -rf "$TREE"
        "$BUILD/bench/ploq-bench-tree" "$TREE" 20000 10 >/dev/null && touch "$TREE/.complete"
    fi
fi

cd "$WORK"
"$CLI" list --defaults "$TREE" -o "$WORK/warm.txt"  # warm the file system cache
best=""
for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$CLI" list --defaults "$TREE" -o "$WORK/cli.txt"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
done
echo "ploqmaker-cli list: $best ms (fastest of 5), $(grep -c '' "$WORK/cli.txt") rows"

# shellcheck source=bench/window/display.sh
. "$(dirname "$0")/display.sh"
start_display
# A settings file without the option keys: the window reads classically, as the command line's
# --defaults does (a first start would turn the modern reading on).
: >"$WORK/ploq.ini"
HOME=$WORK XDG_CONFIG_HOME=$WORK/config PLOQ_SETTINGS=$WORK/ploq.ini "$BENCH" "$TREE" 5 | tee "$WORK/window.txt"
window=$(sed -n 's/^window make-list: \([0-9]*\) ms.*/\1/p' "$WORK/window.txt")
echo "ratio window / cli: $(awk "BEGIN { printf \"%.2f\", $window / $best }")"
grep '^window stop latency:' "$WORK/window.txt" >/dev/null || echo "window stop latency: not measured (every run ended first)"
