#!/usr/bin/env bash
# Installs what is missing, builds, installs the system into the Wine prefix
# and starts the control panel on the default simulated board.
# Without a DISPLAY it runs on Xvfb and saves screenshots into build/screens/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/setup.sh" "$build"
cd "$root"
cmake --preset x64 >/dev/null
cmake --build --preset x64
cmake --install "$build" >/dev/null

own_display=0
if [ -z "${DISPLAY:-}" ]; then
  own_display=1
  "$root/tools/wine.sh" start "$build"
else
  mkdir -p "$build/wine-state"
fi
"$root/tools/wine.sh" install "$build"
eval "$("$root/tools/wine.sh" env "$build")"
[ "$own_display" = 1 ] || "$HP_WINESERVER" -p >/dev/null 2>&1 || true

panel="$HP_INSTALL_DIR/HaldenPanel2.exe"
if [ ! -f "$panel" ]; then
  echo "run.sh: the control panel is not built yet; nothing to start."
  [ "$own_display" = 1 ] && "$root/tools/wine.sh" stop "$build"
  exit 0
fi

if [ -x "$root/tools/board.sh" ]; then
  "$root/tools/board.sh" "$build" select default || true
fi
# The simulated front panel behind COM1 (tools/fpanel.sh BUILD press 5 ... drives it).
"$root/tools/fpanel.sh" "$build" start || true

"$HP_WINE" "C:\\Program Files\\Korvane\\HaldenPanel2\\HaldenPanel2.exe" &
panel_pid=$!
if [ "$own_display" = 1 ]; then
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
  "$root/tools/fpanel.sh" "$build" stop
  "$root/tools/wine.sh" stop "$build"
  wait "$panel_pid" || true
  exit "$status"
else
  wait "$panel_pid" || true
fi
