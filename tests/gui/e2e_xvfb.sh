#!/usr/bin/env bash
# The whole road of the real program on an X server, as a user's keys drive it: F4, a path,
# Enter, F5, Enter on "Готово", F6, a new name, Enter on the dialog's question, Enter on
# "Готово".  The saved file must hold the expected bytes; a screenshot of the window is kept.
# Then SIGTERM with the open dialog up, and with a message box up: the program ends with 0.
# Usage: e2e_xvfb.sh PEREKOD_EXE SCREENSHOT_PNG
set -euo pipefail
# Window titles are matched as UTF-8, whatever locale the caller runs in.
export LC_ALL=C.UTF-8
exe=$1
shot=$2
for tool in xvfb-run xdotool import iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/perekod-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/perekod"
printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n\r\nПРОВЕРКА: Готово\r\n' \
    | iconv -f UTF-8 -t KOI8-R >"$work/source.txt"
iconv -f KOI8-R -t CP1251 <"$work/source.txt" >"$work/expected.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
work=$1
shot=$2
# Waits for a window by its exact title (up to 30 s on a loaded machine); prints its id.
wait_window() {
    for _ in $(seq 1 300); do
        if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window named '$1'" >&2
    return 1
}
gone() {
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "window '$1' did not close" >&2
    return 1
}
count() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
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
# Presses Enter in the box captioned $1 that is not the window $2 (a dialog of that title).
answer() {
    local box=""
    for _ in $(seq 1 300); do
        box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-none}" | head -1) || true
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || { echo "no box named '$1'" >&2; return 1; }
    xdotool windowfocus --sync "$box"
    sleep 0.2
    xdotool key Return
    gone "$1"
}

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
answer "perekod"
xdotool windowfocus --sync "$main"
sleep 0.3
import -window "$main" "$shot"
xdotool key F6
choose "Записать файл" "$work/saved.txt"
answer "Записать файл" "$dialog"   # the dialog's own question: create the file?
answer "perekod"            # "Готово"
kill -TERM "$pid"
wait "$pid"
test ! -e "$work/~~~!!~~~.txt" || { echo "WorkFile left after the end" >&2; exit 1; }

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

timeout 140 xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/drive.sh" "$work" "$shot"
cmp "$work/saved.txt" "$work/expected.txt"
echo "saved file matches; screenshot in $shot"
