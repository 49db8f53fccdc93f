#!/usr/bin/env bash
# Configures and builds one of the builds: native, i386, asan, or tsan (only
# the concurrency test, under ThreadSanitizer). The module lands at
# build/<name>/flt_xml.so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-native}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
case "$name" in
  native) flags=() ;;
  i386) flags=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386.cmake" -DFLT_TOOL=OFF) ;;
  asan) flags=(-DFLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan) flags=(-DFLT_TSAN=ON -DFLT_TOOL=OFF); targets=(--target concurrency_tests) ;;
  *) echo "usage: $0 native|i386|asan|tsan" >&2; exit 2 ;;
esac
# FLT_TESTDATA_DIR points the tests that need the conformance suite and the
# attack documents at them (default: ../shared/testdata beside the tree).
[ -n "${FLT_TESTDATA_DIR:-}" ] && flags+=(-DFLT_TESTDATA_DIR="$FLT_TESTDATA_DIR")
cmake -S "$top" -B "$top/build/$name" -DFLT_WERROR=ON ${flags[@]+"${flags[@]}"} >/dev/null
cmake --build "$top/build/$name" -j "$jobs" ${targets[@]+"${targets[@]}"}
