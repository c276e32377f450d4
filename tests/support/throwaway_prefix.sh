#!/usr/bin/env bash
# Runs one Windows program in a throwaway copy of a build's Wine prefix, with
# a wineserver of its own on the build's Xvfb display: for tests that need a
# system state that must not reach the shared prefix, such as a service that
# is disabled before the session starts. The copy's server is ended with -k
# and the copy deleted, whatever the program's result; the exit status is the
# program's.
#
#   throwaway_prefix.sh BUILD [--disable-service NAME]... [--stderr FILE] -- PROGRAM [ARG...]
#
# --stderr FILE sends the program's standard error into FILE instead: Wine's
# debug output of the program and of what it starts lands there (WINEDEBUG
# set in a child's environment), for the program to read.
set -euo pipefail

usage() { echo "usage: throwaway_prefix.sh BUILD [--disable-service NAME]... [--stderr FILE] -- PROGRAM [ARG...]" >&2; exit 2; }

[ $# -ge 1 ] || usage
build="$(cd "$1" && pwd)"
shift
services=()
stderr_copy=""
while [ $# -gt 0 ]; do
  case "$1" in
    --disable-service) [ $# -ge 2 ] || usage; services+=("$2"); shift 2 ;;
    --stderr) [ $# -ge 2 ] || usage; stderr_copy="$2"; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -ge 1 ] || usage

root="$(cd "$(dirname "$0")/../.." && pwd)"
# DISPLAY, the build's WINEPREFIX, HP_WINE and HP_WINESERVER.
eval "$("$root/tools/wine.sh" env "$build")"
[ -n "$DISPLAY" ] || { echo "throwaway_prefix.sh: the build's display is not running" >&2; exit 1; }
source_prefix="$WINEPREFIX"
copy="$(mktemp -d "$build/wine-throwaway.XXXXXX")"

cleanup() {
  echo "throwaway_prefix.sh: ending the copy's session after ${SECONDS} s" >&2
  WINEPREFIX="$copy" "$HP_WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX="$copy" timeout 30 "$HP_WINESERVER" -w >/dev/null 2>&1 || true
  rm -rf "$copy"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The shared session keeps running meanwhile: files that come and go in it
# while they are copied do not matter, the registry files must be there.
cp -a "$source_prefix/." "$copy/" 2>/dev/null || true
for f in system.reg user.reg; do
  [ -s "$copy/$f" ] || { echo "throwaway_prefix.sh: no $f in the copy" >&2; exit 1; }
done

for name in "${services[@]}"; do
  python3 - "$copy/system.reg" "$name" <<'PY'
import re, sys
path, name = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8", errors="surrogateescape") as f:
    text = f.read()
head = re.search(r"^\[System\\\\CurrentControlSet\\\\Services\\\\" + re.escape(name) + r"\][^\n]*\n", text,
                 re.MULTILINE | re.IGNORECASE)
if not head:
    sys.exit("throwaway_prefix.sh: no service " + name + " in the prefix")
end = text.find("\n[", head.end())
end = len(text) if end < 0 else end + 1
section = text[head.end():end]
start = re.compile(r'^"Start"=dword:[0-9a-fA-F]{8}$', re.MULTILINE)
if start.search(section):
    section = start.sub('"Start"=dword:00000004', section)
else:
    section = '"Start"=dword:00000004\n' + section
with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
    f.write(text[:head.end()] + section + text[end:])
PY
done

export WINEPREFIX="$copy"
"$HP_WINESERVER" -p </dev/null >/dev/null 2>&1
# The session's own processes start with this first program, away from the
# test's output.
"$HP_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
echo "throwaway_prefix.sh: session up after ${SECONDS} s" >&2
set +e
if [ -n "$stderr_copy" ]; then
  echo "throwaway_prefix.sh: the program's standard error goes to $stderr_copy" >&2
  "$HP_WINE" "$@" </dev/null 2>"$stderr_copy"
else
  "$HP_WINE" "$@" </dev/null
fi
status=$?
set -e
exit $status
