#!/bin/sh
# The facts cache: what a second run of `ploqmaker-cli list` costs once the first has filled the
# cache, and what filling it costs the first run. Interleaved rounds on the 20,000-file tree, each
# with: the floor by one thread (walk, open, 64 KiB read at the start, 3586 bytes at the end,
# close), `list --no-cache`, a first run (the cache file removed before it) and a second run
# (the cache the first one wrote). Warm, and cold (page cache dropped before every run, needs
# root: the cache file is cold too). Printed: medians of each round's ratios; the cache's bytes
# per file. Then the same on the slow-share simulation (bench/slowio.c, 2 ms a request, the
# 2,000-file tree): the second run against the first.
#   bench/cache.sh BUILD_DIR [TREE] [ROUNDS]   (default: the 20000-file tree of bench/run.sh, 5)
set -eu
BUILD=${1:?usage: bench/cache.sh BUILD_DIR [TREE] [ROUNDS]}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
TREE=${2:-$(tree 20000 10)}
ROUNDS=${3:-5}
case $ROUNDS in '' | *[!0-9]* | 0*) echo "bench: ROUNDS must be a number from 1" >&2; exit 2 ;; esac
TREE=$(cd "$TREE" && pwd -P)
SLOWIO=$BUILD/bench/libploq-bench-slowio.so

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
export PLOQ_CACHE="$work/facts.sqlite"
files=$("$FLOOR" "$TREE" | awk '{ print $1 }')
[ "$files" -gt 0 ] || { echo "bench: no MP3 files under $TREE" >&2; exit 2; }

can_drop=no
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ] && sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  can_drop=yes
fi
drop() {  # the tree and the cache file cold, the programs warm again
  sync
  echo 3 >/proc/sys/vm/drop_caches
  "$CLI" --version >/dev/null
  "$FLOOR" --threads 2 "$work/empty" >/dev/null
}

run_variant() {  # run_variant NAME [WRAPPER...] -> seconds; the list in $work/out
  v=$1; shift
  case $v in
    floor) wall "$work/out" "$@" "$FLOOR" "$TREE" ;;
    nocache) wall "$work/out" "$@" "$CLI" list --defaults --no-cache "$TREE" ;;
    first) rm -f "$PLOQ_CACHE" "$PLOQ_CACHE-wal" "$PLOQ_CACHE-shm"
           wall "$work/out" "$@" "$CLI" list --defaults "$TREE" ;;
    second) wall "$work/out" "$@" "$CLI" list --defaults "$TREE" ;;
  esac
}

rounds() {  # rounds MODE: seconds per round in $work/MODE.VARIANT; every list equals the first
  mode=$1
  r=1
  while [ "$r" -le "$ROUNDS" ]; do
    for v in floor nocache first second; do
      [ "$mode" = cold ] && drop
      run_variant "$v" >>"$work/$mode.$v"
      if [ "$v" != floor ]; then
        if [ -f "$work/list" ]; then
          cmp -s "$work/list" "$work/out" || { echo "bench: list ($v) printed another list" >&2; exit 1; }
        else
          mv "$work/out" "$work/list"
        fi
      fi
    done
    r=$((r + 1))
  done
}

ratio() {  # ratio MODE A B -> median of the rounds' A / B
  paste -d' ' "$work/$1.$3" "$work/$1.$2" | awk '$1 > 0 { printf "%.4f\n", $2 / $1 }' | median
}

report() {  # report MODE TITLE
  echo "$2"
  for v in floor nocache first second; do
    printf '  %-10s median %8.3f s  %5.2fx floor\n' "$v" "$(median <"$work/$1.$v")" "$(ratio "$1" "$v" floor)"
  done
  printf '  first run / --no-cache: %.2f (target <= 1.1)\n' "$(ratio "$1" first nocache)"
  printf '  second run / floor:     %.2f (target <= %s)\n' "$(ratio "$1" second floor)" "$3"
}

echo "tree: $files files ($TREE), $ROUNDS rounds"
rounds warm
report warm "warm:" 0.35
bytes=$(stat -c %s "$PLOQ_CACHE")
echo "cache file: $bytes bytes, $(awk -v b="$bytes" -v n="$files" 'BEGIN { printf "%.0f", b / n }') bytes a file"
if [ "$can_drop" = yes ]; then
  rounds cold
  report cold "cold (page cache dropped before every run):" 0.25
else
  echo "cannot drop the page cache (needs root): no cold figures"
fi

# The slow share: every open and read of the tree waits PLOQ_SLOW_US.
if [ -f "$SLOWIO" ]; then
  SHARE=$(tree 2000 10)
  SHARE=$(cd "$SHARE" && pwd -P)
  TREE=$SHARE
  slow() { PLOQ_SLOW_PREFIX=$SHARE PLOQ_SLOW_US=${PLOQ_SLOW_US:-2000} LD_PRELOAD=$SLOWIO "$@"; }
  rm -f "$work"/share.* "$work/list"
  r=1
  while [ "$r" -le "$ROUNDS" ]; do
    for v in floor nocache first second; do run_variant "$v" slow >>"$work/share.$v"; done
    r=$((r + 1))
  done
  report share "slow share (2000 files, ${PLOQ_SLOW_US:-2000} us a request):" 0.25
fi
