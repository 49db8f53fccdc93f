#!/usr/bin/env bash
# Makes a corpus of documents in other encodings from UTF-8 ones: each .xml
# file of the given sources, its XML declaration replaced by one naming the
# encoding, recoded with iconv into every encoding both platforms read, the
# characters the encoding cannot hold left out (so CLDR's files give each
# encoding the text of its own script). A document that holds a character the
# two platforms read differently (the differences file) is left out of that
# encoding's part.
#
#   make-encoding-corpus.sh <differences file> <out dir> <source>...
set -euo pipefail
differences=$1 out=$2
shift 2
encodings=(ISO-8859-2 ISO-8859-3 ISO-8859-4 ISO-8859-5 ISO-8859-6 ISO-8859-7 ISO-8859-8
           ISO-8859-9 ISO-8859-13 ISO-8859-15 windows-1250 windows-1251 windows-1252
           windows-1253 windows-1254 windows-1255 windows-1256 windows-1257 windows-1258
           KOI8-R KOI8-U IBM437 IBM850 IBM852 IBM866 macintosh TIS-620 Shift_JIS CP932
           EUC-JP EUC-KR CP949 GB2312 GBK Big5 CP950 Johab UTF-32LE UTF-32BE)
export LC_ALL=C.UTF-8
rm -rf "$out"
sources=()
for source in "$@"; do
  [ -e "$source" ] || { echo "source $source is missing" >&2; exit 77; }
  sources+=("$source")
done
mapfile -t documents < <(find "${sources[@]}" -name '*.xml' -type f | sort)
made=0
for encoding in "${encodings[@]}"; do
  mkdir -p "$out/$encoding"
  # The characters to leave out, as a class for grep -P; none: a class that matches nothing.
  class=$(awk -v e="$encoding" '$1 == e { for (i = 2; i <= NF; ++i) printf "\\x{%s}", $i }' \
            "$differences")
  [ -n "$class" ] || class='\x{10FFFF}'
  n=0
  for document in "${documents[@]}"; do
    # Only UTF-8 sources (or ASCII): no byte order mark, no other encoding declared.
    head -c 200 "$document" | grep -qaiE 'encoding=.(utf-?16|iso|shift|euc|us-ascii|windows)' && continue
    grep -qaP '\x00' "$document" && continue
    grep -qaP "[$class]" "$document" 2>/dev/null && continue
    target="$out/$encoding/$(( ++n )).xml"
    { printf '<?xml version="1.0" encoding="%s"?>' "$encoding"
      sed '1s/^\xef\xbb\xbf//; 1s/^<?xml[^>]*?>//' "$document"; } |
      iconv -c -f UTF-8 -t "$encoding" >"$target" 2>/dev/null || true
    # EUC-JP's three-byte forms are no character on Windows.
    if [ "$encoding" = EUC-JP ] && LC_ALL=C grep -qaP '\x8f' "$target"; then rm -f "$target"; fi
  done
  made=$(( made + $(find "$out/$encoding" -name '*.xml' | wc -l) ))
done
echo "made $made documents in ${#encodings[@]} encodings"
