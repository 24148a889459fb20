#!/usr/bin/env bash
# Runs every fuzz target for a while: each target named by a folder of fuzz/corpus/, over a
# scratch copy of that folder and over tests/data/corrupt/ (the inputs that once broke
# something). libFuzzer adds what it finds to its first corpus folder, so the committed seeds
# are never that folder. A crash, a timeout or running out of memory fails the run; the input
# that did it is kept under BUILD/fuzz-run/<target>/artifacts/.
#
# SECONDS is the whole run's time, shared among the targets by weight: the audio readers take
# untrusted files of every kind and hold most of the code, so they get half: the MP3 readers
# (MPEG frames, free format, resync across junk, Xing/VBRI/LAME headers, four kinds of tags) 3/8
# and the other formats' (TagLib on the bounded file) 1/8; the list files a fifth; the settings
# file and the templates most of the rest; the facts cache's stored entries (one small decoder)
# the last sixteenth. With the default of 480 seconds (CI's share of its time): fuzz_mpegaudio
# 180 s, fuzz_formats 60 s, fuzz_lists 90 s, fuzz_inifile 60 s, fuzz_template 60 s,
# fuzz_factscoding 30 s.
#
#   fuzz/run.sh BUILD [SECONDS]     (make fuzz FUZZ_SECONDS=...; BUILD holds fuzz/<target>)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD [SECONDS]}" && pwd)
seconds=${2:-480}

# A target's weight: its share of the time is weight / 32.
weight() {
    case $1 in
        fuzz_mpegaudio) echo 12 ;;
        fuzz_formats) echo 4 ;;
        fuzz_lists) echo 6 ;;
        fuzz_factscoding) echo 2 ;;
        *) echo 4 ;;
    esac
}
total_weight=0
for seeds in "$root"/fuzz/corpus/*/; do total_weight=$((total_weight + $(weight "$(basename "$seeds")"))); done

# A broken rule aborts: AddressSanitizer then prints where, with file and line numbers when it
# finds the symbolizer (llvm-14; not on PATH without Debian's "llvm" package).
export ASAN_OPTIONS="handle_abort=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

# Inputs longer than the readers ever look at only slow the fuzzer down. The audio reader reads
# blocks at the start, the middle and the end: 20000 bytes keep all three apart.
max_len() {
    case $1 in
        fuzz_mpegaudio | fuzz_formats) echo 20000 ;;
        *) echo 4096 ;;
    esac
}

# How long one input may take. TagLib's ASF reader parses as many attributes as a 2-byte count
# claims, each a few reads past the end of a short file: a 700-byte file costs 0.4 s in a release
# build and 5 to 15 s under the sanitizers and libFuzzer's instrumentation. Bounded, no hang.
input_timeout() {
    case $1 in
        fuzz_formats) echo 30 ;;
        *) echo 10 ;;
    esac
}

failed=()
for seeds in "$root"/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    work=$build/fuzz-run/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -R "$seeds." "$work/corpus/"
    share=$((seconds * $(weight "$target") / total_weight))
    [ "$share" -ge 1 ] || share=1
    echo "$target: $share seconds"
    "$build/fuzz/$target" -max_total_time="$share" -max_len="$(max_len "$target")" -timeout="$(input_timeout "$target")" \
        -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$root/tests/data/corrupt" >"$work/log" 2>&1
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/log"), no failure"
    else
        failed+=("$target")
        echo "$target: FAILED (exit status $status); the end of its log ($work/log):"
        tail -n 60 "$work/log"
        echo "$target: the input that failed it:"
        find "$work/artifacts" -type f | grep . || echo "(none written)"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}"
    exit 1
fi
