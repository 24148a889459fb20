#!/usr/bin/env bash
# Runs every fuzz target for a while: each target named by a folder of fuzz/corpus/, over a
# scratch copy of that folder and over tests/data/corrupt/ (the inputs that once broke
# something). libFuzzer adds what it finds to its first corpus folder, so the committed seeds
# are never that folder. A crash, a timeout or running out of memory fails the run; the input
# that did it is kept under BUILD/fuzz-run/<target>/artifacts/.
#
#   fuzz/run.sh BUILD [SECONDS_PER_TARGET]     (make fuzz; BUILD holds fuzz/<target>)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: fuzz/run.sh BUILD [SECONDS_PER_TARGET]}" && pwd)
seconds=${2:-15}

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
        fuzz_mpegaudio) echo 20000 ;;
        *) echo 4096 ;;
    esac
}

failed=()
for seeds in "$root"/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    work=$build/fuzz-run/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -R "$seeds." "$work/corpus/"
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 \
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
