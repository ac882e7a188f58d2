#!/bin/sh
# Smoke test of the real SDL window: starts fplot under Xvfb, types a formula with xdotool,
# checks a screenshot of the window and that the program ends with code 0 after Esc, y; then
# starts it again and ends it with SIGTERM, and once more with a window close in the middle of
# a long render: both must save the history and exit with 0.
# Exit code 77 (skipped) when Xvfb or xdotool is missing.
set -u
FPLOT=${1:?usage: window_smoke.sh path/to/fplot path/to/close_window}
CLOSE_WINDOW=${2:?usage: window_smoke.sh path/to/fplot path/to/close_window}

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not found: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool not found: skipped"; exit 77; }

WORK=$(mktemp -d)
XVFB_PID=
FPLOT_PID=
cleanup() {
    [ -n "$FPLOT_PID" ] && kill "$FPLOT_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "window_smoke: $*"; [ -f "$WORK/fplot.log" ] && cat "$WORK/fplot.log"; exit 1; }

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
i=0
while [ ! -s "$WORK/display" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "Xvfb did not start"
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$WORK/display")
export DISPLAY
unset FPLOT_VIDEO FPLOT_INPUT WAYLAND_DISPLAY SDL_VIDEODRIVER

# Under AddressSanitizer the X11 and GL driver libraries loaded by SDL report leaks of their
# own at exit; the headless tests check ours.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

cd "$WORK" || exit 1

# Starts fplot in $WORK and waits for its window ($WID) to take the focus.
start_fplot() {
    LANG=C "$FPLOT" >"$WORK/fplot.log" 2>&1 &
    FPLOT_PID=$!
    WID=$(timeout 20 xdotool search --sync --name '^fplot$' | head -n 1)
    [ -n "$WID" ] || fail "no fplot window appeared"
    xdotool windowfocus --sync "$WID" 2>/dev/null || true
    sleep 2
}

# Waits for fplot to end and checks its exit code.
expect_exit_0() {
    i=0
    while kill -0 "$FPLOT_PID" 2>/dev/null; do
        i=$((i + 1)); [ $i -gt 200 ] && fail "fplot did not end after $1"
        sleep 0.1
    done
    wait "$FPLOT_PID"
    CODE=$?
    FPLOT_PID=
    [ "$CODE" -eq 0 ] || fail "fplot ended with code $CODE after $1"
}

start_fplot

# The window must show a picture, not a black screen (the opening picture is on it now).
# xwd writes a header, a colour map of 12-byte entries, then the pixels.
nonblack_xwd() {
    header=$(od -An -N4 -tu1 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    ncolors=$(od -An -j76 -N4 -tu1 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
    lit=$(tail -c +$((header + ncolors * 12 + 1)) "$1" | tr -d '\000' | head -c 1 | wc -c)
    [ "$lit" -gt 0 ]
}
if command -v xwd >/dev/null 2>&1; then
    xwd -silent -id "$WID" >"$WORK/shot.xwd" || fail "xwd could not read the window"
    nonblack_xwd "$WORK/shot.xwd" || fail "the window is black"
    echo "screenshot checked: not black"
elif command -v import >/dev/null 2>&1; then
    import -window "$WID" "$WORK/shot.png" || fail "import could not read the window"
    MAX=$(convert "$WORK/shot.png" -format '%[fx:maxima]' info: 2>/dev/null)
    case "$MAX" in
        ""|0|0.0) fail "the window is black" ;;
    esac
    echo "screenshot checked: brightest channel $MAX"
else
    echo "no xwd or import: picture check skipped"
fi

send() { xdotool key --clearmodifiers "$@"; sleep 0.5; }
send space              # stops the opening animation
sleep 1
xdotool type --delay 100 'x^2'
sleep 0.5
send Return
send n                  # no y_2: the graph is drawn
sleep 2
# The program drops keys typed while it is busy (a render, a curve being computed), as the
# original did, so on a slow machine the answer is given again until the program ends.
i=0
while kill -0 "$FPLOT_PID" 2>/dev/null && [ $i -lt 10 ]; do
    i=$((i + 1))
    send Escape
    send y
    sleep 2
done
expect_exit_0 "Esc, y"
[ -s "$WORK/func.krv" ] || fail "no func.krv written"

# SIGTERM is a confirmed end: the history is written back. The file starts with a carriage
# return inside its first formula, which loading skips, so only a save can remove it; this
# does not depend on how fast the keys of a typed formula arrive.
printf 'x+\r1\000' >"$WORK/func.krv"
start_fplot
kill -TERM "$FPLOT_PID"
expect_exit_0 "SIGTERM"
printf 'x+1\000' >"$WORK/expected"
head -c 4 "$WORK/func.krv" | cmp -s - "$WORK/expected" || fail "SIGTERM did not save the history"

# Closing the window is a confirmed end too, also while the program computes: here a render
# that would take hours (the first pixel alone is 999^3 complex products), of the formula just
# typed, so the saved history starts with it. A busy machine can make the opening picture take
# the first typed keys (they answer its "Continue ?" and are dropped): then the whole attempt
# is made again, since only a run that reached the render shows anything.
FORMULA=':CX<(0.6+0.8*i)^(999*999*999)>'
printf '%s\000x+1\000' "$FORMULA" >"$WORK/expected"
attempt=0
while :; do
    attempt=$((attempt + 1))
    printf 'x+\r1\000' >"$WORK/func.krv"
    start_fplot
    send space
    sleep 1
    xdotool type --delay 100 "$FORMULA"
    sleep 0.5
    send Return
    sleep 2
    "$CLOSE_WINDOW" "$WID" || fail "the window could not be asked to close"
    expect_exit_0 "closing the window during a render"
    head -c $(( ${#FORMULA} + 5 )) "$WORK/func.krv" | cmp -s - "$WORK/expected" && break
    case "$(head -c 4 "$WORK/func.krv")" in
        "x+1"*) ;;  # saved, but the formula never reached the render
        *) fail "closing the window did not save the history" ;;
    esac
    [ $attempt -lt 5 ] || fail "the formula never reached the render in $attempt attempts"
    echo "attempt $attempt: the typed formula was dropped; again"
done
echo "window_smoke: passed"
