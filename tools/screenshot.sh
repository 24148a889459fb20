#!/bin/sh
# Screenshots of the window after a make-list run, taken under Xvfb (no window manager):
#   tools/screenshot.sh BUILD_DIR [OUT_DIR]
# writes OUT_DIR/screenshot-745x585.png (the restored size; the screen is exactly that big)
# and OUT_DIR/screenshot.png (maximised on a 1366 x 768 screen). OUT_DIR defaults to BUILD_DIR.
set -eu

BUILD=${1:-build}
OUT=${2:-$BUILD}
APP=$(cd "$BUILD" && pwd)/bin/ploqmaker
[ -x "$APP" ] || { echo "screenshot: $APP not built" >&2; exit 1; }
for tool in Xvfb lame import; do
    command -v $tool >/dev/null || { echo "screenshot: $tool is not installed (make deps)" >&2; exit 1; }
done
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

WORK=$(mktemp -d)
XPID=""
APID=""
cleanup() {
    [ -n "$APID" ] && kill "$APID" 2>/dev/null || true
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
track "Various/Best of 2002 - a compilation with a title far too long for its column" "Various" "Best of 2002 - a compilation with a title far too long for its column" 2002 Pop "One" 128

# shot WIDTH HEIGHT FILE [ARGS]: one Xvfb screen of that size, the program started on the tree
# (taken like a dropped folder, so the list is made at start), then the whole screen captured.
# There is no window manager to maximise the window, so the maximised shot gives the window
# the whole screen with Qt's -geometry option instead.
shot() {
    w=$1 h=$2 file=$3
    shift 3
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${w}x${h}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    exec 3>&-
    for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WORK/display")"
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" "$APP" "$@" "$TREE" \
        >"$WORK/app.log" 2>&1) &
    APID=$!
    sleep "${SCREENSHOT_WAIT:-4}"
    import -window root "$OUT/$file"
    kill "$APID" 2>/dev/null || true
    wait "$APID" 2>/dev/null || true
    APID=""
    kill "$XPID" 2>/dev/null || true
    wait "$XPID" 2>/dev/null || true
    XPID=""
    : >"$WORK/display"
    echo "screenshot: $OUT/$file"
}

shot 745 585 screenshot-745x585.png
shot 1366 768 screenshot.png -geometry 1366x768+0+0
