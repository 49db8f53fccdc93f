#!/usr/bin/env bash
# Checks the include graph of src/: every include of a layer's header points
# down the order sysenv < core < style < convert < filter < dll, and nothing
# outside sysenv tests for a platform or includes a platform header. Prints
# each wrong line and fails when there is one.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
layers=(sysenv core style convert filter dll)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }

# Headers that only the environment layer may include, and the tests of a platform.
platform_headers='<(unistd|fcntl|dirent|dlfcn|pthread|windows|winbase|io|direct|process|sys/[a-z_]+)\.h>'
platform_tests='\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__)\b'

# The parser's interface is seen only where a parser is made and driven.
expat_users='^(style|convert|filter)/|^core/parse_error\.h$'

problems=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  own=$(rank "$layer")
  [ "$own" -ge 0 ] || { echo "$rel: not in a layer folder"; problems=$((problems + 1)); continue; }
  while IFS=: read -r line text; do
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
    echo "$rel $header" >>"$edges"
    target=${header%%/*}
    to=$(rank "$target")
    [ "$to" -ge 0 ] || continue
    if [ "$to" -gt "$own" ]; then
      echo "$rel:$line: $layer includes $target, a layer above it: $text"
      problems=$((problems + 1))
    fi
  done < <(grep -n -E '^\s*#\s*include\s+"[a-z_]+/' "$file" || true)
  if ! grep -q -E "$expat_users" <<<"$rel"; then
    while IFS= read -r hit; do
      echo "$rel:$hit: the parser's header outside the layers that drive a parser"
      problems=$((problems + 1))
    done < <(grep -n -E '^\s*#\s*include\s+<expat\.h>' "$file" || true)
  fi
  if [ "$layer" != sysenv ]; then
    while IFS= read -r hit; do
      echo "$rel:$hit: platform code outside sysenv"
      problems=$((problems + 1))
    done < <(grep -n -E "^\s*#\s*include\s+$platform_headers|$platform_tests" "$file" || true)
  fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# A cycle among the headers (within one layer) shows as a loop to tsort.
if ! tsort "$edges" >/dev/null 2>"$edges.err"; then
  echo "include cycle: $(tr '\n' ' ' <"$edges.err")"
  problems=$((problems + 1))
fi
rm -f "$edges.err"

if [ "$problems" -gt 0 ]; then
  echo "$problems include-graph problem(s)"
  exit 1
fi
echo "include graph: every include points down; platform code only in sysenv"
