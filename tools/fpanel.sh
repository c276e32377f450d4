#!/usr/bin/env bash
# The simulated front panel of a build folder (tools/fpanel_sim.py): its
# pseudo terminal is COM1 of the build's Wine prefix (tools/wine.sh maps it).
#
#   fpanel.sh BUILD start        start it (once; a running one is kept)
#   fpanel.sh BUILD stop         stop it (COM1 then has no device behind it)
#   fpanel.sh BUILD COMMAND...   one control command, its reply on stdout:
#                                press N, status, log, clear, reset, mute on|off,
#                                raw XX.., split [AT [MS]], late MS, lose,
#                                cut [N], slow MS, error [AT [XX]], hold [AT],
#                                release, calm, detach, attach (tools/fpanel_sim.py
#                                says what each does)
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
shift
cmd="${1:?command}"
state="$build/wine-state"
pidfile="$state/fpanel.pid"
portfile="$state/fpanel.port"
here="$(cd "$(dirname "$0")" && pwd)"

# The recorded process, if it is still this simulator (a pid can be reused).
running() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile")"
  kill -0 "$pid" 2>/dev/null && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "fpanel_sim.py $state"
}

case "$cmd" in
  start)
    mkdir -p "$state"
    if running && [ -s "$portfile" ]; then exit 0; fi
    rm -f "$portfile"
    setsid python3 "$here/fpanel_sim.py" "$state" >"$state/fpanel.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    pid=$!
    # Right after the fork the child may not be the simulator yet: only its
    # end counts as a failed start.
    for _ in $(seq 1 200); do
      [ -s "$portfile" ] && exit 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    echo "fpanel.sh: the simulator did not start" >&2
    cat "$state/fpanel.log" >&2
    exit 1
    ;;
  stop)
    if running; then
      pid="$(cat "$pidfile")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
    fi
    rm -f "$pidfile"
    ;;
  *)
    [ -s "$portfile" ] || { echo "fpanel.sh: the simulator is not running" >&2; exit 1; }
    exec 3<>"/dev/tcp/127.0.0.1/$(tr -dc '0-9' < "$portfile")"
    echo "$*" >&3
    while IFS= read -r line <&3; do
      [ "$line" = "." ] && break
      echo "$line"
    done
    exec 3>&-
    ;;
esac
