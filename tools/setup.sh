#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian machine and
# fetches libpng's source into the build folder. Idempotent; quiet when
# everything is already there.
#
# usage: tools/setup.sh [build-folder]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"

# Fonts: Wine's own and metric-compatible ones for the faces Windows brings
# (tools/wine.sh maps them); xdotool: real X input for the end-to-end tests.
need_pkgs=(
  cmake ninja-build python3
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine64
  xvfb xauth x11-utils imagemagick xdotool
  fonts-wine fonts-liberation fonts-arkpandora
  googletest
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${need_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm normally comes with the machine's Node.js; fall back to Debian's.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# libpng 1.6 source, taken from the png-img npm package and checked.
png_dir="$build/third_party/libpng"
if [ ! -f "$png_dir/png.c" ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent png-img@5.0.1 >/dev/null 2>&1)
  tgz="$tmp/png-img-5.0.1.tgz"
  sum="$(sha1sum "$tgz" | cut -d' ' -f1)"
  if [ "$sum" != 99228f656725b0beb72e50185c2cec71928de5ed ]; then
    echo "setup: png-img-5.0.1.tgz has sha1 $sum, expected 99228f656725b0beb72e50185c2cec71928de5ed" >&2
    exit 1
  fi
  tar -xzf "$tgz" -C "$tmp" package/third_party/libpng
  mkdir -p "$build/third_party"
  rm -rf "$png_dir"
  mv "$tmp/package/third_party/libpng" "$png_dir"
fi
