# Shared by the benchmark scripts (sourced, POSIX sh): the tools of BUILD, the trees made once in
# $PLOQ_BENCH_DIR, timing, medians, and the option that sets the number of `list` workers.
ROOT=${PLOQ_BENCH_DIR:-${TMPDIR:-/tmp}/ploq-bench}
CLI=$BUILD/bin/ploqmaker-cli
TREE_TOOL=$BUILD/bench/ploq-bench-tree
FLOOR=$BUILD/bench/ploq-bench-floor
TIME=/usr/bin/time
for tool in "$CLI" "$TREE_TOOL" "$FLOOR" "$TIME"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing (build first)" >&2; exit 1; }
done
mkdir -p "$ROOT"

tree() {  # tree FILES PER_ALBUM -> path of a tree with that many files, made once
  dir=$ROOT/tree-$1-$2
  [ -f "$dir/.complete" ] || { rm -rf "$dir"; "$TREE_TOOL" "$dir" "$1" "$2" >/dev/null && touch "$dir/.complete"; }
  echo "$dir"
}

measure() {  # measure COMMAND... -> prints "wall-seconds kilobytes cpu-seconds"
  out=$(mktemp)
  "$TIME" -v "$@" >/dev/null 2>"$out" || { cat "$out" >&2; rm -f "$out"; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { kb = $2 }
              /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
              END { printf "%.2f %d %.2f\n", s, kb, cpu }' "$out"
  rm -f "$out"
}

wall() {  # wall OUTPUT COMMAND... -> seconds the command took, its standard output in OUTPUT
  out=$1; shift
  t0=$(date +%s%N)
  "$@" >"$out" || { echo "bench: failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

median() {  # median < numbers, one a line -> their median ("n/a" for none)
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"
                                       else if (NR % 2) print v[(NR + 1) / 2]
                                       else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# `list` takes --jobs N when it can analyse files in parallel; an older one has only the
# sequential path, and then every "--jobs N" variant runs that (jobs_note says so).
JOBS_OPTION=
if "$CLI" --help 2>&1 | grep -q -e '--jobs'; then JOBS_OPTION=--jobs; fi
jobs_arg() {  # jobs_arg N -> "--jobs N", or nothing without the option
  if [ -n "$JOBS_OPTION" ]; then echo "$JOBS_OPTION $1"; fi
}
jobs_note() {
  if [ -z "$JOBS_OPTION" ]; then echo "note: this ploqmaker-cli has no --jobs: every list variant runs the sequential path"; fi
}
