#!/bin/sh
# The window's start with a 16 MiB folder history and 16 MiB of presets against its start with
# none: the time to the end of the activation step (bench_window_start's own figure, the median of
# the runs) and the whole process's time and peak memory (farm-bench, when installed, else
# /usr/bin/time). Two histories: 1.5 million short entries (of which the window takes the newest
# 65,536), and 65,536 entries of 254 bytes (all taken).
#   bench/window/history.sh BUILD_DIR [RUNS]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
BENCH=$BUILD/app/bench_window_start
[ -x "$BENCH" ] || cmake --build "$BUILD" --target bench_window_start
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"

# settings NAME WIDTH COUNT: a folder with ploq.ini and both list files of COUNT entries of WIDTH
# bytes with CR LF (none for COUNT 0).
settings() {
  mkdir -p "$WORK/$1"
  printf '[common]\r\n' >"$WORK/$1/ploq.ini"
  if [ "$3" -gt 0 ]; then
    awk -v w="$2" -v n="$3" 'BEGIN { pad = sprintf("%0" w "d", 0)
      for (i = 0; i < n; i++) { e = "/" i "/" pad; printf "%s\r\n", substr(e, 1, w) } }' >"$WORK/$1/paths.zez"
    cp "$WORK/$1/paths.zez" "$WORK/$1/presets.zez"
  fi
}
settings none 0 0
settings short 9 1525201    # 11 bytes a line: 16.0 MiB
settings long 254 65536     # 256 bytes a line: 16 MiB exactly
for name in short long; do
  echo "$name: $(wc -c <"$WORK/$name/paths.zez") bytes of history and of presets"
done

start_ms() {  # start_ms NAME -> the median of RUNS starts as the window itself times them
  for _ in $(seq "$RUNS"); do
    PLOQ_SETTINGS=$WORK/$1/ploq.ini "$BENCH" 2>/dev/null | sed -n 's/^window start: \([0-9]*\) ms.*/\1/p'
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for name in none short long; do
  echo "$name: $(PLOQ_SETTINGS=$WORK/$name/ploq.ini "$BENCH" 2>/dev/null), median of $RUNS: $(start_ms "$name") ms"
done

if command -v farm-bench >/dev/null; then
  for name in short long; do
    echo "--- whole process, $name history and presets (A) against none (B)"
    farm-bench -n "$RUNS" --vs "env PLOQ_SETTINGS=$WORK/none/ploq.ini $BENCH" -- \
      env PLOQ_SETTINGS="$WORK/$name/ploq.ini" "$BENCH"
  done
else
  for name in none short long; do
    /usr/bin/time -f "$name: %e s wall, peak %M kB" env PLOQ_SETTINGS="$WORK/$name/ploq.ini" "$BENCH" >/dev/null
  done
fi
