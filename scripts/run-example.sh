#!/usr/bin/env bash
# Converts the bundled article under the bundled rules and prints its tokens.
# Installs only what the module and fltxml need and builds only those two
# (build/example, tests off) when they are missing or older than the sources;
# further arguments go to fltxml before the document (e.g. --outline, --json).
# The build is tuned to be quick, not to be measured: Release without debug
# information or link-time optimisation, and a unity build (sources compiled
# together in batches), which halves the compile time; every other build
# compiles each source on its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/example"
tool="$build/fltxml"
stale() {
  [ ! -x "$tool" ] || [ ! -f "$build/flt_xml.so" ] ||
    [ -n "$(find "$top/src" "$top/host" "$top/include" "$top/CMakeLists.txt" \
              -newer "$tool" -print -quit)" ]
}
if stale; then
  "$top/scripts/install-deps.sh" --tool >&2
  jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
  [ "$jobs" -gt 4 ] && jobs=4
  cmake -S "$top" -B "$build" -DFLT_TESTS=OFF -DFLT_TOOL=ON -DCMAKE_BUILD_TYPE=Release \
    -DFLT_LTO=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target fltxml flt_xml >&2
fi
cd "$top"
echo "# one token a line: zone+/zone- NAME opens/closes a zone, attr its attributes, markup the tags" \
     "as written, text the text the index reads, field NAME=\"VALUE\" at the end; eof ends the document" >&2
exec "$tool" --style examples/style "$@" examples/article.xml
