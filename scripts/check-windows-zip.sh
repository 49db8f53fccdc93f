#!/usr/bin/env bash
# Makes a Windows build's ZIP with cpack and checks what it holds: the
# module, the host header, the README and the licence, nothing else; and that
# the module in it is the build's.
#   check-windows-zip.sh <build directory> <zip file>
set -euo pipefail
build=$1
zip=$2
rm -f "$zip"
(cd "$build" && cpack >/dev/null)
[ -f "$zip" ] || { echo "no $zip made" >&2; exit 1; }
expected=$'LICENSE\nREADME.md\nflt_xml.dll\ninclude/tstr/host.h'
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "the ZIP holds:" >&2; echo "$listed" >&2
  echo "expected:" >&2; echo "$expected" >&2
  exit 1
fi
unzip -p "$zip" flt_xml.dll | cmp -s - "$build/flt_xml.dll" || {
  echo "flt_xml.dll in the ZIP is not the build's" >&2; exit 1; }
echo "$zip: flt_xml.dll, include/tstr/host.h, README.md, LICENSE"
