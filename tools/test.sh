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
# A test program that fails is run once more before it counts as failed:
# under Wine with every core busy, process creation now and then fails for
# reasons outside the program under test. Both runs are printed.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2
