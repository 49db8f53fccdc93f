#!/usr/bin/env bash
# Compares the token streams of the Windows module (its token_dump under
# wine) with those of the Linux module (the Linux build's token_dump) for
# every .xml file of the given corpora. Exit 77 when the Linux build or a
# corpus is missing (the test is then skipped).
#
#   compare-tokens.sh <linux build> <wine-run> <token_dump.exe> <flt_xml.dll> <work dir> <corpus>...
set -euo pipefail
native=$1 wine_run=$2 dump_exe=$3 dll=$4 work=$5
shift 5
if [ ! -x "$native/tests/compare/token_dump" ] || [ ! -f "$native/flt_xml.so" ]; then
  echo "no Linux build with token_dump in $native: build it first (scripts/build.sh native)" >&2
  exit 77
fi
for corpus in "$@"; do
  if [ ! -d "$corpus" ]; then
    echo "corpus $corpus is missing" >&2
    exit 77
  fi
done
# The Windows side sees this machine's files on drive Z:.
windows_corpora=()
for corpus in "$@"; do windows_corpora+=("Z:$(cd "$corpus" && pwd)"); done
"$native/tests/compare/token_dump" "$native/flt_xml.so" "$work/tokens-so.txt" "$@"
"$wine_run" "$dump_exe" "Z:$dll" "Z:$work/tokens-dll.txt" "${windows_corpora[@]}"
if ! diff -u "$work/tokens-so.txt" "$work/tokens-dll.txt" >"$work/tokens.diff"; then
  echo "the DLL and the .so differ on $(grep -c '^+[^+]' "$work/tokens.diff") documents:" >&2
  head -40 "$work/tokens.diff" >&2
  exit 1
fi
echo "the DLL and the .so give the same tokens for $(wc -l <"$work/tokens-so.txt") documents"
