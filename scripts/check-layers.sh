#!/usr/bin/env bash
# Checks the include graph of the whole tree (default: the tree this script
# is in). Prints each wrong line and fails when there is one.
#
# src/: every include of a layer's header points down the order
#   sysenv < core < style < convert < filter < probe, dll; the probe is no
#   part of the module, so only the probe includes it; nothing outside sysenv
#   tests for a platform or includes a platform header; <expat.h> only where a
#   parser is made and driven; no include cycle.
# Outside src/, a header of src/ is reached only through the doors below;
# include/ (the host interface and tstr/flt_xml.h) and host/lib are open to all.
#   host/            the rule probe (probe/rule_probe.h); host/tool/platform/win32/ also
#                    the environment layer's interface (sysenv/os.h, os_services.h)
#   bench/           nothing of src/
#   fuzz/            the interfaces core/core.h (contexts, fault injection) and
#                    convert/convert.h (the entity fuzzer drives checkEntityRef),
#                    and core/encoding_table.h (the blocks a stream keeps for
#                    its next document's encoding are no leak)
#   tests/hardening/ the interfaces sysenv/os.h (fault injection), core/core.h
#                    and core/poison.h (what a returned token's slot holds)
#   tests/unit/      any header of the test's layer and below; the layer of each
#                    test is in unit_layers below (one of no layer: nothing of src/)
#   other tests/     nothing of src/ (they drive the module through host/lib)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$top/src
layers=(sysenv core style convert filter probe dll)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }

# Headers that only the environment layer may include, and the tests of a platform.
platform_headers='<(unistd|fcntl|dirent|dlfcn|pthread|windows|winbase|io|direct|process|sys/[a-z_]+)\.h>'
platform_tests='\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__)\b'

# The parser's interface is seen only where a parser is made and driven.
expat_users='^(style|convert|filter)/|^core/parse_error\.h$'

# The doors of src/ for each part of the tree outside it: a pattern over the
# file's path from the top, and the headers (paths under src/) it may include.
doors=(
  'host/tool/platform/win32/*' 'probe/rule_probe.h sysenv/os.h sysenv/os_services.h'
  'host/*' 'probe/rule_probe.h'
  'bench/*' ''
  'fuzz/*' 'core/core.h convert/convert.h core/encoding_table.h'
  'tests/hardening/*' 'sysenv/os.h core/core.h core/poison.h'
  'tests/unit/*' 'LAYER'
  'tests/*' ''
)
# The layer each unit test tests, by its path under tests/unit/: it sees that
# layer and those below.
unit_layers=(
  'sysenv_*' sysenv
  'win32/sysenv_*' sysenv
  'bytes_*' core
  'grow_buffer_*' core
  'name_index_*' core
  'style_init_*' filter
  'context_*' filter
  'document_state_*' filter
  'style_*' style
  'rule_*' style
  'pattern_*' style
  'support/rules_text.h' style
  'entity_*' convert
  'element_rules_*' convert
  'field_value_*' convert
  'log_mirror_*' convert
  'probe_*' probe
)

problems=0
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.err"' EXIT
report() { echo "$1"; problems=$((problems + 1)); }

# The includes of a file: "line:header" for every quoted include.
includes() {
  grep -n -E '^\s*#\s*include\s+"[^"]+"' "$1" | sed -E 's/^([0-9]+):.*#\s*include\s+"([^"]+)".*/\1:\2/' || true
}

while IFS= read -r file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  own=$(rank "$layer")
  [ "$own" -ge 0 ] || { report "src/$rel: not in a layer folder"; continue; }
  while IFS=: read -r line header; do
    [ -n "$header" ] || continue
    echo "$rel $header" >>"$edges"
    target=${header%%/*}
    to=$(rank "$target")
    [ "$to" -ge 0 ] || continue
    if [ "$target" = probe ] && [ "$layer" != probe ]; then
      report "src/$rel:$line: $layer includes the probe, which is no part of the module: $header"
    elif [ "$to" -gt "$own" ] && [ "$target" != probe ]; then
      report "src/$rel:$line: $layer includes $target, a layer above it: $header"
    fi
  done < <(includes "$file")
  if ! grep -q -E "$expat_users" <<<"$rel"; then
    while IFS= read -r hit; do
      report "src/$rel:$hit: the parser's header outside the layers that drive a parser"
    done < <(grep -n -E '^\s*#\s*include\s+<expat\.h>' "$file" || true)
  fi
  if [ "$layer" != sysenv ]; then
    while IFS= read -r hit; do
      report "src/$rel:$hit: platform code outside sysenv"
    done < <(grep -n -E "^\s*#\s*include\s+$platform_headers|$platform_tests" "$file" || true)
  fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# A cycle among the headers (within one layer) shows as a loop to tsort.
if ! tsort "$edges" >/dev/null 2>"$edges.err"; then
  report "include cycle: $(tr '\n' ' ' <"$edges.err")"
fi

# Headers by their name, outside src/ and inside it, for includes without a folder.
outside_names=$(find "$top/include" "$top/host" "$top/bench" "$top/fuzz" "$top/tests" -type f -name '*.h' \
  -printf '%f\n' 2>/dev/null | sort -u)
src_headers=$(cd "$src" && find . -type f -name '*.h' | sed 's|^\./||' | sort)

# The header of src/ that `header`, included from `dir`, reaches, or nothing:
# a path through src/, a path whose first folder is a layer's, or a bare name
# found only in src/.
src_target() {
  local header=$1 dir=$2
  if [[ $header == *src/* ]]; then
    echo "${header##*src/}"
  elif [ "$(rank "${header%%/*}")" -ge 0 ] && [[ $header == */* ]]; then
    echo "$header"
  elif [[ $header != */* ]] && [ ! -e "$dir/$header" ] && ! grep -qxF "$header" <<<"$outside_names"; then
    grep -E "(^|/)${header//./\\.}\$" <<<"$src_headers" || true
  fi
}

door_of() {
  local i
  for ((i = 0; i < ${#doors[@]}; i += 2)); do
    # shellcheck disable=SC2053
    [[ $1 == ${doors[$i]} ]] && { echo "${doors[$((i + 1))]}"; return; }
  done
  echo ''
}

unit_layer_of() {
  local i
  for ((i = 0; i < ${#unit_layers[@]}; i += 2)); do
    # shellcheck disable=SC2053
    [[ $1 == ${unit_layers[$i]} ]] && { echo "${unit_layers[$((i + 1))]}"; return; }
  done
  return 0
}

for part in host bench fuzz tests; do
  [ -d "$top/$part" ] || continue
  while IFS= read -r file; do
    rel=${file#"$top"/}
    allowed=$(door_of "$rel")
    unit_rank=-1
    if [ "$allowed" = LAYER ]; then
      unit=$(unit_layer_of "${rel#tests/unit/}")
      unit_rank=-2  # a unit test of no layer may include nothing of src/
      [ -z "$unit" ] || unit_rank=$(rank "$unit")
    fi
    while IFS=: read -r line header; do
      [ -n "$header" ] || continue
      while IFS= read -r target; do
        [ -n "$target" ] || continue
        if [ "$unit_rank" -eq -2 ]; then
          report "$rel:$line: a unit test of no layer (add it to unit_layers) includes $header"
        elif [ "$unit_rank" -ge 0 ]; then
          to=$(rank "${target%%/*}")
          # The probe is seen only by its own tests; other layers by the tests above them.
          if [ "${target%%/*}" = probe ]; then
            [ "$unit" = probe ] && continue
          elif [ "$to" -le "$unit_rank" ]; then
            continue
          fi
          report "$rel:$line: a test of $unit includes ${target%%/*}, a layer above it: $header"
        elif ! tr ' ' '\n' <<<"$allowed" | grep -qxF "$target"; then
          report "$rel:$line: reaches into src/ past its doors: $header (src/$target)"
        fi
      done < <(src_target "$header" "$(dirname "$file")")
    done < <(includes "$file")
  done < <(find "$top/$part" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
done

if [ "$problems" -gt 0 ]; then
  echo "$problems include-graph problem(s)"
  exit 1
fi
echo "include graph: every include points down; platform code only in sysenv; src/ reached only through its doors"
