#!/usr/bin/env bash
# The include-graph check passes a copy of the tree, and fails on the copy
# with planted faults, reporting each: in src/ a wrong-way include, a
# platform header outside sysenv, the parser's header in core and the module
# including the probe; outside src/ a header of src/ included from host/ (by
# its folder, and by a bare name from the Windows tool), from bench/ and from
# a module test, a unit test including a layer above its own or the probe,
# and a unit test of no layer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for part in include src host bench fuzz tests; do cp -r "$top/$part" "$copy/$part"; done
"$top/scripts/check-layers.sh" "$copy" >/dev/null || { echo "the check fails the tree as it is"; exit 1; }

echo '#include "filter/entries.h"' >>"$copy/src/core/memory.cpp"
echo '#include <unistd.h>' >>"$copy/src/convert/markup.cpp"
echo '#include <expat.h>' >>"$copy/src/core/token.cpp"
echo '#include "probe/rule_probe.h"' >>"$copy/src/filter/init.cpp"
echo '#include "core/messages.h"' >>"$copy/host/tool/cli/main.cpp"
echo '#include "os_win.h"' >>"$copy/host/tool/platform/win32/platform_win.cpp"
echo '#include "sysenv/os.h"' >>"$copy/bench/main.cpp"
echo '#include "core/core.h"' >>"$copy/tests/module/service_test.cpp"
echo '#include "style/rules.h"' >>"$copy/tests/unit/bytes_test.cpp"
echo '#include "probe/rule_probe.h"' >>"$copy/tests/unit/grow_buffer_test.cpp"
echo '#include "core/core.h"' >"$copy/tests/unit/planted_test.cpp"
if out=$("$top/scripts/check-layers.sh" "$copy"); then
  echo "the check passed a tree with planted faults"; exit 1
fi
for want in "core includes filter" "markup.cpp:.*platform code outside sysenv" \
  "token.cpp:.*parser's header" "init.cpp:.*includes the probe" \
  "host/tool/cli/main.cpp:.*past its doors: core/messages.h" \
  "platform_win.cpp:.*past its doors: os_win.h" "bench/main.cpp:.*past its doors" \
  "service_test.cpp:.*past its doors" "bytes_test.cpp:.*test of core includes style" \
  "grow_buffer_test.cpp:.*test of core includes probe" \
  "planted_test.cpp:.*a unit test of no layer"; do
  grep -q -E "$want" <<<"$out" || { echo "not reported: $want"; echo "$out"; exit 1; }
done
echo "planted faults reported"
