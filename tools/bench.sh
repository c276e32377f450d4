#!/usr/bin/env bash
# Builds and runs every benchmark program of the tree under Wine and prints
# their figures. Benchmarks are the programs named *_bench.exe in the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/setup.sh" "$build"
cd "$root"
cmake --preset x64 >/dev/null
cmake --build --preset x64
cmake --install "$build" >/dev/null
"$root/tools/wine.sh" start "$build"
# The simulated front panel behind COM1, for the front panel link's figures.
"$root/tools/fpanel.sh" "$build" start
trap '"$root/tools/fpanel.sh" "$build" stop; "$root/tools/wine.sh" stop "$build"' EXIT
"$root/tools/wine.sh" install "$build"
found=0
while IFS= read -r -d '' exe; do
  found=1
  echo "== $(basename "$exe")"
  "$root/tools/wine.sh" run "$build" "$exe" || echo "(exit status $?)"
done < <(find "$build" -name '*_bench.exe' -not -path '*/install/*' -not -path '*/wine/*' -print0 | sort -z)
[ "$found" = 1 ] || echo "bench.sh: no benchmark programs yet"
