#!/usr/bin/env bash
# Compares fltxml's error lines with xmlwf's over the XML conformance suite:
# where both find the same error in a document, its line and column must be
# the same. (Some documents get another error, or none: the filter leaves
# internal entity references unexpanded and ends every document with a
# space; those are not compared.) Exits 77, skipped, without xmlwf or the suite.
#   check-error-positions.sh <fltxml> <xmlconf dir>
set -euo pipefail
tool=$(realpath -- "$1")
suite=$2
command -v xmlwf >/dev/null || { echo "no xmlwf (Debian package expat)"; exit 77; }
[ -d "$suite" ] || { echo "no conformance suite at $suite"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$suite"
find . -name '*.xml' | sort >"$work/files"
# "FILE:LINE:COLUMN: MESSAGE" to "FILE<TAB>MESSAGE<TAB>LINE:COLUMN", sorted.
keyed() { sed -nE 's/^([^:]+):([0-9]+):([0-9]+): (error: )?(.*)$/\1\t\5\t\2:\3/p' | sort; }
while read -r file; do xmlwf "$file" 2>&1 || true; done <"$work/files" | keyed >"$work/xmlwf"
mapfile -t files <"$work/files"
status=0
env -u FLTXML_MODULE "$tool" -q "${files[@]}" 2>"$work/fltxml.err" >/dev/null || status=$?
[ "$status" -le 1 ] || { echo "fltxml exited with $status" >&2; exit 1; }
keyed <"$work/fltxml.err" >"$work/fltxml"
# Documents whose file and message match in both, with both positions.
join -t $'\t' -j 1 \
  <(awk -F'\t' '{print $1 "|" $2 "\t" $3}' "$work/xmlwf" | sort -t $'\t' -k1,1) \
  <(awk -F'\t' '{print $1 "|" $2 "\t" $3}' "$work/fltxml" | sort -t $'\t' -k1,1) >"$work/both"
compared=$(wc -l <"$work/both")
[ "$compared" -gt 0 ] || { echo "no document failed alike in both: nothing compared" >&2; exit 1; }
if awk -F'\t' '$2 != $3 {print; bad = 1} END {exit !bad}' "$work/both" >"$work/differ"; then
  echo "fltxml places these errors elsewhere than xmlwf (FILE|MESSAGE, xmlwf, fltxml):" >&2
  head -20 "$work/differ" >&2
  exit 1
fi
echo "$compared documents fail alike in fltxml and xmlwf, each at the same line and column"
