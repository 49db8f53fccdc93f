#!/usr/bin/env bash
# Builds everything (native 64-bit, 32-bit i386, and 64-bit under ASan+UBSan)
# and runs every test; then the concurrency test under ThreadSanitizer, the
# two Windows builds (win32, win64) with their tests under wine, and each fuzz
# target for FUZZ_SECONDS (default 60). This is the project's test command.
# Under wine the hardening sweeps run on win32 only: each wine process is
# slow to start and the sweeps run many, so win64 runs everything else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
for build in native i386 asan; do
  echo "== build $build"
  "$top/scripts/build.sh" "$build"
  echo "== test $build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build/$build" --output-on-failure -j "$jobs"
done
echo "== build tsan"
"$top/scripts/build.sh" tsan
echo "== test tsan (concurrency only)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$top/build/tsan" --output-on-failure -R '^concurrency\.'
# Each Windows build has its own wine prefix (build/<name>/wine-prefix, made by
# the build's wine-run on first use). Its wine server is kept up for the run,
# so that the tests do not each start one, and stopped at the end.
wine_stop() { WINEPREFIX="$1" wineserver -k 2>/dev/null || true; }
for build in win32 win64; do
  echo "== build $build"
  "$top/scripts/build.sh" "$build"
  prefix="$top/build/$build/wine-prefix"
  trap 'wine_stop "$prefix"' EXIT
  "$top/build/$build/wine-run" cmd /c exit 0  # makes the prefix before tests list themselves
  WINEPREFIX="$prefix" wineserver -p
  echo "== test $build (under wine)"
  skip=()
  [ "$build" = win64 ] && skip=(-E 'FileFaults\.|MemorySweep\.')
  ctest --test-dir "$top/build/$build" --output-on-failure -j "$jobs" --timeout 1200 ${skip[@]+"${skip[@]}"}
  wine_stop "$prefix"
  trap - EXIT
done
echo "== fuzz"
"$top/scripts/fuzz.sh"
echo "all builds passed their tests"
