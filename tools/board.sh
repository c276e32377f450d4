#!/usr/bin/env bash
# Runs board.exe, the simulated board's control tool, in BUILD's Wine prefix.
#
#   tools/board.sh BUILD ARGS...      e.g. tools/board.sh build select default
#
# "select N" also makes the next start of the installed panel its first start
# on that board, as on a machine where the panel was just installed: the
# first run imports the model's description from the Reg folder, deletes
# that folder and records NotFirstRun, so another board's start would find
# neither the files nor a description that matches it. The folder comes back
# from the build's installed layout, and the imported description and the
# user's NotFirstRun are deleted.
#
# While a panel runs, its tools work on the board it started on and read the
# description it imported: "select N" then changes neither, keeps the choice
# and makes it once the panel has ended (a watcher it leaves behind waits for
# that), so the switch takes effect at the next start of the panel.
# tools/run.sh makes a kept choice before it starts the panel, should the
# watcher be gone.
#
#   tools/board.sh BUILD apply-selection [--wait]
#                   makes a kept choice now when no panel runs (with --wait:
#                   once no panel runs); nothing when none is kept
#
# A running wineserver of the prefix is used when there is one (tools/wine.sh
# start BUILD, a running test or run.sh session).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
shift
exe="$build/tools/boardctl/board.exe"
if [ ! -f "$exe" ]; then
  echo "board.sh: $exe is not built (cmake --build $build --target boardctl)" >&2
  exit 1
fi
case "${1:-}" in
  select | apply-selection) ;;
  *) exec "$root/tools/wine.sh" run "$build" "$exe" "$@" ;;
esac

eval "$("$root/tools/wine.sh" env "$build")"
mkdir -p "$HP_STATE"
kept="$HP_STATE/board-next"

panel_running() { "$root/tools/wine.sh" panel-running "$build"; }

# The board built now and the panel's first-run state reset for it.
select_now() {
  "$root/tools/wine.sh" run "$build" "$exe" select "$1" || return 1
  local staged="$build/install/HaldenPanel2/Reg" reg
  if [ -d "$staged" ] && [ -d "$HP_INSTALL_DIR" ]; then
    mkdir -p "$HP_INSTALL_DIR/Reg" && cp -p "$staged"/* "$HP_INSTALL_DIR/Reg/" || return 1
  fi
  reg="$(mktemp --suffix=.reg)"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\HaldenPanel2]\r\n"NotFirstRun"=-\r\n' > "$reg"
  if ! "$HP_WINE" reg import "Z:${reg//\//\\}" >/dev/null 2>&1; then
    rm -f "$reg"
    echo "board.sh: the panel's first-run state could not be reset" >&2
    return 1
  fi
  rm -f "$reg"
  echo "the next start of the panel is its first start on this board"
}

# The kept choice made, under the lock that every maker takes: once only,
# and never while a panel runs (one may have started meanwhile).
apply_kept() {
  (
    flock 9
    [ -f "$kept" ] || exit 0
    ! panel_running || exit 3
    select_now "$(cat "$kept")" || exit 1
    rm -f "$kept"
  ) 9>"$kept.lock"
}

if [ "$1" = apply-selection ]; then
  wait_for_end=0
  [ "${2:-}" != --wait ] || wait_for_end=1
  [ "$wait_for_end" = 0 ] || echo $$ > "$kept.pid"
  # The watcher ends with the choice: made, replaced by a select made while
  # no panel ran, or its prefix gone (an ended test session).
  while [ -f "$kept" ] && [ -f "$WINEPREFIX/system.reg" ]; do
    if ! panel_running; then
      status=0
      apply_kept || status=$?
      [ "$status" = 3 ] || exit "$status"
    fi
    [ "$wait_for_end" = 1 ] || exit 0
    sleep 0.5
  done
  exit 0
fi

[ $# -eq 2 ] || exec "$root/tools/wine.sh" run "$build" "$exe" "$@"
board="$2"
case "$board" in
  1 | 2 | 3 | 4 | default) ;;
  *) exec "$root/tools/wine.sh" run "$build" "$exe" "$@" ;;  # its usage message
esac
if panel_running; then
  echo "$board" > "$kept"
  watcher="$(cat "$kept.pid" 2>/dev/null || true)"
  if ! { [ -n "$watcher" ] && tr '\0' ' ' < "/proc/$watcher/cmdline" 2>/dev/null | grep -q 'board.sh .* apply-selection'; }; then
    # No child of this script: it outlives it.
    ( setsid "$root/tools/board.sh" "$build" apply-selection --wait </dev/null >/dev/null 2>&1 & )
  fi
  echo "board.sh: the panel runs; its tools keep the board they started on. Board $board is built once the panel has ended: the next start of the panel is its first start on that board."
  exit 0
fi
(
  flock 9
  rm -f "$kept"
  select_now "$board" || exit 1
) 9>"$kept.lock"
