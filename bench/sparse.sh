#!/bin/sh
# The exact-duration walk on sparse files: 3 seconds of lame's 128 kbit/s output (with its Info
# header) at the start of a 2 GiB and of an 8 GiB sparse file, measured by `inspect
# --exact-duration` and listed by `list --exact-duration`, against `cat` of the audio part alone
# (48 KB: the time of a process that reads what there is to read). farm-bench runs them in turn
# and gives medians and ratios.
#   bench/sparse.sh BUILD_DIR [RUNS]      (the files are kept in $PLOQ_BENCH_DIR)
set -eu
BUILD=${1:?usage: bench/sparse.sh BUILD_DIR [RUNS]}
RUNS=${2:-5}
CLI=$(cd "$BUILD" && pwd)/bin/ploqmaker-cli
DIR=${PLOQ_BENCH_DIR:-${TMPDIR:-/tmp}/ploq-bench}/sparse
command -v farm-bench >/dev/null || { echo "bench/sparse.sh: farm-bench is needed" >&2; exit 1; }
if [ ! -f "$DIR/.complete" ]; then
  rm -rf "$DIR"
  mkdir -p "$DIR/2g/Band-Album" "$DIR/8g/Band-Album"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=f=440:d=3:r=44100" -ac 2 -y "$DIR/a.wav"
  lame --quiet -b 128 "$DIR/a.wav" "$DIR/audio.mp3"
  rm "$DIR/a.wav"
  cp "$DIR/audio.mp3" "$DIR/2g/Band-Album/01.mp3"
  truncate -s 2G "$DIR/2g/Band-Album/01.mp3"
  cp "$DIR/audio.mp3" "$DIR/8g/Band-Album/01.mp3"
  truncate -s 8G "$DIR/8g/Band-Album/01.mp3"
  touch "$DIR/.complete"
fi
echo "audio: $(wc -c <"$DIR/audio.mp3") bytes; $("$CLI" inspect --exact-duration "$DIR/2g/Band-Album/01.mp3" |
  grep -E 'Modern\.(AudioEnd|DurationMs|DurationMethod)' | tr '\n' ' ')"
for size in 2g 8g; do
  echo "--- inspect --exact-duration on the $size sparse file (A) against cat of the audio (B)"
  farm-bench -n "$RUNS" --timeout 600 --vs "cat $DIR/audio.mp3" -- \
    "$CLI" inspect --exact-duration "$DIR/$size/Band-Album/01.mp3"
  echo "--- list --exact-duration of its folder (A) against cat of the audio (B)"
  farm-bench -n "$RUNS" --timeout 600 --vs "cat $DIR/audio.mp3" -- \
    "$CLI" list --defaults --no-cache --exact-duration "$DIR/$size"
done
