#!/usr/bin/env bash
# Fails when a program imports a DLL that Windows does not always load from
# its own folder: check-imports.sh PROGRAM.exe...
# A library outside the list would be searched for in the folder the program
# was started from (a download folder, a disc), before the program's first
# instruction, where a DLL of that name placed beside it would be loaded in
# the elevated process. The known DLLs (and ntdll, which every process has)
# come from the system folder whatever lies beside the program.
# An empty argument is skipped, so that a program not built in this tree
# can be passed as an empty name.
set -uo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
 shlwapi.dll msvcrt.dll comdlg32.dll rpcrt4.dll ntdll.dll "
status=0
checked=0
for program in "$@"; do
  [ -n "$program" ] || continue
  name=$(basename "$program")
  if ! dump=$("$objdump" -p "$program" 2>&1); then
    echo "check-imports: FAIL $name cannot be read: $dump"
    status=1
    continue
  fi
  # Delay-loaded libraries are loaded by bare name at their first call:
  # exactly what must not happen.
  delay=$(grep -E '^Entry d .*Delay Import Directory' <<<"$dump")
  if [ -z "$delay" ]; then
    echo "check-imports: FAIL $name shows no data directories"
    status=1
    continue
  fi
  if ! grep -Eq '^Entry d[[:space:]]+0+[[:space:]]+0+[[:space:]]' <<<"$delay"; then
    echo "check-imports: FAIL $name has delay-loaded imports"
    status=1
  fi
  # The GNU linker leaves that directory empty and links the helper and
  # its descriptors instead; their symbols tell.
  symbols=$("$objdump" -t "$program" 2>/dev/null)
  if grep -Eq '__DELAY_IMPORT_DESCRIPTOR_|__delayLoadHelper2' <<<"$symbols"; then
    echo "check-imports: FAIL $name links the delay-load helper"
    status=1
  fi
  libraries=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | tr -d '\r')
  if [ -z "$libraries" ]; then
    echo "check-imports: FAIL $name has no import table"
    status=1
    continue
  fi
  for library in $libraries; do
    case "$allowed" in
      *[[:space:]]"$library"[[:space:]]*) ;;
      *)
        echo "check-imports: FAIL $name imports $library, which is not always loaded from the system folder"
        status=1
        ;;
    esac
  done
  echo "check-imports: $name imports" $libraries
  checked=$((checked + 1))
done
if [ "$checked" -eq 0 ]; then
  echo "check-imports: FAIL no program checked"
  status=1
fi
exit $status
