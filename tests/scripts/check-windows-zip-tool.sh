#!/usr/bin/env bash
# Unpacks a Windows build's ZIP and runs its fltxml.exe under wine on the
# bundled example: it must load the flt_xml.dll beside it and print the
# expected listing, its lines ending in CR LF.
#   check-windows-zip-tool.sh <build directory> <zip file>
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
zip=$2
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
version=$(env -u FLTXML_MODULE "$build/wine-run" "$unpacked/fltxml.exe" --version | tr -d '\r')
grep -q '^module: .*flt_xml\.dll (next to fltxml)$' <<<"$version" || {
  echo "the ZIP's fltxml.exe does not load the module beside it:" >&2; echo "$version" >&2; exit 1; }
"$top/tests/scripts/check-example-listing.sh" crlf "$unpacked/fltxml.exe" "$build/wine-run"
