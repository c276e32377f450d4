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
  mkdir -p "$build/screens"
  for i in 1 2 3 4 5 6; do
    sleep 5
    "$root/tools/wine.sh" screenshot "$build" "$build/screens/panel-$i.png" || true
  done
  echo "run.sh: screenshots in $build/screens/"
  # Nobody can click on a screen nobody sees: end the session here.
  "$root/tools/fpanel.sh" "$build" stop
  "$root/tools/wine.sh" stop "$build"
  wait "$panel_pid" || true
else
  wait "$panel_pid" || true
fi
