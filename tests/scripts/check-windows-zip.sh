#!/usr/bin/env bash
# Makes a Windows build's ZIP with cpack and checks what it holds: the
# module, the tool (when the build has it), the host header, the README and
# the licence, nothing else; and that the module and the tool are the build's.
#   check-windows-zip.sh <build directory> <zip file>
set -euo pipefail
build=$1
zip=$2
rm -f "$zip"
(cd "$build" && cpack >/dev/null)
[ -f "$zip" ] || { echo "no $zip made" >&2; exit 1; }
programs=(flt_xml.dll)
[ -f "$build/fltxml.exe" ] && programs+=(fltxml.exe)
expected=$(printf '%s\n' LICENSE README.md "${programs[@]}" include/tstr/host.h include/tstr/flt_xml.h |
  LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "the ZIP holds:" >&2; echo "$listed" >&2
  echo "expected:" >&2; echo "$expected" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  unzip -p "$zip" "$program" | cmp -s - "$build/$program" || {
    echo "$program in the ZIP is not the build's" >&2; exit 1; }
done
echo "$zip: ${programs[*]}, include/tstr/host.h and flt_xml.h, README.md, LICENSE"
