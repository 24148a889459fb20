#!/bin/bash
# Stress: SIGTERM and SIGKILL at random points of `ploqmaker-cli list -o FILE` while it sorts and
# writes a 19.5 MB list (300 albums, lines of 65,000 bytes), ROUNDS times each. Every run must
# leave the old file whole or the new list whole and nothing beside it; SIGTERM must end with 130
# (the old file) or, when the list was in place before the signal came, 0 (the new one). Prints
# the outcomes and fails on any other.
#   bench/stop-during-write.sh BUILD_DIR [ROUNDS]      (default 60; the tree is kept in $PLOQ_BENCH_DIR)
set -u
BUILD=$(cd "${1:?usage: bench/stop-during-write.sh BUILD_DIR [ROUNDS]}" && pwd)
ROUNDS=${2:-60}
CLI=$BUILD/bin/ploqmaker-cli
ROOT=${PLOQ_BENCH_DIR:-${TMPDIR:-/tmp}/ploq-bench}
TREE=$ROOT/stop-tree
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v lame >/dev/null || { echo "stop-during-write: lame is needed" >&2; exit 1; }

if [ ! -f "$TREE/.complete" ]; then
    rm -rf "$TREE"
    mkdir -p "$TREE"
    ffmpeg -nostdin -loglevel error -f lavfi -i "sine=f=440:d=3:r=44100" -ac 2 -y "$WORK/a.wav" &&
        lame --quiet -b 128 "$WORK/a.wav" "$WORK/a.mp3" || exit 1
    for i in $(seq 300); do mkdir -p "$TREE/Album$i" && cp "$WORK/a.mp3" "$TREE/Album$i/01.mp3"; done
    touch "$TREE/.complete"
fi
template="%A$(head -c 65000 /dev/zero | tr '\0' x)"
"$CLI" list --defaults --no-cache -t "$template" -o "$WORK/whole.txt" "$TREE" || exit 1
whole_sum=$(md5sum <"$WORK/whole.txt")
old_sum=$(printf 'the list before\r\n' | md5sum)

declare -A seen
bad=0
for signal in TERM KILL; do
    for round in $(seq "$ROUNDS"); do
        out=$WORK/out
        rm -rf "$out" && mkdir "$out"
        printf 'the list before\r\n' >"$out/list.txt"
        rm -f "$WORK/err"  # the last round's texts must not start this round's clock
        "$CLI" list --defaults --no-cache --progress -t "$template" -o "$out/list.txt" "$TREE" 2>"$WORK/err" &
        pid=$!
        # The walk is over once the last status text ("N rows") is out; then sort and write.
        until grep -q ' rows$' "$WORK/err" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
        sleep "0.$(printf '%03d' $((RANDOM % 120)))"
        kill -s "$signal" "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=$?
        sum=$(md5sum <"$out/list.txt")
        file=cut
        [ "$sum" = "$old_sum" ] && file=old
        [ "$sum" = "$whole_sum" ] && file=new
        left=$(find "$out" -mindepth 1 ! -name list.txt | wc -l)
        outcome="SIG$signal: exit $status, $file file"
        [ "$left" -gt 0 ] && outcome="$outcome, $left file(s) left beside it"
        seen[$outcome]=$((${seen[$outcome]:-0} + 1))
        ok=1
        [ "$file" = cut ] && ok=0
        [ "$left" -gt 0 ] && ok=0
        if [ "$signal" = TERM ]; then
            { [ "$status" = 130 ] && [ "$file" = old ]; } || { [ "$status" = 0 ] && [ "$file" = new ]; } || ok=0
        fi
        [ "$ok" = 1 ] || { bad=$((bad + 1)); echo "round $round: $outcome" >&2; }
    done
done
for outcome in "${!seen[@]}"; do echo "${seen[$outcome]} x $outcome"; done | sort -k3
echo "$((ROUNDS * 2)) runs, $bad with a cut file, a file left behind or a wrong status"
[ "$bad" -eq 0 ]
