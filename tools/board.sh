#!/usr/bin/env bash
# Runs board.exe, the simulated board's control tool, in BUILD's Wine prefix.
#
#   tools/board.sh BUILD ARGS...      e.g. tools/board.sh build select default
#
# The prefix's wineserver must be running (tools/wine.sh start BUILD, or a
# running test or run.sh session).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
shift
exe="$build/tools/boardctl/board.exe"
if [ ! -f "$exe" ]; then
  echo "board.sh: $exe is not built (cmake --build $build --target boardctl)" >&2
  exit 1
fi
exec "$root/tools/wine.sh" run "$build" "$exe" "$@"
