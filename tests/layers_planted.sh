#!/usr/bin/env bash
# The include-graph check fails on a copy of src/ with a wrong-way include,
# a platform header outside sysenv and the parser's header in core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$top/src" "$copy/src"
echo '#include "filter/entries.h"' >>"$copy/src/core/memory.cpp"
echo '#include <unistd.h>' >>"$copy/src/convert/markup.cpp"
echo '#include <expat.h>' >>"$copy/src/core/token.cpp"
if out=$("$top/scripts/check-layers.sh" "$copy/src"); then
  echo "the check passed a tree with planted faults"; exit 1
fi
for want in "core includes filter" "markup.cpp:.*platform code outside sysenv" "token.cpp:.*parser's header"; do
  grep -q -E "$want" <<<"$out" || { echo "not reported: $want"; echo "$out"; exit 1; }
done
echo "planted faults reported"
