#!/usr/bin/env bash
# Compares the DLL's tokens with the .so's on documents in every encoding both
# platforms read: the corpus is made from the given UTF-8 sources
# (make-encoding-corpus.sh), then compared as compare-tokens.sh does. Exit 77
# when the Linux build or a source is missing.
#
#   compare-encodings.sh <linux build> <wine-run> <token_dump.exe> <flt_xml.dll> <work dir> <source>...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1 wine_run=$2 dump_exe=$3 dll=$4 work=$5
shift 5
"$here/make-encoding-corpus.sh" "$here/../compare/encoding_differences.txt" "$work/encodings" "$@"
mkdir -p "$work/encoding-tokens"
"$here/compare-tokens.sh" "$native" "$wine_run" "$dump_exe" "$dll" "$work/encoding-tokens" \
  "$work/encodings"
