#!/usr/bin/env bash
# Runs the benchmark suite: installs what it needs (only missing Debian
# packages; as root, or through sudo), builds build/bench (Release, with
# -DFLT_BENCH=ON) and prints the report: the goal families (bare expat with a
# new and a reused parser, the floor and the filter handing tokens back at
# once and holding a document's, libxml2, with ratios and the floor's token
# digest beside the filter's), the thread-scaling curve,
# bytes per held token, idle streams and orphans, throughput and linearity,
# the gigabyte file token, the idle debug log, the token digests. Arguments
# go to flt_bench, e.g. --quick, --reps N, --no-digests, --goals-only,
# --compare OTHER/flt_xml.so, --held-only, --idle-only, --digests-only,
# --threads-only, --tool-only (only the filter over the corpus and the
# fltxml section).
# docs/performance.md says what each section measures.
# The index section (scripts/bench-index.sh: fltxml index against omindex)
# follows; FLT_BENCH_SKIP_INDEX=1 skips it.
# FLT_BENCH_SKIP_GIGABYTE=1 skips the
# gigabyte file token; FLT_BENCH_GIGABYTE_MIB=N changes its size.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# libxml2 is a contender, the CLDR files are the real corpus, valgrind counts
# the instructions of the idle debug log; fltxml (CLI11, JSON) is measured
# beside xmlwf (Debian package expat).
packages=(cmake make g++ pkg-config libexpat1-dev libxml2-dev unicode-cldr-core valgrind
          libcli11-dev nlohmann-json3-dev expat libxapian-dev xapian-omega bc)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
# GCC 12 reports a false -Wrestrict inside std::string at -O3; it is not ours.
cmake -S "$top" -B "$top/build/bench" -DCMAKE_BUILD_TYPE=Release -DFLT_BENCH=ON \
  -DFLT_TESTS=OFF -DFLT_TOOL=ON -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null
cmake --build "$top/build/bench" -j "$jobs" --target flt_bench fltxml >/dev/null

# Generated files (the gigabyte document) go to a directory of our own that
# is removed however the run ends; the run starts where no debug log exists.
work=$(mktemp -d "${TMPDIR:-/tmp}/flt-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The paths of other builds and styles are taken from where the script was
# started, before it changes to that directory.
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --compare|--module|--tool|--style|--cldr|--xmlconf)
      [ $# -ge 2 ] || { echo "bench.sh: $1 needs a path" >&2; exit 2; }
      args+=("$1" "$(realpath -m -- "$2")"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
cd "$work"
TMPDIR="$work" "$top/build/bench/bench/flt_bench" \
  --cldr /usr/share/unicode/cldr/common --xmlconf "$top/../shared/testdata/xmlconf" \
  ${args[@]+"${args[@]}"}
if [ "${FLT_BENCH_SKIP_INDEX:-0}" != 1 ]; then
  echo
  echo "== index: fltxml index against omindex"
  TMPDIR="$work" "$top/scripts/bench-index.sh" "$top/build/bench/fltxml"
fi
