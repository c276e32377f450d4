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
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
board="${1:-}"
case "$board" in
  "" | 1 | 2 | 3 | 4) ;;
  *) echo "usage: tools/run.sh [1|2|3|4]" >&2; exit 2 ;;
esac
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

# Whatever way this script ends, what it started ends with it.
finish() {
  [ "$fpanel_before" = 1 ] || "$root/tools/fpanel.sh" "$build" stop || true
  if [ "$own_display" = 1 ]; then
    "$root/tools/wine.sh" stop "$build" || true
  elif [ "$server_before" = 0 ]; then
    # The prefix's services end with its last program and the server after
    # them; what does not is ended.
    timeout 60 "$HP_WINESERVER" -w || "$HP_WINESERVER" -k || true
  fi
}
trap finish EXIT

"$root/tools/wine.sh" install "$build"
panel="$HP_INSTALL_DIR/HaldenPanel2.exe"
if [ ! -f "$panel" ]; then
  echo "run.sh: the control panel is not built yet; nothing to start."
  exit 0
fi

[ -z "$board" ] || "$root/tools/board.sh" "$build" select "$board"
# The simulated front panel behind COM1 (tools/fpanel.sh BUILD press 5 ... drives it).
"$root/tools/fpanel.sh" "$build" start || true

panel_win='C:\Program Files\Korvane\HaldenPanel2\HaldenPanel2.exe'
if [ "$own_display" = 0 ]; then
  # A desktop of the display's size, which ends with the last of its programs.
  size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { size = $2 } END { print size }')"
  "$HP_WINE" explorer "/desktop=HaldenPanel2,${size:-$HP_SCREEN}" "$panel_win" || true
  exit 0
fi

"$HP_WINE" "$panel_win" &
panel_pid=$!
# Nobody sees this screen: a walk along the bar shows each tool with real
# mouse input, takes the screenshots and closes the panel.
screens="$build/screens"
rm -rf "$screens"
mkdir -p "$screens"
tour="$build/tools/tour/tour.exe"
status=0
if [ -f "$tour" ]; then
  "$HP_WINE" "$tour" "Z:${screens//\//\\}" || status=$?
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
