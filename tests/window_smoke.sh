#!/bin/sh
# Smoke test of the real SDL window: starts fplot under Xvfb, types a formula with xdotool,
# checks screenshots of the window and that the program ends with code 0 after Esc, y; then
# starts it again and ends it with SIGTERM, and once more with a window close in the middle of
# a render that would take hours: both must save the history and exit with 0.
# Every step waits for the screen to show the state it needs (read from xwd screenshots), so
# the test does not depend on how fast the machine is; the limits only bound a hung program.
# Exit code 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -u
FPLOT=${1:?usage: window_smoke.sh path/to/fplot path/to/close_window}
CLOSE_WINDOW=${2:?usage: window_smoke.sh path/to/fplot path/to/close_window}

for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not found: skipped"; exit 77; }
done

WORK=$(mktemp -d)
XVFB_PID=
FPLOT_PID=
cleanup() {
    [ -n "$FPLOT_PID" ] && kill "$FPLOT_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "window_smoke: $*"
    [ -n "${LAST_STATE:-}" ] && echo "last screen: $LAST_STATE"
    [ -f "$WORK/fplot.log" ] && cat "$WORK/fplot.log"
    exit 1
}

# Seconds since the epoch, for the limits below.
now() { date +%s; }

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
limit=$(($(now) + 60))
while [ ! -s "$WORK/display" ]; do
    [ "$(now)" -gt "$limit" ] && fail "Xvfb did not start"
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

# What the window shows, as words: "none" (no shot), "unreadable: ..." (a pixel format other
# than 32-bit little-endian RGB), "lit" (not black), "input" (the input screen: the two
# rules of hyphens), "typed" (x^2 after " y_1="), "y2" (the y_2 question), "graph" (the
# graph of the formula with its panel), "finish" (the end question over the graph),
# "drawing" (graphics with the formula line above the drawing area) and "credit" (the credit
# line, drawn under the opening picture once it is complete).
# The window holds the 640x480 picture scaled by a whole factor; one pixel of each picture
# pixel is read. Text mode shows 25 rows of 16 lines over the 480 rows of the picture,
# graphics mode a band of 5 text rows of 16 pixels over the drawing area.
screen_state() {
    xwd -silent -id "$WID" >"$WORK/shot.xwd" 2>/dev/null || { echo "none"; return; }
    # The header is a list of 32-bit big-endian fields: 0 header size, 4 width, 5 height,
    # 7 byte order, 11 bits per pixel, 12 bytes per line, 14-16 colour masks, 19 map size.
    set -- $(od -An -N80 -tu1 "$WORK/shot.xwd" |
        awk '{ for (i = 1; i <= NF; ++i) b[n++] = $i }
             END { for (f = 0; f < 20; ++f)
                       printf "%d ", ((b[4*f] * 256 + b[4*f+1]) * 256 + b[4*f+2]) * 256 + b[4*f+3] }')
    [ $# -eq 20 ] || { echo "none"; return; }
    if [ "$8" -ne 0 ] || [ "${12}" -ne 32 ] || [ "${15}" -ne 16711680 ] || [ "${17}" -ne 255 ]; then
        echo "unreadable: byte order $8, ${12} bits a pixel, masks ${15} ${17}"
        return
    fi
    od -An -v -tu4 -w"${13}" -j$(($1 + ${20} * 12)) "$WORK/shot.xwd" | awk -v w="$5" -v h="$6" '
        BEGIN {
            s = int(w / 640); if (int(h / 480) < s) s = int(h / 480)
            if (s < 1) { print "none"; exit }
            x0 = int((w - 640 * s) / 2); y0 = int((h - 480 * s) / 2)
        }
        {
            r = NR - 1 - y0
            if (r < 0 || r % s != int(s / 2)) next
            y = int(r / s)
            if (y >= 480) next
            trow = int(y * 5 / 96) + 1          # text row of this picture row
            top = y - int((trow - 1) * 96 / 5) < 12  # in the upper part of the text cell
            brow = int(y / 16) + 1              # band row over graphics
            for (x = 0; x < 640; ++x) {
                v = $(x0 + x * s + int(s / 2) + 1) % 16777216
                if (v == 0) continue
                ++lit
                col = int(x / 8) + 1
                text[trow, col] = 1
                if (top) texttop[trow, col] = 1
                if (brow <= 5) band[brow, col] = 1
                if (y >= 80 && v == 16733525) ++curve   # palette colour 12, light red
                if (y >= 428 && y < 442 && x >= 400 && x < 576) ++credit
            }
        }
        function rule(row,   c) {
            for (c = 1; c <= 80; ++c) if (((row, c) in text) != (c <= 73)) return 0
            return 1
        }
        function band_row_empty(row,   c) {
            for (c = 1; c <= 80; ++c) if ((row, c) in band) return 0
            return 1
        }
        END {
            if (s < 1) exit
            out = lit ? "lit" : "black"
            input = rule(9) && rule(19)
            if (input) out = out " input"
            if (!input && credit) out = out " credit"
            typed = input && ((3, 6) in texttop) && ((3, 7) in texttop) && ((3, 8) in texttop)
            if (typed) out = out " typed"
            if (typed && ((4, 1) in texttop)) out = out " y2"
            if (!input && curve && ((1, 2) in band)) out = out " graph"
            if (!input && curve && band_row_empty(1) && ((2, 2) in band)) out = out " finish"
            if (!input && ((1, 2) in band)) out = out " drawing"
            print out
        }'
}

# Waits until the screen shows STATE (a word of screen_state); false after SECONDS or when
# fplot has ended.
wait_for() {
    wait_limit=$(($(now) + $2))
    while kill -0 "$FPLOT_PID" 2>/dev/null; do
        LAST_STATE=$(screen_state)
        case " $LAST_STATE " in
            *" $1 "*) return 0 ;;
            " unreadable:"*) fail "xwd wrote a pixel format this test cannot read" ;;
        esac
        [ "$(now)" -gt "$wait_limit" ] && return 1
        sleep 0.2
    done
    return 1
}

# Waits until fplot has ended; false after SECONDS.
wait_exit() {
    wait_limit=$(($(now) + $1))
    while kill -0 "$FPLOT_PID" 2>/dev/null; do
        [ "$(now)" -gt "$wait_limit" ] && return 1
        sleep 0.1
    done
    return 0
}

# Starts fplot in $WORK and waits for its window ($WID) to take the focus and show a picture
# (by then the program has its window and its stop signals set up).
start_fplot() {
    LANG=C "$FPLOT" >"$WORK/fplot.log" 2>&1 &
    FPLOT_PID=$!
    WID=$(timeout 60 xdotool search --sync --name '^fplot$' | head -n 1)
    [ -n "$WID" ] || fail "no fplot window appeared"
    limit=$(($(now) + 60))
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WID" ]; do
        [ "$(now)" -gt "$limit" ] && fail "the fplot window did not take the focus"
        xdotool windowfocus "$WID" 2>/dev/null
        sleep 0.2
    done
    wait_for lit 120 || fail "the window stayed black"
}

# Checks that fplot has ended with code 0.
expect_exit_0() {
    wait_exit 60 || fail "fplot did not end after $1"
    wait "$FPLOT_PID"
    CODE=$?
    FPLOT_PID=
    [ "$CODE" -eq 0 ] || fail "fplot ended with code $CODE after $1"
}

key() { xdotool key --clearmodifiers "$@"; }

# Once the opening picture is complete a space stops its palette animation. A space is safe
# wherever it lands (a render asks "Continue ? (y/n)", which a space answers with a go-on,
# and the formula editor ignores it), so it is given again until the input screen is there.
reach_input_screen() {
    wait_for credit 240 || wait_for input 1 || fail "the opening picture was not completed"
    limit=$(($(now) + 240))
    until [ "$(now)" -gt "$limit" ]; do
        key space
        wait_for input 3 && break
        kill -0 "$FPLOT_PID" 2>/dev/null || fail "fplot ended during the opening picture"
    done
    case " $LAST_STATE " in *" input "*) ;; *) fail "the input screen did not appear" ;; esac
}

start_fplot
echo "screenshot checked: not black"
reach_input_screen
xdotool type --delay 100 'x^2'
key Return
wait_for y2 120 || fail "no y_2 question after typing x^2"
key n
wait_for graph 120 || fail "the graph of x^2 was not drawn"

# The view loop flushes the keyboard between its polls, as the original did, so an Esc can
# be lost: it is given again until the end question is on screen, which y then answers.
key Escape
limit=$(($(now) + 240))
while kill -0 "$FPLOT_PID" 2>/dev/null; do
    [ "$(now)" -gt "$limit" ] && fail "the end question was not answered"
    if wait_for finish 10; then
        key y
        wait_exit 10 && break
    else
        key Escape
    fi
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
# that takes minutes (up to 9999 iterations of an exponential a pixel) of the history's first
# formula, taken with F1, so the saved history starts with it twice.
FORMULA=':JB[exp(z)-0.52-0.154*i]+rp(9999)+k(8)+(>100)'
printf '%s\000x+\r1\000' "$FORMULA" >"$WORK/func.krv"
start_fplot
reach_input_screen
key F1
key Return
wait_for drawing 120 || fail "the render of $FORMULA did not start"
"$CLOSE_WINDOW" "$WID" || fail "the window could not be asked to close"
expect_exit_0 "closing the window during a render"
printf '%s\000%s\000x+1\000' "$FORMULA" "$FORMULA" >"$WORK/expected"
head -c $(( 2 * ${#FORMULA} + 6 )) "$WORK/func.krv" | cmp -s - "$WORK/expected" ||
    fail "closing the window during a render did not save the history"
echo "window_smoke: passed"
