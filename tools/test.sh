#!/usr/bin/env bash
# Installs what is missing, builds, installs and runs every test under Wine.
# The exit status is ctest's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/setup.sh" "$build"
cd "$root"
cmake --preset x64 >/dev/null
cmake --build --preset x64
cmake --install "$build" >/dev/null
# The 32-bit build of the same sources must stay clean too.
cmake --preset x86 >/dev/null
cmake --build --preset x86
cd "$build"
ctest --output-on-failure -j "$(nproc)"
