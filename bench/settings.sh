#!/bin/sh
# Times how the settings file is taken: a 100 MB ploq.ini is refused by its size before it is
# read, and a 1 MB one with 10,000 keys is read once for all the keys the list looks up. First
# the load alone (ploq-bench-settings: LoadSettings in the process), then the whole
# `ploqmaker-cli list --settings FILE EMPTY_FOLDER` run, process start included.
#   bench/settings.sh BUILD_DIR
set -eu
BUILD=${1:?usage: bench/settings.sh BUILD_DIR}
CLI=$BUILD/bin/ploqmaker-cli
LOAD=$BUILD/bench/ploq-bench-settings
for tool in "$CLI" "$LOAD"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing (build first)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

# 100 MB of entries (a real file, not a sparse one).
awk 'BEGIN { printf "[common]\r\n"; line = sprintf("%0100d", 0);
             for (i = 0; i < 900000; i++) printf "k%d=%s\r\n", i, line }' >"$work/huge.ini"
# 10,000 keys in 1 MB, the keys the list reads last in their sections.
awk 'BEGIN { pad = sprintf("%080d", 0);
             for (s = 0; s < 3; s++) {
               printf "[%s]\r\n", s == 0 ? "scize" : s == 1 ? "common" : "ploqmaker";
               for (i = 0; i < 3334; i++) printf "key%05d=%s\r\n", s * 3334 + i, pad }
             printf "[scize]\r\nartist=20\r\n[common]\r\ninput=%%A %%Y\r\nchckround=1\r\n" }' >"$work/keys.ini"

seconds() {  # seconds COMMAND... -> wall seconds of the best of five runs (status ignored)
  best=
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

huge_mb=$(awk -v n="$(wc -c <"$work/huge.ini")" 'BEGIN { printf "%.0f", n / 1e6 }')
keys_mb=$(awk -v n="$(wc -c <"$work/keys.ini")" 'BEGIN { printf "%.2f", n / 1e6 }')
keys=$(grep -c '=' "$work/keys.ini")
echo "load alone, ${huge_mb} MB ploq.ini: $("$LOAD" "$work/huge.ini" | sed "s|$work/||")"
echo "load alone, ${keys_mb} MB ploq.ini with $keys keys: $("$LOAD" "$work/keys.ini")"
huge_s=$(seconds "$CLI" list --settings "$work/huge.ini" "$work/empty")
keys_s=$(seconds "$CLI" list --settings "$work/keys.ini" "$work/empty")
none_s=$(seconds "$CLI" list --defaults "$work/empty")
echo "list, refused: ${huge_mb} MB ploq.ini: ${huge_s}s ($("$CLI" list --settings "$work/huge.ini" "$work/empty" 2>&1 | sed "s|$work/||"))"
echo "list, read: ${keys_mb} MB ploq.ini with $keys keys: ${keys_s}s"
echo "list without settings (--defaults, the same empty folder): ${none_s}s"
