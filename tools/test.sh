#!/usr/bin/env bash
# Installs what is missing, builds, installs and runs every test under Wine.
# The exit status is ctest's, or the 32-bit build's when only that failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/setup.sh" "$build"
cd "$root"
cmake --preset x64 >/dev/null
cmake --build --preset x64
cmake --install "$build" >/dev/null
# The 32-bit build of the same sources must stay clean too. It is built
# while the tests run (they mostly wait on windows and the board), below
# them in priority; its output follows theirs.
cmake --preset x86 >/dev/null
x86_log="$(mktemp)"
x86_pid=""
# An interrupted run ends the build too (its own process group: cmake and
# the compilers under it).
trap '[ -z "$x86_pid" ] || kill -- -"$x86_pid" 2>/dev/null; rm -f "$x86_log"' EXIT
setsid nice -n 10 cmake --build --preset x86 >"$x86_log" 2>&1 </dev/null &
x86_pid=$!
cd "$build"
# A test program that fails is run once more before it counts as failed:
# under Wine with every core busy, process creation now and then fails for
# reasons outside the program under test. Both runs are printed.
set +e
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2
status=$?
wait "$x86_pid"
x86_status=$?
x86_pid=""
set -e
echo "--- the 32-bit build"
cat "$x86_log"
if [ "$x86_status" -ne 0 ]; then
  echo "test.sh: the 32-bit build failed" >&2
  [ "$status" -ne 0 ] || status=$x86_status
fi
exit "$status"
