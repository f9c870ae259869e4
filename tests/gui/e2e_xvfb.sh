#!/usr/bin/env bash
# The whole road of the real program on an X server under a real window manager (openbox), as
# a user's keys and mouse drive it: F4, a path, Enter, F5, Enter on "Готово", the panes'
# keys, F6 to a new name (create it?), F6 again to the same name (replace it? Confirm), the
# about box, an unreadable file (the error report), then a restore from maximised and another.
# The saved file must hold the expected bytes.  Measured with xwininfo and _NET_FRAME_EXTENTS:
#   - the restored frame is exactly 625x489 at 249,111, on the first restore and the next;
#   - every box's frame is centred on the screen within 1 px;
#   - every box is at least as wide as its caption in openbox's title font plus the title
#     bar's buttons, so that openbox does not cut the caption short.
# Screenshots of the window, the restored window, the open dialog and every box are kept.
# What the program cannot choose under openbox, and so this test does not ask for: the title
# font and the buttons (iconify and maximise also on fixed-size boxes), where a box appears for
# the moment before the program centres it, and the maximised geometry.
# Then SIGTERM with the open dialog up, and with a message box up: the program ends with 0.
# Usage: e2e_xvfb.sh PEREKOD_EXE SCREENSHOT_DIR
set -euo pipefail
# Window titles are matched as UTF-8, whatever locale the caller runs in.
export LC_ALL=C.UTF-8
exe=$1
shots=$2
for tool in xvfb-run Xvfb openbox xdotool xwininfo xprop xdpyinfo xclip import convert fc-match iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# openbox's default theme sets window titles in "sans" 8 pt bold.
title_font=$(fc-match -f '%{file}' 'sans:bold')
[ -r "$title_font" ] || { echo "SKIP: fontconfig has no bold sans face"; exit 77; }

work=$(mktemp -d /tmp/perekod-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
rm -f "$shots/e2e-failure.png"
cp "$exe" "$work/perekod"
printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n\r\nПРОВЕРКА: Готово\r\n' \
    | iconv -f UTF-8 -t KOI8-R >"$work/source.txt"
iconv -f KOI8-R -t CP1251 <"$work/source.txt" >"$work/expected.txt"
# The left pane shows every byte as its Windows-1251 character, one line a line.
iconv -f CP1251 -t UTF-8 <"$work/source.txt" | tr -d '\r' >"$work/shown.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
work=$1
shots=$2
title_font=$3
# A failure names the windows up and keeps a screenshot of the screen.
fail() {
    echo "FAIL: $*" >&2
    echo "windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
        paste -sd '|' -)" >&2
    import -window root "$shots/e2e-failure.png" 2>/dev/null || true
    exit 1
}
# Polls a condition every 0.1 s for at most $1 tenths of a second.
within() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# A title as a regular expression that matches it alone ("(файлов)" holds a group).
exactly() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')"; }
# The first visible window titled exactly $1 that is not the window $2; empty if none.
window_named() {
    xdotool search --onlyvisible --name "$(exactly "$1")" 2>/dev/null | grep -vx "${2:-none}" |
        head -1 || true
}
has_window() { [ -n "$(window_named "$@")" ]; }
wait_window() {
    within 100 has_window "$@" || fail "no window named '$1'"
    window_named "$@"
}
no_window() { ! has_window "$@"; }
gone() { within 50 no_window "$1" || fail "window '$1' did not close"; }
count() { xdotool search --onlyvisible --name "$(exactly "$1")" 2>/dev/null | wc -l; }

# The frame of a window, X Y W H: its client area from xwininfo grown by _NET_FRAME_EXTENTS.
frame_of() {
    local x y w h l r t b
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
    [ -n "$b" ] || return 1
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) $l $r $t $b $x $y $w $h"
}
# The same frame as the window manager's own frame window (the client's ancestor just below
# the root) reports it with xwininfo -frame.
frame_window_geometry() {
    local win=$1 parent root
    for _ in 1 2 3 4 5 6; do
        read -r parent root < <(xwininfo -id "$win" -tree | awk '/Parent window id/ {p=$4}
            /Root window id/ {r=$4} END {print p, r}')
        [ "$parent" = "$root" ] && break
        win=$parent
    done
    xwininfo -frame -id "$win" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
dpi=$(xdpyinfo | awk '/resolution:/ {split($2, d, "x"); print (d[1] > 96 ? d[1] : 96)}')
# A caption's width in openbox's title font, "sans" 8 pt bold, at the screen's resolution or
# 96 dpi, whichever is larger.
caption_width() {
    convert -font "$title_font" -density "$dpi" -pointsize 8 label:"$1" -format %w info:
}
centred() {
    local x y w h
    read -r x y w h _ < <(frame_of "$1") || return 1
    local dx=$((2 * x + w - screen_w)) dy=$((2 * y + h - screen_h))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]
}
# Checks the box titled $1 (not the window $2): centred on the screen and wide enough for its
# caption; keeps its screenshot as $3.png; leaves it open and prints its id.
check_box() {
    local title=$1 box x y w h l r t b need
    box=$(wait_window "$1" "${2:-none}")
    # The program centres the box once openbox has framed it.
    within 40 centred "$box" || true
    read -r x y w h l r t b _ < <(frame_of "$box")
    local dx=$((2 * x + w - screen_w)) dy=$((2 * y + h - screen_h))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
        fail "box '$title': frame ${w}x${h}+${x}+${y} is off the screen's centre by $dx/2,$dy/2 px"
    [ "$(frame_window_geometry "$box")" = "$x $y $w $h" ] ||
        fail "box '$title': frame window $(frame_window_geometry "$box"), extents say $x $y $w $h"
    # openbox's title bar (layout NLIMC): the label, the icon and three buttons each at most
    # as wide as the bar is high, and a padding at either end.
    local bar=$((t - b))
    need=$(($(caption_width "$title") + 4 * bar + 8))
    [ "$w" -ge "$need" ] || fail "box '$title': ${w} px wide, its caption needs $need px"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/$3.png"
    echo "box '$title': frame ${w}x${h}+${x}+${y} (extents $l,$r,$t,$b), centre off by" \
        "$dx/2,$dy/2 px; caption needs $need px" >&2
    echo "$box"
}
# Presses $2 in the box (window id $1) and waits for it to close.
press() {
    xdotool windowfocus --sync "$1"
    sleep 0.2
    xdotool key "$2"
    within 50 bash -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable" || fail "box $1 stayed open"
}
# Types a file name into the file dialog titled $1 and confirms it.  Enter may first only
# close the name completer's list; then, with no question of the dialog's own up, it is
# pressed again.
choose() {
    dialog=$(wait_window "$1")
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 20 "$2"
    sleep 0.3
    xdotool key Return
    sleep 0.5
    if [ "$(count "$1")" = 1 ]; then xdotool windowfocus --sync "$dialog" key Return; fi
}
maximised() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
restored() { ! maximised; }
restored_frame_right() { [ "$(frame_of "$main" | cut -d' ' -f1-4)" = "249 111 625 489" ]; }
# Double-clicks the main window's title bar: openbox's toggle of the maximised state.
toggle_maximised() {
    local x y w
    read -r x y w _ < <(frame_of "$main")
    xdotool mousemove $((x + w / 2)) $((y + 8)) click --repeat 2 --delay 80 1
}
check_restored_frame() {
    within 50 restored || fail "the main window was not restored"
    within 40 restored_frame_right || true
    sleep 0.8  # past the program's own settling: the frame must stay put
    local f
    f=$(frame_of "$main")
    read -r x y w h l r t b cx cy cw ch <<<"$f"
    [ "$x $y $w $h" = "249 111 625 489" ] ||
        fail "restored frame ${w}x${h}+${x}+${y} (client ${cw}x${ch}+${cx}+${cy}, extents $l,$r,$t,$b)"
    [ "$(frame_window_geometry "$main")" = "249 111 625 489" ] ||
        fail "restored frame window: $(frame_window_geometry "$main")"
    echo "$1 restore: frame ${w}x${h}+${x}+${y} (client ${cw}x${ch}+${cx}+${cy}, extents $l,$r,$t,$b)"
}
clipboard() { timeout 5 xclip -o -selection clipboard; }

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pid=
# Whatever ends the run, nothing of it stays behind to hold the X server.
trap 'kill -KILL $pid $wm 2>/dev/null || true' EXIT
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
within 100 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"

QT_QPA_PLATFORMTHEME= "$work/perekod" &
pid=$!
main=$(wait_window "ПереКодировка  Текст.файлов")
within 50 maximised || fail "the main window does not start maximised"
xdotool windowfocus --sync "$main"
sleep 0.5

xdotool key F4
dialog=$(wait_window "Открыть файл")
sleep 0.5
read -r x y w h _ < <(frame_of "$dialog")
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/e2e-open-dialog.png"
choose "Открыть файл" "$work/source.txt"
gone "Открыть файл"
xdotool windowfocus --sync "$main"
xdotool key F5
box=$(check_box "perekod" none e2e-ready-box)
press "$box" Return

# The left pane: a read-only text box with a caret.
read -r x y w h _ < <(frame_of "$main")
xdotool mousemove $((x + 170)) $((y + h / 2)) click 1
sleep 0.3
xdotool key ctrl+a ctrl+c
sleep 0.2
clipboard >"$work/copied.txt"
cmp -s "$work/copied.txt" "$work/shown.txt" || fail "Ctrl+A Ctrl+C copied: $(cat "$work/copied.txt")"
xdotool key ctrl+End ctrl+Home shift+End ctrl+c
sleep 0.2
[ "$(clipboard)" = "$(sed -n 1p "$work/shown.txt")" ] || fail "Ctrl+Home Shift+End copied: $(clipboard)"
xdotool key ctrl+End shift+Up ctrl+c
sleep 0.2
clipboard >"$work/copied.txt"
sed -n 4p "$work/shown.txt" | cmp -s - "$work/copied.txt" ||
    fail "Ctrl+End Shift+Up copied: $(cat "$work/copied.txt")"
echo "panes: Ctrl+A, Ctrl+Home, Ctrl+End, Shift+End, Shift+Up and Ctrl+C work"

sleep 0.3
import -window "$main" "$shots/e2e-window.png"
xdotool key F6
choose "Записать файл" "$work/saved.txt"
press "$(wait_window "Записать файл" "$dialog")" Return   # the dialog's own question: create it?
box=$(wait_window "perekod")                                # "Готово"
press "$box" Return
cmp "$work/saved.txt" "$work/expected.txt"

# The same name again: Qt's dialog asks to replace it (its No is the default), then ours.
xdotool windowfocus --sync "$main"
xdotool key F6
choose "Записать файл" "$work/saved.txt"
press "$(wait_window "Записать файл" "$dialog")" alt+y
box=$(check_box "Confirm" none e2e-confirm-box)
press "$box" Return
box=$(wait_window "perekod")
press "$box" Return
cmp "$work/saved.txt" "$work/expected.txt"

# The about box hangs on the "?" of the menu bar, right of "Файл".
xdotool windowfocus --sync "$main"
read -r x y w h l r t b cx cy _ < <(frame_of "$main")
for dx in 60 54 66 48 72 78 84; do
    xdotool mousemove $((cx + dx)) $((cy + 10)) click 1
    within 10 has_window "Краткая Информация" && break
    xdotool key Escape
done
box=$(check_box "Краткая Информация" none e2e-about-box)
press "$box" Return

# A kernel attribute whose read fails (EINVAL): the error report.
speed=/sys/devices/virtual/net/lo/speed
if [ -r "$speed" ] && ! cat "$speed" >/dev/null 2>&1; then
    xdotool windowfocus --sync "$main"
    xdotool key F4
    choose "Открыть файл" "$speed"
    box=$(check_box "ПереКодировка(файлов)" none e2e-error-report)
    press "$box" Return
else
    echo "note: $speed is not an unreadable attribute here; the error report is not checked"
fi

# The restored frame, twice: the second restore comes back to the same frame.
toggle_maximised
check_restored_frame first
import -window root -crop 625x489+249+111 +repage "$shots/e2e-restored.png"
toggle_maximised
within 50 maximised || fail "the main window was not maximised again"
sleep 0.5
toggle_maximised
check_restored_frame second

kill -TERM "$pid"
wait "$pid"
test ! -e "$work/~~~!!~~~.txt" || fail "WorkFile left after the end"

# The session ends while a dialog or a box is up: every one goes, then the window, and the
# program ends with 0 (no process left holding the lock).
ends_with_zero() {
    kill -TERM "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "still running 10 s after SIGTERM with $1 up" >&2
        kill -KILL "$pid"
        exit 1
    fi
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || { echo "ended with $status after SIGTERM with $1 up" >&2; exit 1; }
}
QT_QPA_PLATFORMTHEME= "$work/perekod" &
pid=$!
main=$(wait_window "ПереКодировка  Текст.файлов")
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key F4
wait_window "Открыть файл" >/dev/null
ends_with_zero "the open dialog"

QT_QPA_PLATFORMTHEME= "$work/perekod" &
pid=$!
main=$(wait_window "ПереКодировка  Текст.файлов")
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key F4
choose "Открыть файл" "$work/source.txt"
gone "Открыть файл"
xdotool windowfocus --sync "$main"
xdotool key F5
wait_window "perekod" >/dev/null   # "Готово"
ends_with_zero "a message box"
test ! -e "$work/~~~!!~~~.txt" || { echo "WorkFile left after SIGTERM" >&2; exit 1; }
DRIVE

timeout 130 xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/drive.sh" "$work" "$shots" \
    "$title_font"
cmp "$work/saved.txt" "$work/expected.txt"
echo "saved file matches; screenshots in $shots"
