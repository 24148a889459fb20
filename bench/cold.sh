#!/bin/sh
# Reading many files at once: `ploqmaker-cli list` with one worker and with its default number
# of workers against the floor (walk, open, read 64 KiB at the start and 3586 bytes at the
# end, close) run by one thread and by 16 threads. Cold: the page cache is dropped before every
# run (needs root), so the disk's requests and how many are in flight make the time; warm: the
# same from memory. The variants take turns in every round (other work on the machine hits them
# alike); printed are the median wall time, the median of each round's ratio to the one-thread
# floor, and the device's read requests per file (the tree's block device in /proc/diskstats).
#   bench/cold.sh BUILD_DIR [TREE] [ROUNDS]   (default: the 20000-file tree of bench/run.sh, 5)
set -eu
BUILD=${1:?usage: bench/cold.sh BUILD_DIR [TREE] [ROUNDS]}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
TREE=${2:-$(tree 20000 10)}
ROUNDS=${3:-5}
case $ROUNDS in '' | *[!0-9]* | 0*) echo "bench: ROUNDS must be a number from 1" >&2; exit 2 ;; esac
[ -d "$TREE" ] || { echo "bench: $TREE is not a folder" >&2; exit 2; }
TREE=$(cd "$TREE" && pwd -P)
jobs_note

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
files=$("$FLOOR" "$TREE" | awk '{ print $1 }')
[ "$files" -gt 0 ] || { echo "bench: no MP3 files under $TREE" >&2; exit 2; }

# Every list reads its files (--no-cache): the facts cache would answer every run after the
# first one (bench/cache.sh measures it).
# The variants: a name, then the command (word-split; paths without blanks).
variants="floor1 floor16 list1 list"
label() {
  case $1 in
    floor1) echo "floor, 1 thread" ;;
    floor16) echo "floor, 16 threads" ;;
    list1) if [ -n "$JOBS_OPTION" ]; then echo "list $(jobs_arg 1)"; else echo "list (no --jobs)"; fi ;;
    list) echo "list (default jobs)" ;;
  esac
}
command_of() {
  case $1 in
    floor1) echo "$FLOOR $TREE" ;;
    floor16) echo "$FLOOR --threads 16 $TREE" ;;
    list1) echo "$CLI list --defaults --no-cache $(jobs_arg 1) $TREE" ;;
    list) echo "$CLI list --defaults --no-cache $TREE" ;;
  esac
}

# The block device holding the tree: st_dev split as the kernel does, its line in diskstats
# (a partition has its own). None for tmpfs, overlay and other devices without a disk.
dev=$(stat -c '%d' "$TREE")
major=$(( (dev >> 8 & 0xfff) | (dev >> 32 & ~0xfff) ))
minor=$(( (dev & 0xff) | (dev >> 12 & ~0xff) ))
disk=
if [ -e "/sys/dev/block/$major:$minor" ]; then
  disk=$(awk -v M="$major" -v m="$minor" '$1 == M && $2 == m { print $3 }' /proc/diskstats)
fi
reads() {  # reads completed so far on the tree's device
  if [ -n "$disk" ]; then
    awk -v M="$major" -v m="$minor" '$1 == M && $2 == m { print $4 }' /proc/diskstats
  else
    echo 0
  fi
}

can_drop=no
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ] && sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  can_drop=yes
fi
# Drops the page cache, then reads the programs back in (the tools of the timing and the
# variants' own code and libraries): only the tree is cold, as a share or a USB disk would be.
drop() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
  date +%s%N >/dev/null
  awk 'BEGIN {}' </dev/null
  "$CLI" --version >/dev/null
  "$FLOOR" --threads 2 "$work/empty" >/dev/null
}

# rounds MODE: ROUNDS rounds of every variant; per variant and round "seconds reads" in
# $work/MODE.VARIANT. Every list output must equal the first one.
rounds() {
  mode=$1
  r=1
  while [ "$r" -le "$ROUNDS" ]; do
    for v in $variants; do
      if [ "$mode" = cold ]; then drop; fi
      before=$(reads)
      # shellcheck disable=SC2046  # the command is meant to be split into words
      s=$(wall "$work/out" $(command_of "$v"))
      after=$(reads)
      echo "$s $((after - before))" >>"$work/$mode.$v"
      case $v in
        list*) if [ -f "$work/first" ]; then
                 cmp -s "$work/first" "$work/out" || { echo "bench: $(label "$v") printed another list" >&2; exit 1; }
               else
                 mv "$work/out" "$work/first"
               fi ;;
      esac
    done
    r=$((r + 1))
  done
}

report() {  # report MODE TITLE
  mode=$1
  echo "$2"
  printf '  %-26s %10s %10s %12s\n' variant "median s" "x floor" "reads/file"
  for v in $variants; do
    t=$(cut -d' ' -f1 "$work/$mode.$v" | median | awk '{ printf "%.3f", $1 }')
    ratio=$(paste -d' ' "$work/$mode.floor1" "$work/$mode.$v" |
            awk '$1 > 0 { printf "%.4f\n", $3 / $1 }' | median)
    if [ -n "$disk" ]; then
      per=$(cut -d' ' -f2 "$work/$mode.$v" | median | awk -v n="$files" '{ printf "%.3f", $1 / n }')
    else
      per=n/a
    fi
    printf '  %-26s %10s %10s %12s\n' "$(label "$v")" "$t" "$(printf '%.2f' "$ratio")" "$per"
    echo "$ratio" >"$work/$mode.$v.ratio"
    echo "$per" >"$work/$mode.$v.per"
  done
}

verdict() {  # verdict TEXT VALUE LIMIT -> "TEXT: VALUE (target <= LIMIT): met/missed"
  awk -v t="$1" -v v="$2" -v l="$3" 'BEGIN {
    if (v == "n/a") printf "  %s: n/a (target <= %s)\n", t, l
    else printf "  %s: %.2f (target <= %s): %s\n", t, v, l, (v + 0 <= l + 0) ? "met" : "MISSED" }'
}

echo "tree: $files files ($TREE), $ROUNDS rounds"
if [ -n "$disk" ]; then
  echo "device: $disk ($major:$minor); reads/file = read requests completed on it per file, medians of the rounds" \
       "(other work on the device counts too)"
else
  echo "device: none found for $major:$minor (tmpfs, overlay or another device without a disk): reads/file n/a"
fi

if [ "$can_drop" = yes ]; then
  rounds cold
  report cold "cold (page cache dropped before every run):"
else
  echo "cannot drop the page cache (needs root): warm figures only"
fi

for v in $variants; do
  # shellcheck disable=SC2091  # runs the command
  $(command_of "$v") >/dev/null
done
rounds warm
report warm "warm (everything in the page cache):"

echo "targets:"
if [ "$can_drop" = yes ]; then
  verdict "cold list (default jobs) / floor" "$(cat "$work/cold.list.ratio")" 0.40
  if [ -n "$disk" ]; then
    awk -v a="$(cat "$work/cold.list.per")" -v b="$(cat "$work/cold.floor1.per")" 'BEGIN {
      printf "  cold read requests per file, list (default jobs): %s (target <= the floor'"'"'s %s): %s\n",
             a, b, (a + 0 <= b + 0) ? "met" : "MISSED" }'
  else
    echo "  cold read requests per file: n/a (target: list <= floor)"
  fi
fi
verdict "warm list (default jobs) / floor" "$(cat "$work/warm.list.ratio")" 1.10
