#!/usr/bin/env bash
# Static analysis of the filter and the host: clang-tidy with the checks in
# .clang-tidy, then cppcheck. Fails on any finding, so the tree stays at zero.
# Needs a configured build with compile_commands.json (default build/native).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/native}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
cd "$top"
[ -f "$build/compile_commands.json" ] || cmake -S "$top" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

echo "== clang-tidy"
# Sources that the build compiles (a source of another platform is not in it).
mapfile -t sources < <(grep -o '"file": "[^"]*"' "$build/compile_commands.json" | cut -d'"' -f4 |
                       grep -E "^$top/(src|host)/" | sort -u)
# GCC's flags that clang does not know (the link-time optimisation's among
# them) are passed over.
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-Wno-ignored-optimization-argument

echo "== cppcheck"
# useStlAlgorithm: a loop over a small constant table reads better than find_if.
# Each platform folder of the environment layer is checked on its own, since
# both define the same records.
cppcheck_run() {
  cppcheck --enable=warning,performance,portability,style --std=c++20 --language=c++ \
    --inline-suppr --quiet --error-exitcode=1 -I include -I src \
    --suppress=missingIncludeSystem --suppress=useStlAlgorithm "$@"
}
cppcheck_run -i src/sysenv/win32 src host
[ -d src/sysenv/win32 ] && cppcheck_run -I src/sysenv/win32 src/sysenv/win32
echo "static analysis: no findings"
