# Sourced by the window's benches: a screen for the window, Xvfb when it is installed (as a user
# would see it), else Qt's offscreen platform. start_display needs WORK (a scratch folder), sets
# XPID to the server's process (for the caller's cleanup) and exports DISPLAY and QT_QPA_PLATFORM.
start_display() {
    if command -v Xvfb >/dev/null; then
        exec 3>"$WORK/display"
        Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
        XPID=$!
        exec 3>&-
        for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
        export DISPLAY=":$(cat "$WORK/display")" QT_QPA_PLATFORM=xcb
    else
        export QT_QPA_PLATFORM=offscreen
    fi
}
