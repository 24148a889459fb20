#!/bin/sh
# Peak memory of `ploqmaker-cli list` on 200,000 files (20,000 albums, about 4 GB, made once in
# $PLOQ_BENCH_DIR): with one job and with the default number of workers, and their ratio. The
# workers may hold a bounded number of files' facts ahead of the list, never the whole tree.
#   bench/memory.sh BUILD_DIR [TREE]
set -eu
BUILD=${1:?usage: bench/memory.sh BUILD_DIR [TREE]}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
if [ $# -lt 2 ] && [ ! -f "$ROOT/tree-200000-10/.complete" ]; then echo "making the 200,000-file tree once (minutes) ..."; fi
TREE=${2:-$(tree 200000 10)}
[ -d "$TREE" ] || { echo "bench: $TREE is not a folder" >&2; exit 2; }
jobs_note

# shellcheck disable=SC2046  # "--jobs 1" or nothing
one_kb=$(measure "$CLI" list --defaults --no-cache $(jobs_arg 1) "$TREE" | cut -d' ' -f2)
many_kb=$(measure "$CLI" list --defaults --no-cache "$TREE" | cut -d' ' -f2)
files=$(find "$TREE" -name '*.mp3' | wc -l)
one=$(if [ -n "$JOBS_OPTION" ]; then echo "list $(jobs_arg 1)"; else echo "list (no --jobs)"; fi)
echo "peak memory (resident), $files files ($TREE):"
printf '  %-22s %10s kB\n' "$one" "$one_kb" "list (default jobs)" "$many_kb"
awk -v a="$many_kb" -v b="$one_kb" 'BEGIN {
  r = a / b; printf "  ratio default/one job: %.2f (target <= 1.20): %s\n", r, r <= 1.20 ? "met" : "MISSED" }'
