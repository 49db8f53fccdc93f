#!/bin/sh
# Checks that a filter module exports the symbol flt_xml and nothing else.
set -eu
module=$1
symbols=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
if [ "$symbols" != "flt_xml" ]; then
  echo "expected only flt_xml to be exported by $module, found:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "$module exports only flt_xml"
