#!/usr/bin/env bash
# Converts the bundled article under the bundled rules and prints its tokens.
# Installs what is missing and (re)builds the native build first when needed;
# further arguments go to fltxml before the document (e.g. --outline, --json).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool="$top/build/native/fltxml"
stale() {
  [ ! -x "$tool" ] || [ ! -f "$top/build/native/flt_xml.so" ] ||
    [ -n "$(find "$top/src" "$top/host" "$top/include" "$top/CMakeLists.txt" \
              -newer "$tool" -print -quit)" ]
}
if stale; then
  "$top/scripts/install-deps.sh" >&2
  "$top/scripts/build.sh" native >&2
fi
cd "$top"
exec "$tool" --style examples/style "$@" examples/article.xml
