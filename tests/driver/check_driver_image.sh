#!/usr/bin/env bash
# Checks a built driver file: a relocatable native image without static
# constructors, whose imports all come from ntoskrnl.exe and HAL.dll and are
# exported by Wine's copies of them (when Wine's DLLs of that architecture
# are installed here).
#   check_driver_image.sh OBJDUMP DRIVER.sys WINE_DLL_DIR
set -euo pipefail
objdump="$1" sys="$2" winedir="$3"
fail() { echo "check_driver_image: $(basename "$sys"): $*" >&2; exit 1; }

[ -f "$sys" ] || fail "missing"
headers="$("$objdump" -p "$sys")"
grep -q 'Subsystem.*(NT native)' <<<"$headers" || fail "not a native image"
sections="$("$objdump" -h "$sys")"
grep -q ' \.reloc ' <<<"$sections" || fail "no relocations"
# Nothing runs static constructors in a kernel image: every global must be
# constant-initialised.
symbols="$("$objdump" -t "$sys")"
if grep -q '_GLOBAL__sub_I' <<<"$symbols"; then
  fail "has static constructors: $(grep -o '_GLOBAL__sub_I[A-Za-z0-9_]*' <<<"$symbols" | sort -u | tr '\n' ' ')"
fi

# "DLL Name: X" followed by its imported names.
dlls="$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u)"
for dll in $dlls; do
  case "$(tr 'A-Z' 'a-z' <<<"$dll")" in
    ntoskrnl.exe|hal.dll) ;;
    *) fail "imports from $dll" ;;
  esac
done

imports="$(awk '/DLL Name:/ {dll=tolower($3); next}
               /^$/ {dll=""}
               dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ {print dll " " $3}' <<<"$headers")"
[ -n "$imports" ] || fail "no imports found"
declare -A exports
for dll in ntoskrnl.exe hal.dll; do
  if [ -f "$winedir/$dll" ]; then
    exports[$dll]="$("$objdump" -p "$winedir/$dll" | awk '/\[ *[0-9]+\]/ {print $NF}')"
  fi
done
count=0
while read -r dll name; do
  count=$((count + 1))
  [ -n "${exports[$dll]:-}" ] || continue
  grep -qx -- "$name" <<<"${exports[$dll]}" || fail "$name is not exported by Wine's $dll"
done <<<"$imports"
echo "$(basename "$sys"): $count imports, all from the kernel"
