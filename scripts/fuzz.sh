#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz: clang, libFuzzer, ASan and UBSan) and
# runs each for a bounded time, FUZZ_SECONDS (default 60) per target, from the
# seed FUZZ_SEED (default 1; 0 for one chosen by libFuzzer). Every
# target first replays its cases in fuzz/regressions/; seeds come from the
# conformance suite (FLT_TESTDATA_DIR, default ../shared/testdata) and from
# examples/ when present. A finding stops the script with the input saved in
# build/fuzz/artifacts/; turn it into a regression case.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
# A fixed seed keeps a CI run reproducible; FUZZ_SEED=0 lets libFuzzer pick one.
seed=${FUZZ_SEED:-1}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
build="$top/build/fuzz"
testdata=${FLT_TESTDATA_DIR:-$top/../shared/testdata}
targets=(document style entity)

cmake -S "$top" -B "$build" -DFLT_FUZZ=ON -DFLT_TESTS=OFF -DFLT_TOOL=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

# Seeds: the XML files of the suite and the examples. Document inputs begin
# with four option bytes: no declaration, text tokens of 7, 3 and 1 bytes.
# Each file is a second seed with the extension (fuzz/document_fuzzer.cpp):
# rules for the names it holds (noindex, suppress, fields and more), the
# tokens held across a stream freed and made again, and for every fourth
# file a text run repeated past the 64 KiB cut.
sources=()
[ -d "$testdata/xmlconf" ] && sources+=("$testdata/xmlconf")
[ -d "$top/examples" ] && sources+=("$top/examples")
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/document" "$build/artifacts"
if [ ${#sources[@]} -gt 0 ]; then
  n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    { printf '\000\007\003\001'; cat "$file"; } >"$seeds/document/$n"
    run=$(( n % 4 == 0 ? 2 : 0 ))
    { printf '\100\007\003\001\003'; printf "\\$(printf %03o $run)"
      printf '\200\010\024\043\073\032\114\060\226\013'; cat "$file"; } >"$seeds/document/x$n"
  done < <(find "${sources[@]}" -type f -name '*.xml' -size -64k -print0)
else
  echo "fuzz: no seeds found (no $testdata/xmlconf, no examples/)" >&2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  fuzzer="$build/fuzz/${target}_fuzzer"
  regressions="$top/fuzz/regressions/$target"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$build/$target.log"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== fuzz $target: replaying $regressions"
    "$fuzzer" "$regressions"/* >"$log" 2>&1 || { cat "$log"; exit 1; }
  fi
  case "$target" in
    document) seed_dirs=("$seeds/document") max_len=32768 ;;
    style) seed_dirs=("${sources[@]}") max_len=65536 ;;
    entity) seed_dirs=("${sources[@]}") max_len=8192 ;;
  esac
  echo "== fuzz $target: ${seconds}s"
  if ! "$fuzzer" -seed="$seed" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" ${seed_dirs[@]+"${seed_dirs[@]}"} >"$log" 2>&1; then
    grep -v '^#[0-9]' "$log"
    echo "fuzz $target: finding saved in $build/artifacts/" >&2
    exit 1
  fi
  grep -E '^(INFO: seed corpus|stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || true
done
echo "fuzzing found nothing"
