#!/usr/bin/env bash
# Builds everything (native 64-bit, 32-bit i386, and 64-bit under ASan+UBSan)
# and runs every test; then the concurrency test under ThreadSanitizer and
# each fuzz target for FUZZ_SECONDS (default 60). This is the project's test command.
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
echo "== fuzz"
"$top/scripts/fuzz.sh"
echo "all builds passed their tests"
