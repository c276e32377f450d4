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
[ "${1:-}" = select ] || exec "$root/tools/wine.sh" run "$build" "$exe" "$@"

"$root/tools/wine.sh" run "$build" "$exe" "$@"
eval "$("$root/tools/wine.sh" env "$build")"
staged="$build/install/HaldenPanel2/Reg"
if [ -d "$staged" ] && [ -d "$HP_INSTALL_DIR" ]; then
  mkdir -p "$HP_INSTALL_DIR/Reg"
  cp -p "$staged"/* "$HP_INSTALL_DIR/Reg/"
fi
reg="$(mktemp --suffix=.reg)"
trap 'rm -f "$reg"' EXIT
printf 'Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\HaldenPanel2]\r\n"NotFirstRun"=-\r\n' > "$reg"
if ! "$HP_WINE" reg import "Z:${reg//\//\\}" >/dev/null 2>&1; then
  echo "board.sh: the panel's first-run state could not be reset" >&2
  exit 1
fi
echo "the next start of the panel is its first start on this board"
