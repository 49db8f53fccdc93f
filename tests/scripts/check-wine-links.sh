#!/usr/bin/env bash
# Plants Unix symbolic links where a Windows build's fltxml.exe looks, and
# runs it under wine: wine follows such a link without showing it as one, so
# this is the case the Windows tests cannot make themselves. A debug log that
# is a link is refused, with or without --log, and its target left as it was;
# a style.xml that links to itself cannot be opened, as on Linux.
#   check-wine-links.sh <build directory>
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "keep me" >precious
ln -s precious fx_260kq.log
mkdir style
ln -s style.xml style/style.xml
cp "$top/examples/book.xml" book.xml
failures=0
# Each case: what it shows, the tool's arguments, what standard error holds.
check() {
  local what=$1 says=$2
  shift 2
  local status=0
  "$build/wine-run" "$build/fltxml.exe" "$@" >out 2>err || status=$?
  if [ "$status" -ne 1 ] || ! tr -d '\r' <err | grep -qF -- "$says"; then
    echo "$what: exit $status, expected 1 and \"$says\":" >&2
    cat err >&2
    failures=$((failures + 1))
  fi
}
check "a log link" "fx_260kq.log in the current directory is a symbolic link" -q book.xml
check "a log link with --log" "fx_260kq.log in the current directory is a symbolic link" --log -q book.xml
rm fx_260kq.log
check "a style.xml that links to itself" \
  "style.xml: cannot open: Too many levels of symbolic links" --rules style
[ "$(cat precious)" = "keep me" ] || { echo "the log link's target was written" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "fltxml.exe refuses Unix links under wine"
