#!/usr/bin/env bash
# Runs the README's first command, then builds everything (native 64-bit,
# 32-bit i386, and 64-bit under ASan+UBSan) and runs every test, the
# include-graph check and static analysis; builds the Release configuration
# with GCC and clang; runs the concurrency test under
# ThreadSanitizer, the two Windows builds (win32, win64) with their tests under
# wine, and each fuzz target for FUZZ_SECONDS (default 60). This is the
# project's test command. Under wine the hardening sweeps run on win32 only:
# each wine process is slow to start and the sweeps run many. The tool's
# tests (a wine process per run of fltxml.exe, some 25 s) run on both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
testdata=${FLT_TESTDATA_DIR:-$top/../shared/testdata}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "== the README's first command (scripts/run-example.sh, its unity build in build/example)"
"$top/scripts/run-example.sh" >/dev/null
"$top/tests/scripts/check-example-listing.sh" lf "$top/build/example/fltxml"
for build in native i386 asan; do
  echo "== build $build"
  "$top/scripts/build.sh" "$build"
  echo "== test $build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build/$build" --output-on-failure -j "$jobs" | tee "$logs/$build"
done
echo "== static analysis (clang-tidy, cppcheck)"
"$top/scripts/lint.sh" "$top/build/native"
for build in release release-clang; do
  echo "== build $build"
  "$top/scripts/build.sh" "$build" >/dev/null
done
echo "== install and package: the example host and a CMake consumer against the installed tree"
"$top/scripts/package.sh" >/dev/null
"$top/scripts/check-install.sh" --deb
echo "== build tsan"
"$top/scripts/build.sh" tsan
echo "== test tsan (concurrency only)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$top/build/tsan" --output-on-failure -R '^concurrency\.'
# Each Windows build has its own wine prefix (build/<name>/wine-prefix, made by
# the build's wine-run on first use); its wine server is stopped at the end.
wine_stop() { WINEPREFIX="$1" wineserver -k 2>/dev/null || true; }
for build in win32 win64; do
  echo "== build $build"
  "$top/scripts/build.sh" "$build"
  prefix="$top/build/$build/wine-prefix"
  trap 'wine_stop "$prefix"; rm -rf "$logs"' EXIT
  "$top/build/$build/wine-run" cmd /c exit 0  # makes the prefix before tests list themselves
  # No persistent server: the services a program starts under one keep its
  # standard output open, and ctest would wait for its end until the timeout.
  echo "== test $build (under wine)"
  skip=()
  [ "$build" = win64 ] && skip=(-E 'FileFaults\.|MemorySweep\.')
  # A test that fails is run once more: on a loaded machine a test now and
  # then fails under wine within a hundredth of a second and passes when run
  # again (seen twice, each time on a different test); a real failure fails
  # twice.
  ctest --test-dir "$top/build/$build" --output-on-failure -j "$jobs" --timeout 1200 \
    --repeat until-pass:2 ${skip[@]+"${skip[@]}"}
  wine_stop "$prefix"
  trap 'rm -rf "$logs"' EXIT
done
echo "== fuzz"
"$top/scripts/fuzz.sh"
echo "all builds passed their tests"

# Tests that need data skip without it; say so loudly, last.
skipped=$(for build in native i386 asan; do
  sed -nE "s/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/$build:\1/p" "$logs/$build"; done | paste -sd' ')
missing=()
for part in xmlconf attacks; do [ -d "$testdata/$part" ] || missing+=("$testdata/$part"); done
if [ ${#missing[@]} -gt 0 ] || [ -n "$skipped" ]; then
  echo "!! SKIPPED: ${skipped:-no test}${missing[0]+; missing test data: ${missing[*]} (the XML conformance suite xmlconf/, the attack documents attacks/): point the tests at them with FLT_TESTDATA_DIR=DIR scripts/test-all.sh}"
fi
