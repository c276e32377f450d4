#!/usr/bin/env bash
# Runs one Windows program in a Wine session of its own, so that test
# programs which install the driver service, write the registry, look for
# windows by name or move the real mouse can run side by side:
#   - a copy of the build's prefix: the registry as the prefix was made
#     (wine-state/template), the installed system and the rest of the
#     standard folders of drive C; the large drive_c/windows tree is shared
#     through hard links except for files Wine or a test may rewrite in
#     place. Work folders that other tests leave in C:\ are not copied.
#   - its own wineserver, its own Xvfb display (as large as the build's, and
#     so as the prefix's virtual desktop, tools/wine.sh) and
#     COM1 pointing into the session: with --fpanel a simulated front panel
#     of its own is there (tools/fpanel_sim.py), whose state folder the
#     program finds in HP_FPANEL_STATE; without it COM1 has no device.
#   - services named by --disable-service disabled before the session starts.
#   - every program of the session runs in the Wine virtual desktop of the
#     screen's size (tools/wine.sh), where the windows are stacked and drawn
#     as Windows does and the pointer is Wine's on the whole screen; with
#     --no-desktop (to look into a difference by hand) the windows are the X
#     server's own.
#   - the tools that the program runs (tools/board.sh, tools/wine.sh run)
#     act on the session: HP_SESSION names its folder.
#   - with --stderr FILE the program's standard error goes into FILE: Wine's
#     debug output of the program and of what it starts lands there
#     (WINEDEBUG set in a child's environment), for the program to read.
# Everything ends and the folder is deleted when the program ends, and, when
# this script is killed (a test timeout), by a watcher it leaves behind
# (tools/wine.sh watch-session); tools/wine.sh stop sweeps what remains.
# The exit status is the program's.
#
#   throwaway_prefix.sh BUILD [--disable-service NAME]... [--fpanel] [--no-desktop] [--stderr FILE] -- PROGRAM [ARG...]
set -euo pipefail

usage() {
  echo "usage: throwaway_prefix.sh BUILD [--disable-service NAME]... [--fpanel] [--no-desktop] [--stderr FILE] -- PROGRAM [ARG...]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build="$(cd "$1" && pwd)"
shift
services=()
fpanel=0
desktop=1
stderr_copy=""
while [ $# -gt 0 ]; do
  case "$1" in
    --disable-service) [ $# -ge 2 ] || usage; services+=("$2"); shift 2 ;;
    --fpanel) fpanel=1; shift ;;
    --no-desktop) desktop=0; shift ;;
    --stderr) [ $# -ge 2 ] || usage; stderr_copy="$2"; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -ge 1 ] || usage

root="$(cd "$(dirname "$0")/../.." && pwd)"
wine_sh="$root/tools/wine.sh"
# The build's WINEPREFIX, HP_WINE, HP_WINESERVER and HP_SCREEN.
eval "$("$wine_sh" env "$build")"
source_prefix="$WINEPREFIX"
template="$build/wine-state/template"
[ -f "$template/.ready" ] || { echo "throwaway_prefix.sh: no registry template; run tools/wine.sh start first" >&2; exit 1; }

mkdir -p "$build/wine-sessions"
name="$(basename "$1")"
name="${name##*\\}"
session="$(mktemp -d "$build/wine-sessions/${name%.*}.XXXXXX")"
copy="$session/prefix"
state="$session/state"
mkdir -p "$copy" "$state"

# "PID START": this script, told apart from a later process of the same pid.
stat="$(cat /proc/$$/stat)"
stat="${stat##*) }"
echo "$$ $(echo "$stat" | cut -d' ' -f20)" > "$session/owner"
# The watcher is no child of this script: a runner that kills this script
# and its children leaves it running.
( setsid "$wine_sh" watch-session "$session" </dev/null >/dev/null 2>&1 & )

cleanup() {
  echo "throwaway_prefix.sh: ending the session after ${SECONDS} s" >&2
  "$wine_sh" end-session "$session" || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- the copy ------------------------------------------------------------------
cp -p "$template/system.reg" "$template/user.reg" "$template/userdef.reg" "$copy/"
cp -a "$source_prefix/dosdevices" "$copy/"
# Made again from the registry when the session starts.
rm -f "$copy/dosdevices/com1"
cp -p "$source_prefix/.update-timestamp" "$source_prefix/.hp-ready" "$copy/"
mkdir -p "$copy/drive_c"
# Tests of the shared session may be writing files meanwhile: one that comes
# or goes while it is copied does not matter.
for dir in "Program Files" "Program Files (x86)" ProgramData users; do
  [ -d "$source_prefix/drive_c/$dir" ] || continue
  cp -a "$source_prefix/drive_c/$dir" "$copy/drive_c/" 2>/dev/null || true
done
win="$copy/drive_c/windows"
cp -al "$source_prefix/drive_c/windows" "$win" 2>/dev/null || true
# A write to a linked file would reach the shared prefix: only the program
# images, fonts and tables that the prefix was made with stay linked.
(cd "$win" && find . -type f \( -newer "$source_prefix/.hp-ready" -o ! \( -iname '*.dll' -o -iname '*.exe' \
   -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' \
   -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.ax' -o -iname '*.com' -o -iname '*.manifest' \
   -o -iname '*.msstyles' -o -iname '*.icm' -o -iname '*.ttf' -o -iname '*.fon' \) \) -print0) |
  while IFS= read -r -d '' f; do
    cp -p --remove-destination "$source_prefix/drive_c/windows/$f" "$win/$f" 2>/dev/null || rm -f "$win/$f"
  done
for f in system.reg user.reg "drive_c/windows/system32/kernel32.dll" "drive_c/Program Files"; do
  [ -e "$copy/$f" ] || { echo "throwaway_prefix.sh: no $f in the copy" >&2; exit 1; }
done

# COM1 is the session's own link, which only its simulator fills.
python3 - "$copy/system.reg" "$state/com1" "${services[@]}" <<'PY'
import re, sys
path, com1, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(path, encoding="utf-8", errors="surrogateescape") as f:
    text = f.read()

def section(key):
    head = re.search(r"^\[" + re.escape(key).replace(r"\\", r"\\\\") + r"\][^\n]*\n", text,
                     re.MULTILINE | re.IGNORECASE)
    if not head:
        return None
    end = text.find("\n[", head.end())
    return head.end(), len(text) if end < 0 else end + 1

def put(key, value_re, line):
    global text
    where = section(key)
    if not where:
        if key.startswith("System\\CurrentControlSet\\Services\\"):
            sys.exit("throwaway_prefix.sh: no service " + key.rsplit("\\", 1)[1] + " in the prefix")
        text += "\n[" + key.replace("\\", "\\\\") + "]\n" + line + "\n"
        return
    start, end = where
    body = text[start:end]
    pattern = re.compile(value_re, re.MULTILINE)
    body = pattern.sub(lambda m: line, body) if pattern.search(body) else line + "\n" + body
    text = text[:start] + body + text[end:]

put("Software\\Wine\\Ports", r'^"COM1"=.*$', '"COM1"="' + com1 + '"')
for name in names:
    put("System\\CurrentControlSet\\Services\\" + name, r'^"Start"=dword:[0-9a-fA-F]{8}$', '"Start"=dword:00000004')
with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
    f.write(text)
PY

[ "$desktop" = 1 ] || sed -i '/^"Desktop"="Default"$/d' "$copy/user.reg"

# --- the display -----------------------------------------------------------------
# -displayfd picks a free display number and writes it to fd 3.
setsid Xvfb -displayfd 3 -screen 0 "${HP_SCREEN}x24" -nolisten tcp -ac \
  3>"$state/display" >"$state/xvfb.log" 2>&1 </dev/null &
echo $! > "$state/xvfb.pid"
for _ in $(seq 1 200); do
  [ -s "$state/display" ] && break
  sleep 0.05
done
[ -s "$state/display" ] || { echo "throwaway_prefix.sh: Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' < "$state/display")"

# --- the front panel -------------------------------------------------------------
if [ "$fpanel" = 1 ]; then
  setsid python3 "$root/tools/fpanel_sim.py" "$state" >"$state/fpanel.log" 2>&1 </dev/null &
  echo $! > "$state/fpanel.pid"
  for _ in $(seq 1 200); do
    [ -s "$state/fpanel.port" ] && break
    sleep 0.05
  done
  [ -s "$state/fpanel.port" ] || { echo "throwaway_prefix.sh: the front panel did not start" >&2; cat "$state/fpanel.log" >&2; exit 1; }
  export HP_FPANEL_STATE="Z:${state//\//\\}"
fi

# --- the session -------------------------------------------------------------------
export WINEPREFIX="$copy"
"$HP_WINESERVER" -p </dev/null >/dev/null 2>&1
# The session's own processes start with this first program, away from the
# test's output.
"$HP_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
echo "throwaway_prefix.sh: session $(basename "$session") up on $DISPLAY after ${SECONDS} s" >&2
set +e
# The tools the program runs (tools/board.sh ...) act on this session.
export HP_SESSION="$session"
if [ -n "$stderr_copy" ]; then
  echo "throwaway_prefix.sh: the program's standard error goes to $stderr_copy" >&2
  "$HP_WINE" "$@" </dev/null 2>"$stderr_copy"
else
  "$HP_WINE" "$@" </dev/null
fi
status=$?
set -e
exit $status
