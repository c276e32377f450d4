#!/usr/bin/env bash
# Wine glue for the build folder: one 64-bit prefix (BUILD/wine), one
# persistent wineserver and one Xvfb display.
#
#   wine.sh start BUILD                 create the prefix once, start Xvfb and wineserver
#   wine.sh prepare BUILD               create or update the prefix only, for
#                                       the display in DISPLAY
#   wine.sh stop BUILD                  stop both
#   wine.sh run BUILD PROGRAM [ARG...]  run a Windows program (the ctest emulator)
#   wine.sh install BUILD               copy BUILD/install/HaldenPanel2 into the prefix
#   wine.sh screenshot BUILD FILE.png   save the Xvfb screen
#   wine.sh env BUILD                   print the environment lines for eval
#   wine.sh server-running BUILD        exit status 0 when the prefix's
#                                       wineserver runs
#   wine.sh panel-running BUILD         exit status 0 when a control panel
#                                       runs in the prefix
#   wine.sh installed-programs BUILD    the Unix pids of the prefix's processes
#                                       that run a program of the installed
#                                       system (exit status 1: none)
#   wine.sh end-session DIR             end and delete one session of
#                                       tests/support/throwaway_prefix.sh
#   wine.sh watch-session DIR           the same once the session's owner is gone
#
# A test session of its own (throwaway_prefix.sh) is a folder under
# BUILD/wine-sessions: a copy of the prefix whose registry comes from
# wine-state/template (the registry as the prefix was made, saved by start),
# its own wineserver, Xvfb and, on request, simulated front panel.
set -euo pipefail

cmd="${1:?command}"
build="$(cd "${2:?build folder}" && pwd)"
shift 2

state="$build/wine-state"
export WINEPREFIX="$build/wine"
# A program of a test session (HP_SESSION, set by throwaway_prefix.sh) that
# runs the tools acts on its session's prefix and display.
case "$cmd" in
  run | env | install | screenshot | server-running | panel-running | installed-programs)
    if [ -n "${HP_SESSION:-}" ]; then
      state="$HP_SESSION/state"
      export WINEPREFIX="$HP_SESSION/prefix"
    fi
    ;;
esac
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE="$(command -v wine64 || command -v wine)"
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver)"
INSTALL_DIR_WIN='C:\Program Files\Korvane\HaldenPanel2'
INSTALL_DIR="$WINEPREFIX/drive_c/Program Files/Korvane/HaldenPanel2"
# The screen of the build's display and of every session's: Xvfb's size and
# the virtual desktop's.
SCREEN=1024x768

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
  setsid Xvfb -displayfd 3 -screen 0 "${SCREEN}x24" -nolisten tcp -ac \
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

# What the screen shows has to be what Windows would show, and the same at
# every run:
#  - A Wine virtual desktop of the whole screen ("Default") for every program
#    of the prefix on the build's displays: the test sessions and tools/run.sh
#    on a display of its own (on a display given to it, run.sh names a desktop
#    of that display's size). There Wine stacks, activates, captions and
#    minimises the windows itself as Windows does (with X alone a window made the foreground can stay
#    behind another one, a minimised window stays, message boxes lack their
#    title bar), and every pointer move on the screen is Wine's, so a
#    low-level mouse hook sees the pointer also where no window is.
#  - Fonts: Wine's own (Tahoma for "MS Shell Dlg", the system fonts) copied
#    into the prefix, and the faces the programs ask for that Windows brings
#    replaced by metric-compatible ones of the machine; without them Wine
#    falls back to whatever it finds first, which is neither the same size
#    nor the same from run to run.
WINE_FONTS=/usr/share/wine/fonts
FONT_REPLACEMENTS=(
  "Arial=Liberation Sans"
  "Times New Roman=Liberation Serif"
  "Courier New=Liberation Mono"
  "Verdana=Veranda"
)
prefix_settings() {
  local wanted reg pair
  wanted="desktop Default $SCREEN ${FONT_REPLACEMENTS[*]} $(ls "$WINE_FONTS" 2>/dev/null | tr '\n' ' ')"
  [ "$(cat "$WINEPREFIX/.hp-settings" 2>/dev/null)" != "$wanted" ] || return 0
  if [ -d "$WINE_FONTS" ]; then
    cp -p "$WINE_FONTS"/*.ttf "$WINE_FONTS"/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  reg="$(mktemp --suffix=.reg)"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="%s"\r\n\r\n' "$SCREEN"
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for pair in "${FONT_REPLACEMENTS[@]}"; do
      printf '"%s"="%s"\r\n' "${pair%%=*}" "${pair#*=}"
    done
  } > "$reg"
  if ! "$WINE" reg import "$(winepath_of "$reg")" >/dev/null 2>&1; then
    rm -f "$reg"
    echo "wine.sh: the desktop and font settings could not be imported into $WINEPREFIX" >&2
    exit 1
  fi
  rm -f "$reg"
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  echo "$wanted" > "$WINEPREFIX/.hp-settings"
}

# A Unix path as Wine's drive Z: names it.
winepath_of() {
  printf 'Z:%s' "${1//\//\\}"
}

# The registry as the prefix was made, for the copies of sessions: taken
# once, with the server down so the files hold everything.
save_template() {
  local t="$state/template" stamp
  if [ -f "$t/.ready" ]; then
    for stamp in .hp-ready .hp-com1 .hp-settings; do
      [ ! "$WINEPREFIX/$stamp" -nt "$t/.ready" ] || { rm -f "$t/.ready"; break; }
    done
    [ ! -f "$t/.ready" ] || return 0
  fi
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  rm -rf "$t"
  mkdir -p "$t"
  cp -p "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" "$WINEPREFIX/userdef.reg" "$t/"
  drop_driver_services "$t/system.reg"
  touch "$t/.ready"
}

# A stand-in driver's service that a killed test left in the prefix must not
# reach the sessions' copies: each would start with a driver "left from before".
drop_driver_services() {
  python3 - "$1" <<'PY'
import re, sys
path = sys.argv[1]
with open(path, encoding="utf-8", errors="surrogateescape") as f:
    sections = re.split(r"(?m)^(?=\[)", f.read())
ours = re.compile(r'(?mi)^"ImagePath"=".*\\KvCxHnDrvr\w*\.sys"$')
kept = [s for s in sections
        if not (s.startswith("[System\\\\CurrentControlSet\\\\Services\\\\") and ours.search(s))]
if len(kept) != len(sections):
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("".join(kept))
PY
}

# Whether pid $1 is a live process whose command line holds $2.
is_process() {
  [ -n "$1" ] && kill -0 "$1" 2>/dev/null && tr '\0' ' ' < "/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"
}

# Ends a session's programs, server, display and front panel, then deletes
# its folder. Only processes recorded in the folder are touched.
end_session() {
  local dir="$1" pid sockets=""
  [ -d "$dir" ] || return 0
  # First, so it does not take the panel's end for the one it waits for.
  stop_board_watcher "$dir/state"
  if [ -d "$dir/prefix" ]; then
    WINEPREFIX="$dir/prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
    WINEPREFIX="$dir/prefix" timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
    # This Wine keeps the server's socket folder in /tmp under the name
    # that the prefix's file "wineserver" holds.
    sockets="$(cat "$dir/prefix/wineserver" 2>/dev/null || true)"
  fi
  pid="$(cat "$dir/state/xvfb.pid" 2>/dev/null || true)"
  if is_process "$pid" Xvfb; then kill "$pid" 2>/dev/null || true; fi
  pid="$(cat "$dir/state/fpanel.pid" 2>/dev/null || true)"
  if is_process "$pid" "fpanel_sim.py $dir/state"; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
  case "$sockets" in
    wine-*/* | "") ;;
    wine-*) rm -rf "/tmp/$sockets" ;;
  esac
}

# The watcher that tools/board.sh leaves to switch the board once the panel
# has ended; the choice it kept stays for the next tools/run.sh.
stop_board_watcher() {
  local pid
  pid="$(cat "$1/board-next.pid" 2>/dev/null || true)"
  if is_process "$pid" "apply-selection"; then kill "$pid" 2>/dev/null || true; fi
  rm -f "$1/board-next.pid"
}

# Sessions whose test program is gone (its runner was killed): with "all",
# every session of the build.
sweep_sessions() {
  local dir owner
  for dir in "$build"/wine-sessions/*/; do
    [ -d "$dir" ] || continue
    dir="${dir%/}"
    owner="$(cat "$dir/owner" 2>/dev/null || true)"
    if [ "${1:-}" != all ] && [ -n "$owner" ] && [ "$(session_owner_id "${owner%% *}")" = "$owner" ]; then
      continue
    fi
    end_session "$dir"
  done
}

# "PID START" of a live process (START: its start time in clock ticks), or
# nothing: tells a live owner from a reused pid.
session_owner_id() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  echo "$1 $(echo "$stat" | cut -d' ' -f20)"
}

# The pids of the prefix's processes whose program (the Windows path that a
# Wine process shows as its first argument) is the control panel, wherever it
# was installed ("panel"), or lies in the installed system ("installed").
# Exit status 1 when there is none.
prefix_programs() {
  python3 - "$WINEPREFIX" "$1" "$INSTALL_DIR_WIN" <<'PY'
import os, sys
prefix, which, installed = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3].lower() + "\\"
found = False
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            program = os.fsdecode(f.read().split(b"\0", 1)[0]).lower()
        if not (program.endswith("\\haldenpanel2.exe") if which == "panel" else program.startswith(installed)):
            continue
        with open("/proc/%s/environ" % pid, "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        continue
    if any(v.startswith(b"WINEPREFIX=") and os.path.realpath(os.fsdecode(v[11:])) == prefix for v in env):
        print(pid)
        found = True
sys.exit(0 if found else 1)
PY
}

# Whether a wineserver serves the prefix: one listens on the socket in its
# folder, named after the prefix's device and inode, under /tmp.
server_running() {
  local dev ino folder
  read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 1
  folder="$(printf 'server-%x-%x' "$dev" "$ino")"
  for socket in /tmp/.wine-"$(id -u)"/"$folder"/socket /tmp/wine-*/"$folder"/socket; do
    [ -S "$socket" ] || continue
    python3 - "$socket" <<'PY' && return 0
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except OSError:
    sys.exit(1)
PY
  done
  return 1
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
    prefix_settings
    save_template
    sweep_sessions
    # A persistent server keeps every program start cheap.
    "$WINESERVER" -p >/dev/null 2>&1 < /dev/null || true
    check_version
    ;;
  prepare)
    mkdir -p "$state"
    make_prefix
    map_com1
    prefix_settings
    check_version
    ;;
  stop)
    stop_board_watcher "$state"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    # Copies of the prefix that a killed test run left behind (throwaway_prefix.sh).
    for copy in "$build"/wine-throwaway.*; do
      [ -d "$copy" ] || continue
      WINEPREFIX="$copy" "$WINESERVER" -k >/dev/null 2>&1 || true
      rm -rf "$copy"
    done
    sweep_sessions all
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
    prefix_settings
    ;;
  screenshot)
    display_env
    out="${1:?file}"
    mkdir -p "$(dirname "$out")"
    import -window root "png:$out"
    ;;
  end-session)
    # Here the folder argument is the session's folder.
    end_session "$build"
    ;;
  watch-session)
    # Waits for the session's owner (the "PID START" in its owner file) to
    # end, then ends what it left: runs detached, beyond the reach of a
    # runner that kills the owner outright.
    owner="$(cat "$build/owner")"
    while [ -d "$build" ] && [ "$(session_owner_id "${owner%% *}")" = "$owner" ]; do
      sleep 1
    done
    end_session "$build"
    ;;
  env)
    display_env
    echo "export WINEPREFIX='$WINEPREFIX' WINEARCH=win64 WINEDEBUG='$WINEDEBUG' DISPLAY='${DISPLAY:-}'"
    echo "export HP_WINE='$WINE' HP_WINESERVER='$WINESERVER' HP_INSTALL_DIR='$INSTALL_DIR' HP_SCREEN='$SCREEN'"
    echo "export HP_STATE='$state'"
    ;;
  server-running)
    server_running
    ;;
  panel-running)
    prefix_programs panel >/dev/null
    ;;
  installed-programs)
    prefix_programs installed
    ;;
  *)
    echo "wine.sh: unknown command $cmd" >&2
    exit 2
    ;;
esac
