#!/usr/bin/env bash
# The index section of the benchmark: CLDR's common/main and a directory of
# generated articles indexed by `fltxml index -j 1`, `fltxml index -j 8` and
# `omindex -M xml:text/html` (Xapian's own indexer, reading XML as HTML), in
# one interleaved run of REPS rounds (default 3; the best time of each
# counts); then the database sizes, table by table (where the size goes),
# and the queries per second of a fixed set of zone, field and phrase
# queries (each query one `fltxml search` process, so the figure includes
# the process start). Usage:
#   scripts/bench-index.sh [FLTXML] [REPS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$top/build/bench/fltxml}
reps=${2:-3}
cldr=/usr/share/unicode/cldr/common/main
command -v omindex >/dev/null || { echo "bench-index.sh: omindex (xapian-omega) is needed" >&2; exit 2; }
[ -x "$tool" ] || { echo "bench-index.sh: no fltxml at $tool" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/flt-bench-index.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 400 articles with titles, authors, dates, sections and long paragraphs.
mkdir -p "$work/articles" "$work/style"
python3 - "$work/articles" <<'PY'
import random, sys
random.seed(7)
words = ("library archive letter city reader search place year token stream filter zone "
         "field record index river mountain history science music garden winter summer "
         "market harbour station bridge theatre museum school").split()
def sentence(n): return " ".join(random.choice(words) for _ in range(n)).capitalize() + "."
for i in range(400):
    with open(f"{sys.argv[1]}/a{i:03}.xml", "w") as f:
        f.write(f'<article id="a{i}" lang="{random.choice(["en","de","fr"])}">'
                f"<headline>{sentence(6)}</headline><author>Author {i % 37}</author>"
                f"<date>20{10 + i % 15}-0{1 + i % 9}-1{i % 10}</date>")
        for s in range(4):
            f.write(f"<section><title>{sentence(4)}</title>")
            for p in range(5):
                f.write("<p>" + " ".join(sentence(random.randint(8, 20)) for _ in range(4)) + "</p>")
            f.write("</section>")
        f.write("</article>\n")
PY
cat > "$work/style/style.xml" <<'XML'
<style.xml version="1.0">
  <zone xmltag="headline" zonename="title"/>
  <field xmltag="headline" fieldname="title"/>
  <field xmltag="author"/>
  <field xmltag="date"/>
  <sentence xmltag="/title"/>
  <paragraph xmltag="/p"/>
</style.xml>
XML

best() { sort -n | head -1; }
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc; }
size() { du -sk "$1" | cut -f1; }
# The KiB of each Xapian table under a database directory (all its shards).
tables() {
  local table out=""
  for table in position postlist termlist docdata; do
    out+=" $table $(find "$1" -name "$table.glass" -exec du -ck {} + | tail -1 | cut -f1)"
  done
  echo "$out"
}

for corpus in cldr articles; do
  if [ "$corpus" = cldr ]; then dir=$cldr; style=(); else dir=$work/articles; style=(--style "$work/style"); fi
  files=$(find "$dir" -name '*.xml' | wc -l)
  bytes=$(du -sb "$dir" | cut -f1)
  : > "$work/j1"; : > "$work/j8"; : > "$work/om"
  for ((round = 0; round < reps; ++round)); do
    rm -rf "$work/db1" "$work/db8" "$work/dbo"
    seconds "$tool" index -q --db "$work/db1" ${style[@]+"${style[@]}"} -j 1 -r "$dir" >> "$work/j1"
    rm -rf "$work/dbo"
    seconds omindex --db "$work/dbo" --url / -M xml:text/html "$dir" >> "$work/om"
    seconds "$tool" index -q --db "$work/db8" ${style[@]+"${style[@]}"} -j 8 -r "$dir" >> "$work/j8"
  done
  t1=$(best < "$work/j1"); t8=$(best < "$work/j8"); to=$(best < "$work/om")
  s1=$(size "$work/db1"); s8=$(size "$work/db8"); so=$(size "$work/dbo")
  printf '%s: %d files, %d bytes\n' "$corpus" "$files" "$bytes"
  printf '  fltxml index -j 1  %7.3f s   database %7d KiB:%s\n' "$t1" "$s1" "$(tables "$work/db1")"
  printf '  fltxml index -j 8  %7.3f s   database %7d KiB:%s\n' "$t8" "$s8" "$(tables "$work/db8")"
  printf '  omindex            %7.3f s   database %7d KiB:%s\n' "$to" "$so" "$(tables "$work/dbo")"
  printf '  -j 1 / omindex time %.2f (goal <= 1), omindex / -j 8 time %.2f (goal >= 4)\n' \
    "$(echo "$t1 / $to" | bc -l)" "$(echo "$to / $t8" | bc -l)"
  printf '  size / omindex: -j 1 %.2f, -j 8 %.2f (goal <= 4)\n' \
    "$(echo "$s1 / $so" | bc -l)" "$(echo "$s8 / $so" | bc -l)"
  if [ "$corpus" = articles ]; then
    queries=("title:library" "author:author" '"token stream"' "p:\"river mountain\"" "section:museum"
             "article.lang:de harbour" "title:winter OR title:summer" "lib*" "market NEAR bridge")
    start=$(date +%s.%N)
    for ((round = 0; round < 5; ++round)); do
      for query in "${queries[@]}"; do "$tool" search --db "$work/db1" --limit 10 "$query" >/dev/null || true; done
    done
    end=$(date +%s.%N)
    printf '  queries per second (a process each): %.0f\n' "$(echo "5 * ${#queries[@]} / ($end - $start)" | bc -l)"
  fi
done
