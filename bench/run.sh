#!/bin/sh
# Times `ploqmaker-cli list` against the floor (walk, open, read a block at each end, close) on one
# synthetic tree; the unicode list, "all tag versions" and "exact durations" (every file has an
# Info header) against the classic list; the exact-duration walk over 200 files without a
# Xing header against `cat` of the same files, in MB/s; and shows that memory does not grow
# with the number of files.
#   bench/run.sh BUILD_DIR [FILES]      (default 20000 files; trees are kept in $PLOQ_BENCH_DIR)
set -eu
# Every reading run passes --no-cache: with the facts cache, each run after the first would be
# answered from it (bench/cache.sh measures the cache).
BUILD=${1:?usage: bench/run.sh BUILD_DIR [FILES]}
FILES=${2:-20000}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

vbr_tree() {  # vbr_tree FILES SECONDS -> path of a tree of VBR files without a Xing header
  dir=$ROOT/vbr-$1-$2
  [ -f "$dir/.complete" ] || { rm -rf "$dir"; "$TREE_TOOL" --vbr-without-header "$2" "$dir" "$1" "$1" >/dev/null &&
                               touch "$dir/.complete"; }
  echo "$dir"
}

small=$(tree $((FILES / 10)) 10)
big=$(tree "$FILES" 10)
few=$(tree "$FILES" 100)  # as many files in a tenth of the albums
scan=$(vbr_tree 200 180)  # three-minute tracks
# Warm the page cache so both sides read from memory.
"$FLOOR" "$big" >/dev/null
"$CLI" list --defaults --no-cache "$big" >/dev/null

set -- $(measure "$FLOOR" "$big"); floor_s=$1; floor_kb=$2; floor_cpu=$3
set -- $(measure "$CLI" list --defaults --no-cache "$big"); list_s=$1; list_kb=$2; list_cpu=$3
set -- $(measure "$CLI" list --defaults --no-cache --unicode "$big"); unicode_s=$1; unicode_cpu=$3
set -- $(measure "$CLI" list --defaults --no-cache --all-tags "$big"); alltags_s=$1; alltags_cpu=$3
set -- $(measure "$CLI" list --defaults --no-cache --exact-duration "$big"); exact_s=$1; exact_cpu=$3
set -- $(measure "$CLI" list --defaults --no-cache "$small"); small_kb=$2
set -- $(measure "$CLI" list --defaults --no-cache "$few"); few_kb=$2
lines=$("$CLI" list --defaults --no-cache "$big" | wc -l)

echo "tree: $FILES files, $lines album lines ($big)"
echo "floor:              ${floor_s}s wall, ${floor_cpu}s CPU, peak ${floor_kb} kB"
echo "ploqmaker-cli list: ${list_s}s wall, ${list_cpu}s CPU, peak ${list_kb} kB"
awk -v a="$list_s" -v b="$floor_s" -v c="$list_cpu" -v d="$floor_cpu" 'BEGIN {
  if (b > 0 && d > 0) printf "ratio list/floor:   %.2f wall, %.2f CPU\n", a / b, c / d
  else print "ratio list/floor:   floor too fast to measure" }'
echo "ploqmaker-cli list --unicode: ${unicode_s}s wall, ${unicode_cpu}s CPU"
awk -v a="$unicode_s" -v b="$list_s" -v c="$unicode_cpu" -v d="$list_cpu" 'BEGIN {
  if (b > 0 && d > 0) printf "ratio unicode/classic: %.2f wall, %.2f CPU\n", a / b, c / d }'
echo "memory: ${small_kb} kB for $((FILES / 10)) files in $((FILES / 100)) albums," \
     "${list_kb} kB for $FILES files in $((FILES / 10)) albums," \
     "${few_kb} kB for $FILES files in $((FILES / 100)) albums"
echo "ploqmaker-cli list --all-tags: ${alltags_s}s wall, ${alltags_cpu}s CPU"
awk -v a="$alltags_s" -v b="$list_s" -v c="$alltags_cpu" -v d="$list_cpu" 'BEGIN {
  if (b > 0 && d > 0) printf "ratio all-tags/classic: %.2f wall, %.2f CPU\n", a / b, c / d }'
echo "ploqmaker-cli list --exact-duration: ${exact_s}s wall, ${exact_cpu}s CPU"
awk -v a="$exact_s" -v b="$list_s" -v c="$exact_cpu" -v d="$list_cpu" 'BEGIN {
  if (b > 0 && d > 0) printf "ratio exact-duration/classic: %.2f wall, %.2f CPU\n", a / b, c / d }'

# The walk over every frame, warm: the best of three runs each.
best() {  # best COMMAND... -> the shortest wall time of three runs
  b=
  for _ in 1 2 3; do
    t=$(measure "$@" | cut -d' ' -f1)
    b=$(awk -v t="$t" -v b="$b" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  echo "$b"
}
bytes=$(find "$scan" -name '*.mp3' -printf '%s\n' | awk '{ s += $1 } END { print s }')
find "$scan" -name '*.mp3' -exec cat {} + >/dev/null
scan_s=$(best "$CLI" list --defaults --no-cache --exact-duration "$scan")
cat_s=$(best sh -c 'find "$1" -name "*.mp3" -exec cat {} + >/dev/null' sh "$scan")
awk -v n="$bytes" -v a="$scan_s" -v b="$cat_s" 'BEGIN {
  printf "exact-duration walk: 200 files without a Xing header, %.0f MB: ", n / 1e6
  if (a > 0 && b > 0) printf "%.0f MB/s (cat: %.0f MB/s, ratio %.2f)\n", n / 1e6 / a, n / 1e6 / b, a / b
  else print "too fast to measure" }'
