#!/bin/sh
# "all audio formats" on a tree of 20,000 FLAC, M4A (AAC) and Opus files in 2,000 album folders
# (made once under $PLOQ_BENCH_DIR from three short tagged files encoded by flac, ffmpeg and
# opusenc). Two comparisons, each quoted as farm-bench's median ratio:
#   warm: `list --all-formats` (default jobs) against a plain loop of TagLib's own file reading
#         over the same files (ploq-bench-taglibloop: FileRef with its audio properties), both
#         from the page cache;
#   cold: the same list with the page cache dropped before every run (needs root) against the
#         single-thread floor (walk, open, 64 KiB at the start and 3586 bytes at the end, close).
#   bench/allformats.sh BUILD_DIR [RUNS]   (RUNS: farm-bench's runs of each command, default 5)
set -eu
BUILD=${1:?usage: bench/allformats.sh BUILD_DIR [RUNS]}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
RUNS=${2:-5}
LOOP=$BUILD/bench/ploq-bench-taglibloop
[ -x "$LOOP" ] || { echo "bench: $LOOP is missing (build first)" >&2; exit 1; }
for tool in sox flac ffmpeg opusenc farm-bench; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make deps)" >&2; exit 1; }
done

TREE=$ROOT/formats-20000
if [ ! -f "$TREE/.complete" ]; then
  rm -rf "$TREE"
  mkdir -p "$TREE"
  src=$(mktemp -d)
  sox -n -r 44100 -c 2 -b 16 "$src/s.wav" synth 0.5 pinknoise vol 0.3
  flac -s -T ARTIST=Bench -T ALBUM=Album -T DATE=2020 -o "$src/t.flac" "$src/s.wav"
  ffmpeg -v error -i "$src/s.wav" -c:a aac -b:a 96k -metadata artist=Bench -metadata album=Album "$src/t.m4a"
  opusenc --quiet --artist Bench --album Album "$src/s.wav" "$src/t.opus"
  a=0
  while [ $a -lt 2000 ]; do
    d=$TREE/$((a / 100))/Bench-Album$a
    mkdir -p "$d"
    for t in 0 1 2 3; do cp "$src/t.flac" "$d/$t.flac"; done
    for t in 4 5 6; do cp "$src/t.m4a" "$d/$t.m4a"; done
    for t in 7 8 9; do cp "$src/t.opus" "$d/$t.opus"; done
    a=$((a + 1))
  done
  rm -rf "$src"
  touch "$TREE/.complete"
fi
files=$(find "$TREE" -type f ! -name '.*' | wc -l)
echo "tree: $TREE, $files files, $(du -sh "$TREE" | cut -f1)"

list="$CLI list --defaults --no-cache --all-formats $TREE"
echo
echo "warm: list --all-formats (A) against TagLib's own reading in a loop (B)"
$list >/dev/null
farm-bench -n "$RUNS" --timeout 1800 --vs "$LOOP $TREE" -- $list

if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  echo
  echo "cold: list --all-formats (A) against the single-thread floor (B), page cache dropped before each run"
  drop="sync; echo 3 >/proc/sys/vm/drop_caches"
  farm-bench -n "$RUNS" --warmup 0 --timeout 3600 --vs "sh -c '$drop; exec $FLOOR --all-files $TREE'" \
    -- sh -c "$drop; exec $list"
else
  echo "cold: skipped (dropping the page cache needs root)"
fi
