#!/usr/bin/env bash
# Line and branch coverage of the filter by the unit, module (acceptance),
# tool and hardening tests: a summary table on standard output and an HTML
# report at build/coverage/index.html.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" gcovr
build=$top/build/coverage-build
out=$top/build/coverage
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="--coverage -fprofile-update=atomic" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
  -DCMAKE_SHARED_LINKER_FLAGS=--coverage -DCMAKE_MODULE_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build" -j "$jobs"
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j "$jobs" --output-on-failure -E '^concurrency\.'
mkdir -p "$out"
gcovr --root "$top" --object-directory "$build" --filter "$top/src/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --gcov-exclude '.*CompilerId.*' \
  --txt "$out/summary.txt" --print-summary --html-details "$out/index.html"
cat "$out/summary.txt"
echo "HTML report: $out/index.html"
