#!/bin/sh
# A slow network share, simulated: `ploqmaker-cli list --jobs N` for N = 1 to 32 under the
# LD_PRELOAD library ploq-bench-slowio, which adds PLOQ_SLOW_US microseconds (default 2000) to
# every open and read under the tree, as the round trips of a NAS do. Prints wall seconds and
# the speed-up over one job for each N, next to the floor with as many reader threads, and
# checks that every list equals the one-job list; then the list with its default number of jobs.
#   bench/slowshare.sh BUILD_DIR [TREE]   (default: the 2000-file tree of bench/run.sh)
set -eu
BUILD=${1:?usage: bench/slowshare.sh BUILD_DIR [TREE]}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
SLOWIO=$BUILD/bench/libploq-bench-slowio.so
[ -f "$SLOWIO" ] || { echo "bench: $SLOWIO is missing (build first)" >&2; exit 1; }
TREE=${2:-$(tree 2000 10)}
[ -d "$TREE" ] || { echo "bench: $TREE is not a folder" >&2; exit 2; }
TREE=$(cd "$TREE" && pwd -P)
SLOW_US=${PLOQ_SLOW_US:-2000}
jobs_note

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$("$FLOOR" "$TREE" | awk '{ print $1 }')  # also warms the page cache: only the delay counts
"$CLI" list --defaults --no-cache "$TREE" >/dev/null

# Every list reads its files (--no-cache): the facts cache would answer every run after the
# first one (bench/cache.sh measures it).
slow() {  # slow COMMAND... under the slow share, the tree being the share
  PLOQ_SLOW_PREFIX=$TREE PLOQ_SLOW_US=$SLOW_US LD_PRELOAD=$SLOWIO "$@"
}

echo "slow share: $files files ($TREE), ${SLOW_US} us added to every open and read"
printf '  %4s %10s %9s   %14s %9s\n' jobs "list s" speed-up "floor s" speed-up
for n in 1 2 4 8 16 32; do
  # shellcheck disable=SC2046  # "--jobs N" or nothing
  s=$(wall "$work/list-$n" slow "$CLI" list --defaults --no-cache $(jobs_arg "$n") "$TREE")
  f=$(wall "$work/floor-$n" slow "$FLOOR" --threads "$n" "$TREE")
  [ "$n" = 1 ] && { s1=$s; f1=$f; }
  awk -v n="$n" -v s="$s" -v s1="$s1" -v f="$f" -v f1="$f1" 'BEGIN {
    printf "  %4d %10.2f %8.2fx   %14.2f %8.2fx\n", n, s, s1 / s, f, f1 / f }'
  cmp -s "$work/list-1" "$work/list-$n" || {
    echo "bench: list $(jobs_arg "$n") printed another list than with one job" >&2; exit 1; }
  cmp -s "$work/floor-1" "$work/floor-$n" || {
    echo "bench: the floor with $n threads read other files or bytes than with one" >&2; exit 1; }
done
# The default: the workers grow by themselves once reads are seen to take a share's time.
s=$(wall "$work/list-auto" slow "$CLI" list --defaults --no-cache "$TREE")
awk -v s="$s" -v s1="$s1" 'BEGIN { printf "  %4s %10.2f %8.2fx   (list with its default jobs)\n", "auto", s, s1 / s }'
cmp -s "$work/list-1" "$work/list-auto" || { echo "bench: list with its default jobs printed another list" >&2; exit 1; }
echo "output identical"
