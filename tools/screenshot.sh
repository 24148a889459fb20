#!/bin/sh
# Screenshots of the window, taken under Xvfb:
#   tools/screenshot.sh BUILD_DIR [OUT_DIR]
# Without a window manager, after a make-list run on a small music tree:
#   OUT_DIR/screenshot-745x585.png  the restored size; the screen is exactly that big
#   OUT_DIR/screenshot.png          the whole of a 1366 x 768 screen
# With a window manager (openbox) on a 1366 x 768 screen, maximised as the program starts it:
#   OUT_DIR/screenshot-wm.png       after a make-list run on the music tree
#   OUT_DIR/screenshot-run.png      a moment into a run over a large tree (made with bench's tree
#                                   generator), while the run is still going
#   OUT_DIR/screenshot-dark.png     in a dark colour scheme as a KDE Plasma user's kdeglobals
#                                   gives it (Qt's own KDE theme reads it; no KDE is needed)
#   OUT_DIR/screenshot-2x.png       at QT_SCALE_FACTOR=2: the window has 683 x 384 pixels
#   OUT_DIR/screenshot-albums.png   the album table (Ctrl+2), also -2x at QT_SCALE_FACTOR=2
#   OUT_DIR/screenshot-filter.png   the album table filtered by "bitrate<192" (Ctrl+F), also -2x
#   OUT_DIR/screenshot-overview.png the overview (Ctrl+3), also -2x
# Each shot with the window manager writes the window's place beside it (FILE.geometry, the
# line of xwininfo) and fails when the window does not lie within the screen.
# OUT_DIR defaults to BUILD_DIR. RUN_FILES is the size of the large tree (default 20000 files,
# kept in $PLOQ_BENCH_DIR like bench/run.sh keeps its trees); RUN_WAIT the seconds from the
# window's showing to that shot (default 0.4); RUN_COLD=1 starts that run on cold files.
set -eu

BUILD=${1:-build}
OUT=${2:-$BUILD}
APP=$(cd "$BUILD" && pwd)/bin/ploqmaker
[ -x "$APP" ] || { echo "screenshot: $APP not built" >&2; exit 1; }
for tool in Xvfb lame import openbox xwininfo xdotool; do
    command -v $tool >/dev/null || { echo "screenshot: $tool is not installed (make deps)" >&2; exit 1; }
done
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

WORK=$(mktemp -d)
XPID=""
APID=""
WPID=""
cleanup() {
    [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
    [ -n "$WPID" ] && kill "$WPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A small music tree: a few albums of one to three tracks, a second of silence each (lame reads
# raw samples through libsndfile and warns about it: its messages are dropped, its status kept).
TREE="$WORK/music"
track() {  # folder artist album year genre title bitrate
    mkdir -p "$TREE/$1"
    lame --quiet -r -s 44.1 --bitwidth 16 -b "$7" \
        --add-id3v2 --ta "$2" --tl "$3" --ty "$4" --tg "$5" --tt "$6" "$WORK/silence.raw" "$TREE/$1/$6.mp3" 2>/dev/null
}
head -c 176400 /dev/zero >"$WORK/silence.raw"
track "Pink Floyd/1973 The Dark Side of the Moon" "Pink Floyd" "The Dark Side of the Moon" 1973 Rock "Speak to Me" 192
track "Pink Floyd/1973 The Dark Side of the Moon" "Pink Floyd" "The Dark Side of the Moon" 1973 Rock "Breathe" 192
track "Pink Floyd/1979 The Wall" "Pink Floyd" "The Wall" 1979 Rock "In the Flesh" 160
track "Dvorak/Symphony No. 9" "Antonin Dvorak" "Symphony No. 9 From the New World" 1893 Classical "Adagio" 256
track "Dvorak/Symphony No. 9" "Antonin Dvorak" "Symphony No. 9 From the New World" 1893 Classical "Largo" 256
track "Smashing Pumpkins/Greatest Hits" "Smashing Pumpkins" "Greatest Hits" 2001 "Alternative" "Shiva" 128
track "Miles Davis/Kind of Blue" "Miles Davis" "Kind of Blue" 1959 Jazz "So What" 320
# Names in five more scripts (UTF-16 tags): the unicode list lines their columns up.
track_utf16() {  # folder artist album year bitrate
    mkdir -p "$TREE/$1"
    lame --quiet -r -s 44.1 --bitwidth 16 -b "$5" --id3v2-utf16 \
        --ta "$2" --tl "$3" --ty "$4" --tt "One" "$WORK/silence.raw" "$TREE/$1/One.mp3" 2>/dev/null
}
track_utf16 "Kino" "Кино" "Группа крови" 1988 160
track_utf16 "Theodorakis" "Μίκης Θεοδωράκης" "Ζορμπάς" 1964 96
track_utf16 "Sakamoto" "坂本龍一" "千のナイフ" 1978 192
track_utf16 "IU" "아이유" "꽃갈피" 2014 256
track_utf16 "Emoji" "Band 🎸" "Songs 🎵" 2020 64
track "Various/Best of 2002 - a compilation with a title far too long for its column" "Various" "Best of 2002 - a compilation with a title far too long for its column" 2002 Pop "One" 128

# check_on_screen GEOMETRY_FILE W H: the window (WIDTHxHEIGHT+X+Y in xwininfo's line) lies
# within the W x H screen.
check_on_screen() {
    place=$(grep -o '[0-9]*x[0-9]*+-*[0-9]*+-*[0-9]*  ' "$1" | head -n 1 || true)
    [ -n "$place" ] || { echo "screenshot: no window in $1" >&2; exit 1; }
    echo "$place" | awk -F'[x+ ]' -v sw="$2" -v sh="$3" '{
        if ($3 < 0 || $4 < 0 || $3 + $1 > sw || $4 + $2 > sh) {
            print "screenshot: window " $0 " is not within " sw "x" sh > "/dev/stderr"; exit 1
        }
    }'
}

# shot WIDTH HEIGHT FILE [ARGS]: one Xvfb screen of that size, the program started on a folder
# (taken like a dropped folder, so the list is made at start), then the whole screen captured.
# Settings: WM=1 starts the window manager first (without one nothing maximises the window, so
# the maximised shot without it gives the window the whole screen with Qt's -geometry option);
# FOLDER is the folder to list (default the music tree); WAIT the seconds before the shot; ENV
# further NAME=value settings for the program; KEYS the xdotool commands typed before the shot.
WM=0
FOLDER=""
WAIT=""
ENV=""
KEYS=""
shot() {
    w=$1 h=$2 file=$3
    shift 3
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${w}x${h}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WORK/display")"
    if [ "$WM" = 1 ]; then
        openbox --sm-disable >"$WORK/wm.log" 2>&1 &
        WPID=$!
        sleep 1
    fi
    # shellcheck disable=SC2086
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" $ENV \
        "$APP" "$@" -- "${FOLDER:-$TREE}" >"$WORK/app.log" 2>&1) &
    APID=$!
    if [ "$WM" = 1 ]; then
        # From the moment the window is on the screen (a run starts as it is first shown).
        for _ in $(seq 100); do xwininfo -root -tree | grep -q '"Ploqmaker v2' && break; sleep 0.1; done
        sleep "${WAIT:-${SCREENSHOT_WAIT:-2}}"
    else
        sleep "${WAIT:-${SCREENSHOT_WAIT:-4}}"
    fi
    if [ -n "$KEYS" ]; then
        sh -c "$KEYS"
        sleep 1
    fi
    import -window root "$OUT/$file"
    if [ "$WM" = 1 ]; then
        xwininfo -root -tree | grep '"Ploqmaker v2' | head -n 1 >"$OUT/$file.geometry" || true
        check_on_screen "$OUT/$file.geometry" "$w" "$h"
    fi
    kill "$APID" 2>/dev/null || true
    wait "$APID" 2>/dev/null || true
    APID=""
    if [ -n "$WPID" ]; then
        kill "$WPID" 2>/dev/null || true
        wait "$WPID" 2>/dev/null || true
        WPID=""
    fi
    kill "$XPID" 2>/dev/null || true
    wait "$XPID" 2>/dev/null || true
    XPID=""
    : >"$WORK/display"
    echo "screenshot: $OUT/$file"
}

shot 745 585 screenshot-745x585.png
shot 1366 768 screenshot.png -geometry 1366x768+0+0

WM=1
shot 1366 768 screenshot-wm.png

# The large tree, made once. RUN_COLD=1 drops the system's page cache first (root only; it slows
# everything else on the machine for a while), so that the run is caught in the middle for sure.
TREE_TOOL=$(cd "$BUILD" && pwd)/bench/ploq-bench-tree
RUN_FILES=${RUN_FILES:-20000}
if [ -x "$TREE_TOOL" ]; then
    BIG=${PLOQ_BENCH_DIR:-${TMPDIR:-/tmp}/ploq-bench}/tree-$RUN_FILES-10
    if [ ! -f "$BIG/.complete" ]; then
        rm -rf "$BIG"
        mkdir -p "$(dirname "$BIG")"
        "$TREE_TOOL" "$BIG" "$RUN_FILES" 10 >/dev/null && touch "$BIG/.complete"
    fi
    if [ "${RUN_COLD:-0}" = 1 ]; then
        sync
        (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null || true
    fi
    FOLDER=$BIG WAIT=${RUN_WAIT:-0.4} shot 1366 768 screenshot-run.png
    FOLDER=""
    WAIT=""
else
    echo "screenshot: $TREE_TOOL not built: no shot during a run" >&2
fi

# A dark colour scheme (Breeze Dark's colours) in the user's kdeglobals.
mkdir -p "$WORK/config"
cat >"$WORK/config/kdeglobals" <<'EOF'
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
[Colors:View]
BackgroundNormal=35,38,41
BackgroundAlternate=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundLink=41,128,185
ForegroundVisited=127,140,141
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
EOF
ENV="XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5" shot 1366 768 screenshot-dark.png
rm -f "$WORK/config/kdeglobals"

ENV="QT_SCALE_FACTOR=2" shot 1366 768 screenshot-2x.png

# The album table, the table filtered, the overview; each at 1x and 2x.
for scale in 1 2; do
    suffix=""
    [ "$scale" = 2 ] && suffix="-2x"
    KEYS="xdotool key ctrl+2" ENV="QT_SCALE_FACTOR=$scale" shot 1366 768 "screenshot-albums$suffix.png"
    KEYS="xdotool key ctrl+f && xdotool type --delay 30 'bitrate<192'" ENV="QT_SCALE_FACTOR=$scale" \
        shot 1366 768 "screenshot-filter$suffix.png"
    KEYS="xdotool key ctrl+3" ENV="QT_SCALE_FACTOR=$scale" shot 1366 768 "screenshot-overview$suffix.png"
done
