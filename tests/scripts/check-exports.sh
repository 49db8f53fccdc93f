#!/bin/sh
# Checks that a filter module exports the symbol flt_xml and nothing else; for
# a Windows DLL also that it imports from KERNEL32.dll and msvcrt.dll only
# (everything else is linked in statically).
set -eu
module=$1
if objdump -f "$module" 2>/dev/null | grep -q 'file format pei-'; then
  table=$(objdump -p "$module")
  # Export names are the lines "[ n] name" of the name pointer table.
  symbols=$(printf '%s\n' "$table" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
         names && /^\t\[ *[0-9]+\]/ { print $NF; next }
         names && !/^\t\[/ { names = 0 }' | sort)
  imports=$(printf '%s\n' "$table" | awk '/DLL Name:/ { print $3 }' | sort -f | tr '\n' ' ')
  if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
    echo "expected $module to import KERNEL32.dll and msvcrt.dll only, found: $imports" >&2
    exit 1
  fi
else
  symbols=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
fi
if [ "$symbols" != "flt_xml" ]; then
  echo "expected only flt_xml to be exported by $module, found:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "$module exports only flt_xml"
