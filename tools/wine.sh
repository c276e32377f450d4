#!/usr/bin/env bash
# Wine glue for the build folder: one 64-bit prefix (BUILD/wine), one
# persistent wineserver and one Xvfb display.
#
#   wine.sh start BUILD                 create the prefix once, start Xvfb and wineserver
#   wine.sh stop BUILD                  stop both
#   wine.sh run BUILD PROGRAM [ARG...]  run a Windows program (the ctest emulator)
#   wine.sh install BUILD               copy BUILD/install/HaldenPanel2 into the prefix
#   wine.sh screenshot BUILD FILE.png   save the Xvfb screen
#   wine.sh env BUILD                   print the environment lines for eval
set -euo pipefail

cmd="${1:?command}"
build="$(cd "${2:?build folder}" && pwd)"
shift 2

state="$build/wine-state"
export WINEPREFIX="$build/wine"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE="$(command -v wine64 || command -v wine)"
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver)"
INSTALL_DIR_WIN='C:\Program Files\Korvane\HaldenPanel2'
INSTALL_DIR="$WINEPREFIX/drive_c/Program Files/Korvane/HaldenPanel2"

display_env() {
  if [ -f "$state/display" ]; then
    export DISPLAY=":$(cat "$state/display")"
  fi
}

start_xvfb() {
  if [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
    return
  fi
  rm -f "$state/display"
  # -displayfd picks a free display number and writes it to fd 3.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac \
    3>"$state/display" >"$state/xvfb.log" 2>&1 < /dev/null &
  echo $! > "$state/xvfb.pid"
  for _ in $(seq 1 100); do
    [ -s "$state/display" ] && break
    sleep 0.1
  done
  [ -s "$state/display" ] || { echo "wine.sh: Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
  # The file holds the number followed by a line end.
  printf '%s' "$(tr -dc '0-9' < "$state/display")" > "$state/display.tmp"
  mv "$state/display.tmp" "$state/display"
}

make_prefix() {
  if [ ! -f "$WINEPREFIX/.hp-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$WINE" wineboot -i >"$state/wineboot.log" 2>&1 || true
    "$WINESERVER" -w || true
    # Pin the reported Windows version to 7 (6.1).
    "$WINE" reg add 'HKCU\Software\Wine' /v Version /d win7 /f >/dev/null 2>&1
    # No crash dialogs: a crashing test program must end, not wait for a click.
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$WINESERVER" -w || true
    touch "$WINEPREFIX/.hp-ready"
  fi
}

# COM1 is the link state/com1, which the simulated front panel points at its
# pseudo terminal. Wine reads its port list when its server starts, so the
# server is restarted once after the value is added.
map_com1() {
  local link="$state/com1"
  if [ "$(cat "$WINEPREFIX/.hp-com1" 2>/dev/null)" != "$link" ]; then
    "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$link" /f >/dev/null 2>&1
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    echo "$link" > "$WINEPREFIX/.hp-com1"
  fi
}

check_version() {
  local ver
  ver="$("$WINE" cmd /c ver 2>/dev/null | tr -d '\r' | grep -o 'Windows [0-9.]*' || true)"
  case "$ver" in
    "Windows 6.1"*) ;;
    *) echo "wine.sh: the prefix reports '$ver', expected Windows 6.1" >&2; exit 1 ;;
  esac
}

case "$cmd" in
  start)
    mkdir -p "$state"
    start_xvfb
    display_env
    make_prefix
    map_com1
    # A persistent server keeps every program start cheap.
    "$WINESERVER" -p >/dev/null 2>&1 < /dev/null || true
    check_version
    ;;
  stop)
    "$WINESERVER" -k >/dev/null 2>&1 || true
    # Copies of the prefix that a killed test run left behind (throwaway_prefix.sh).
    for copy in "$build"/wine-throwaway.*; do
      [ -d "$copy" ] || continue
      WINEPREFIX="$copy" "$WINESERVER" -k >/dev/null 2>&1 || true
      rm -rf "$copy"
    done
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid" "$state/display"
    fi
    ;;
  run)
    display_env
    exec "$WINE" "$@"
    ;;
  install)
    [ -d "$build/install/HaldenPanel2" ] || { echo "wine.sh: run cmake --install first" >&2; exit 1; }
    mkdir -p "$INSTALL_DIR" "$state"
    # Files a run left read-only (the light editor's base file) keep their
    # content: set aside, copied over, put back.
    kept="$(mktemp -d)"
    (cd "$INSTALL_DIR" && find . -type f ! -perm -u=w -print0) | while IFS= read -r -d '' f; do
      mkdir -p "$kept/$(dirname "$f")"
      mv "$INSTALL_DIR/$f" "$kept/$f"
    done
    cp -a "$build/install/HaldenPanel2/." "$INSTALL_DIR/"
    (cd "$kept" && find . -type f -print0) | while IFS= read -r -d '' f; do
      rm -f "$INSTALL_DIR/$f"
      mv "$kept/$f" "$INSTALL_DIR/$f"
    done
    rm -rf "$kept"
    map_com1
    ;;
  screenshot)
    display_env
    out="${1:?file}"
    mkdir -p "$(dirname "$out")"
    import -window root "png:$out"
    ;;
  env)
    display_env
    echo "export WINEPREFIX='$WINEPREFIX' WINEARCH=win64 WINEDEBUG='$WINEDEBUG' DISPLAY='${DISPLAY:-}'"
    echo "export HP_WINE='$WINE' HP_WINESERVER='$WINESERVER' HP_INSTALL_DIR='$INSTALL_DIR'"
    ;;
  *)
    echo "wine.sh: unknown command $cmd" >&2
    exit 2
    ;;
esac
