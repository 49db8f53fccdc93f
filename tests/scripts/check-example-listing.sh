#!/usr/bin/env bash
# Runs a built fltxml on the bundled article under the bundled rules and
# compares what it prints with the expected listing
# (tests/tool/expected/article.listing). Its lines must end as the platform
# writes them: lf (Linux) or crlf (Windows, where they are then compared as
# line feeds). A runner (wine-run) goes before the tool when given.
#   check-example-listing.sh <lf|crlf> <tool> [runner]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
ends=$1
tool=$2
runner=${3:-}
expected="$top/tests/tool/expected/article.listing"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$top"
status=0
env -u FLTXML_MODULE ${runner:+"$runner"} "$tool" --style examples/style examples/article.xml \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || { echo "the tool exited with $status:" >&2; cat "$work/err" >&2; exit 1; }
[ ! -s "$work/err" ] || { echo "the tool said:" >&2; cat "$work/err" >&2; exit 1; }
lines=$(wc -l <"$work/out")
crlf=$(grep -c $'\r$' "$work/out" || true)
case "$ends" in
  lf) [ "$crlf" -eq 0 ] || { echo "$crlf lines end in CR LF" >&2; exit 1; } ;;
  crlf) [ "$crlf" -eq "$lines" ] || { echo "$((lines - crlf)) of $lines lines end without CR" >&2; exit 1; } ;;
  *) echo "usage: $0 lf|crlf <tool> [runner]" >&2; exit 2 ;;
esac
sed 's/\r$//' "$work/out" >"$work/listing"
if ! cmp -s "$work/listing" "$expected"; then
  echo "the listing differs from $expected:" >&2
  diff "$expected" "$work/listing" | head -20 >&2
  exit 1
fi
echo "$tool: the expected listing of examples/article.xml ($lines lines, $ends)"
