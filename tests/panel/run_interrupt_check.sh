#!/usr/bin/env bash
# Ctrl-C on tools/run.sh, checked by hand (not under ctest: tools/run.sh
# builds and runs the build's own prefix, which the tests share).
#
#   tests/panel/run_interrupt_check.sh [--change]
#
# tools/run.sh runs on a display of this script's own (Xvfb) with board type
# 2; the light editor is opened from its row with the real pointer (xdotool)
# and, with --change, its speed is changed. Then run.sh's process group gets
# SIGINT, as a terminal's Ctrl-C sends it. It passes when the panel ends
# within run.sh's bound, with --change the light editor asks whether to save
# its changes (answered No here), run.sh ends with status 130, and no process
# of the prefix is left, its wineserver included. The times are printed.
# The prefix's wineserver must not be running before (tools/wine.sh stop build).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
change=0
[ "${1:-}" != --change ] || change=1

fail() {
  echo "FAIL: $*" >&2
  [ -z "${DISPLAY:-}" ] || import -window root "$build/run_interrupt_check_failed.png" 2>/dev/null || true
  exit 1
}
if "$root/tools/wine.sh" server-running "$build"; then
  fail "the prefix's wineserver runs; stop it first (tools/wine.sh stop build)"
fi

work="$(mktemp -d)"
xvfb_pid=""
run_pid=""
cleanup() {
  [ -z "$run_pid" ] || kill -TERM "$run_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -dc '0-9' < "$work/display")"
echo "display $DISPLAY"

# Waits until the command succeeds, at most $1 seconds; false when it never did.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# The top-left corner ("x y") of a shown X window named $1 (xdotool compares
# names without case) of a height at least $2 and below $3.
window_at() {
  local id geometry
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    # (xdotool gives a window inside Wine's desktop window twice its place.)
    geometry="$(xwininfo -id "$id" | awk -v low="$2" -v high="$3" '
      /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF } /Height:/ { h = $NF }
      END { if (h >= low && h < high) print x, y }')"
    [ -z "$geometry" ] || { echo "$geometry"; return 0; }
  done
  return 1
}
# The light editor, and its question (a message box of the same name).
editor_at() { window_at "Corvex Light" 300 10000; }
question_at() { window_at "Corvex Light" 1 300; }
editor_shown() { editor_at >/dev/null; }
question_shown() { question_at >/dev/null; }
# The bar: the panel's 152 by 631 window, shown at the right edge.
bar_in() {
  xwininfo -root -tree | grep -q '"haldenpanel2.exe".*152x631+872+' || return 1
}
panel_gone() { ! "$root/tools/wine.sh" panel-running "$build"; }
run_gone() { ! kill -0 "$run_pid" 2>/dev/null; }
# Processes of the prefix: any whose environment names it.
prefix_processes() {
  grep -lzx "WINEPREFIX=$build/wine" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

# SIGINT as a terminal leaves it (a background job of a script ignores it).
python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.setpgid(0, 0); os.execvp(sys.argv[1], sys.argv[1:])' \
  "$root/tools/run.sh" 2 >"$work/run.log" 2>&1 </dev/null &
run_pid=$!
wait_until 600 "$root/tools/wine.sh" panel-running "$build" || fail "no panel: $(tail -5 "$work/run.log")"
echo "panel up after ${SECONDS} s"

# The light editor's row, as a person reaches it: pointer at the edge, then into the row.
row_y=$((109 + 88 + 75 * 2 + 64))
for _ in 1 2 3; do
  xdotool mousemove 1023 "$row_y"
  wait_until 15 bar_in || continue
  xdotool mousemove 948 $((row_y - 30)) sleep 0.3 mousemove 948 "$row_y" sleep 1 click 1
  wait_until 60 editor_shown && break
done
editor_shown || fail "the light editor did not show"
# The speed label's pixels.
speed_label() { import -window root -crop "200x20+$((x + 156))+$((y + 365))" rgb:- | md5sum; }
speed_changed() { [ "$(speed_label)" != "$before" ]; }
if [ "$change" = 1 ]; then
  read -r x y < <(editor_at)
  echo "the light editor at $x,$y"
  before="$(speed_label)"
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((x + 124)) $((y + 375)) click 1   # the speed's left arrow
    wait_until 3 speed_changed && break
  done
  speed_changed || fail "the light editor's speed did not change"
fi
xdotool mousemove 300 700
sleep 1
import -window root "$build/run_interrupt_check_before.png"

start=$SECONDS
kill -INT -- -"$run_pid"
echo "SIGINT sent"
if [ "$change" = 1 ]; then
  wait_until 60 question_shown || fail "the light editor did not ask to save its changes"
  echo "the save question came after $((SECONDS - start)) s"
fi
wait_until 60 panel_gone || fail "the panel did not end"
echo "the panel ended after $((SECONDS - start)) s"
if [ "$change" = 1 ]; then
  read -r x y < <(question_at)
  xdotool mousemove $((x + 169)) $((y + 82)) click 1   # No
fi
wait_until 180 run_gone || fail "run.sh did not end"
wait "$run_pid" && status=0 || status=$?
run_pid=""
echo "run.sh ended after $((SECONDS - start)) s with status $status"
grep '^run.sh:' "$work/run.log" || true
[ "$status" = 130 ] || fail "status $status"
left="$(prefix_processes)"
[ -z "$left" ] || fail "left running: $(for p in $left; do tr '\0' ' ' < "/proc/$p/cmdline"; echo; done)"
! "$root/tools/wine.sh" server-running "$build" || fail "the wineserver runs"
echo "PASS: nothing of the prefix is left"
