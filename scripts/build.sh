#!/usr/bin/env bash
# Configures and builds one of the builds: native, i386, asan, tsan (only
# the concurrency test, under ThreadSanitizer), release and release-clang
# (the Release configuration with GCC and clang), or the Windows builds win32
# (i686) and win64 (x86_64), cross-built with mingw-w64 on expat built from
# Debian's source (scripts/expat-source.sh; FLT_EXPAT_SOURCE_DIR=<tree> takes
# another). The module lands at build/<name>/flt_xml.so, or
# build/<name>/flt_xml.dll.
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
  # The Release configuration a user builds, with GCC and with clang (module and
  # tool); the GCC one also builds the benchmark suite, so that it keeps building.
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DFLT_TESTS=OFF -DFLT_BENCH=ON) ;;
  release-clang) flags=(-DCMAKE_BUILD_TYPE=Release -DFLT_TESTS=OFF
                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  win32|win64)
    [ "$name" = win32 ] && arch=i686 || arch=x86_64
    expat=${FLT_EXPAT_SOURCE_DIR:-$("$top/scripts/expat-source.sh")}
    flags=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$arch.cmake" -DFLT_EXPAT_SOURCE_DIR="$expat") ;;
  *) echo "usage: $0 native|i386|asan|tsan|release|release-clang|win32|win64" >&2; exit 2 ;;
esac
# FLT_TESTDATA_DIR points the tests that need the conformance suite and the
# attack documents at them (default: ../shared/testdata beside the tree).
[ -n "${FLT_TESTDATA_DIR:-}" ] && flags+=(-DFLT_TESTDATA_DIR="$FLT_TESTDATA_DIR")
[ "$name" = native ] && flags+=(-DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
cmake -S "$top" -B "$top/build/$name" -DFLT_WERROR=ON ${flags[@]+"${flags[@]}"} >/dev/null
cmake --build "$top/build/$name" -j "$jobs" ${targets[@]+"${targets[@]}"}
