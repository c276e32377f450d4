#!/usr/bin/env bash
# Installs what is missing, builds, installs the system into the Wine prefix
# and starts the control panel.
#
#   tools/run.sh [N]   N: the simulated board type, 1 to 4; the panel then
#                      starts as for the first time on that board
#                      (tools/board.sh BUILD select N). Without N the board
#                      chosen last stays, the default one when none was.
#
# Without a DISPLAY it runs on an Xvfb of its own, and a walk along the bar
# saves screenshots into build/screens/. With a DISPLAY the programs run in
# a Wine virtual desktop as large as that display (tools/wine.sh), and once
# the panel has ended, what this script started ends too: the simulated
# front panel and, when it did not run before, the prefix's wineserver with
# every program it still serves.
#
# Ctrl-C (or a TERM or HUP) ends the panel as its close button does: its
# exit message, which it passes on to each tool, so that each tool ends as it
# would (the light editor may first ask whether to save its changes). The
# panel is waited for up to PANEL_END_S seconds, then its tools up to
# TOOLS_END_S seconds; what is left after that is ended, the wineserver
# last. A second Ctrl-C cuts the waits short.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
board="${1:-}"
case "$board" in
  "" | 1 | 2 | 3 | 4) ;;
  *) echo "usage: tools/run.sh [1|2|3|4]" >&2; exit 2 ;;
esac
PANEL_END_S=45  # the panel asks each of six tools for up to 5 s
TOOLS_END_S=60  # time to answer a tool's question

# Until the panel starts, an interrupt only ends this script.
trap 'exit 130' INT TERM HUP
bash "$root/tools/setup.sh" "$build"
cd "$root"
cmake --preset x64 >/dev/null
cmake --build --preset x64
cmake --install "$build" >/dev/null

own_display=0
[ -n "${DISPLAY:-}" ] || own_display=1
# Whether the prefix's wineserver ran before: asked before anything here
# starts one.
server_before=0
[ "$own_display" = 1 ] || ! "$root/tools/wine.sh" server-running "$build" || server_before=1
if [ "$own_display" = 1 ]; then
  "$root/tools/wine.sh" start "$build"
else
  "$root/tools/wine.sh" prepare "$build"
fi
user_display="${DISPLAY:-}"
eval "$("$root/tools/wine.sh" env "$build")"
# The display given stays the one used, whatever the build's own Xvfb is.
[ "$own_display" = 1 ] || export DISPLAY="$user_display"
fpanel_before=0
"$root/tools/fpanel.sh" "$build" status >/dev/null 2>&1 && fpanel_before=1

panel_started=0
hurry=0
# The desktop on a display given (it ends with the last of its programs),
# the panel and the walk on our own.
desktop_pid=""
panel_pid=""
tour_pid=""
size=""
tour="$build/tools/tour/tour.exe"

# Waits until "$2" fails, for at most $1 seconds or until a second Ctrl-C.
wait_while() {
  local deadline=$((SECONDS + $1))
  while [ "$hurry" = 0 ] && [ "$SECONDS" -lt "$deadline" ] && eval "$2"; do
    sleep 0.2
  done
  ! eval "$2"
}

programs_left() { "$root/tools/wine.sh" installed-programs "$build" >/dev/null; }

# Whatever way this script ends, what it started ends with it. With
# patience, the prefix's services are given the time to end by themselves.
finish() {
  local patience="${1:-60}"
  [ "$fpanel_before" = 1 ] || "$root/tools/fpanel.sh" "$build" stop || true
  if [ "$own_display" = 1 ]; then
    "$root/tools/wine.sh" stop "$build" || true
  elif [ "$server_before" = 0 ]; then
    # The prefix's services end with its last program and the server after
    # them; what does not is ended.
    timeout "$patience" "$HP_WINESERVER" -w || "$HP_WINESERVER" -k || true
  else
    # Someone else's server: only the programs of the system are ended.
    local pids
    wait_while "$patience" programs_left || true
    pids="$("$root/tools/wine.sh" installed-programs "$build" || true)"
    [ -z "$pids" ] || kill $pids 2>/dev/null || true
  fi
}
trap finish EXIT

interrupted() {
  trap 'hurry=1; echo "run.sh: ending what is left at once" >&2' INT TERM HUP
  if [ "$panel_started" = 1 ]; then
    local start=$SECONDS
    [ -z "$tour_pid" ] || kill "$tour_pid" 2>/dev/null || true
    echo "run.sh: interrupted: the panel is asked to close, as its close button does" >&2
    if [ -f "$tour" ] && "$root/tools/wine.sh" panel-running "$build"; then
      if [ "$own_display" = 1 ]; then
        "$HP_WINE" "$tour" --close >/dev/null 2>&1 &
      else
        # Started in the panel's desktop, where its bar is.
        "$HP_WINE" explorer "/desktop=HaldenPanel2,$size" "$tour" --close >/dev/null 2>&1 &
      fi
    fi
    if wait_while "$PANEL_END_S" '"$root/tools/wine.sh" panel-running "$build"'; then
      echo "run.sh: the panel ended after $((SECONDS - start)) s" >&2
    else
      echo "run.sh: the panel did not end within $((SECONDS - start)) s" >&2
    fi
    if programs_left; then
      echo "run.sh: waiting up to $TOOLS_END_S s for the tools to end (answer their questions; Ctrl-C again ends them at once)" >&2
    fi
    if wait_while "$TOOLS_END_S" programs_left; then
      echo "run.sh: every program ended after $((SECONDS - start)) s" >&2
    else
      echo "run.sh: ending what is left after $((SECONDS - start)) s" >&2
    fi
  fi
  finish 10
  trap - EXIT
  exit 130
}
trap interrupted INT TERM HUP

"$root/tools/wine.sh" install "$build"
panel="$HP_INSTALL_DIR/HaldenPanel2.exe"
if [ ! -f "$panel" ]; then
  echo "run.sh: the control panel is not built yet; nothing to start."
  exit 0
fi

if [ -n "$board" ]; then
  "$root/tools/board.sh" "$build" select "$board"
else
  # A board chosen while the last panel ran.
  "$root/tools/board.sh" "$build" apply-selection
fi
# The simulated front panel behind COM1 (tools/fpanel.sh BUILD press 5 ... drives it).
"$root/tools/fpanel.sh" "$build" start || true

# The programs run in sessions of their own: Ctrl-C in this terminal reaches
# this script only, which ends them in order (see interrupted).
panel_win='C:\Program Files\Korvane\HaldenPanel2\HaldenPanel2.exe'
if [ "$own_display" = 0 ]; then
  # A desktop of the display's size, which ends with the last of its programs.
  size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { size = $2 } END { print size }')"
  size="${size:-$HP_SCREEN}"
  setsid "$HP_WINE" explorer "/desktop=HaldenPanel2,$size" "$panel_win" </dev/null &
  desktop_pid=$!
  panel_started=1
  wait "$desktop_pid" || true
  exit 0
fi

setsid "$HP_WINE" "$panel_win" </dev/null &
panel_pid=$!
panel_started=1
# Nobody sees this screen: a walk along the bar shows each tool with real
# mouse input, takes the screenshots and closes the panel.
screens="$build/screens"
rm -rf "$screens"
mkdir -p "$screens"
status=0
if [ -f "$tour" ]; then
  setsid "$HP_WINE" "$tour" "Z:${screens//\//\\}" </dev/null &
  tour_pid=$!
  wait "$tour_pid" || status=$?
  tour_pid=""
  for f in "$screens"/*.bmp; do
    [ -f "$f" ] && convert "$f" "${f%.bmp}.png" && rm -f "$f"
  done
else
  for i in 1 2 3; do
    sleep 10
    "$root/tools/wine.sh" screenshot "$build" "$screens/panel-$i.png" || true
  done
fi
echo "run.sh: screenshots in $screens/"
finish
trap - EXIT
wait "$panel_pid" || true
exit "$status"
