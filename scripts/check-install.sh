#!/usr/bin/env bash
# Checks what a host or a packager gets: installs build/native into a temporary
# prefix (and, with --deb, unpacks the Debian package that scripts/package.sh
# makes) and checks each tree:
#   - every file of the layout is there, and no file holds a path of the tree
#     it was built in;
#   - the installed fltxml finds the installed module, and none once that is
#     moved away;
#   - the example host builds with -std=c99 -Wall -Wextra -pedantic against the
#     tree, through the CMake package (and pkg-config for the install), and
#     converts the bundled article to the same tokens as fltxml;
#   - the bash completion completes an option; the manual page renders;
#   - lintian finds no error or warning in the package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/native}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check-install: FAIL: $*" >&2; failures=$((failures + 1)); }

# check_tree ROOT PREFIX LIBDIR: ROOT/PREFIX is where the tree's files are.
check_tree() {
  local root=$1 prefix=$2 libdir=$3 label=$4
  local tree=$root$prefix doc=$root$prefix/share/doc/flt-xml
  echo "== $label: $tree"
  local file
  for file in bin/fltxml "$libdir/flt_xml/flt_xml.so" include/tstr/host.h include/tstr/flt_xml.h \
      "$libdir/pkgconfig/flt_xml.pc" "$libdir/cmake/flt_xml/flt_xmlConfig.cmake" \
      "$libdir/cmake/flt_xml/flt_xmlConfigVersion.cmake" \
      share/man/man1/fltxml.1.gz share/bash-completion/completions/fltxml \
      share/doc/flt-xml/README.md share/doc/flt-xml/LICENSE share/doc/flt-xml/copyright \
      share/doc/flt-xml/changelog.gz share/doc/flt-xml/host-guide.md \
      share/doc/flt-xml/style-xml.md share/doc/flt-xml/examples/style/style.xml \
      share/doc/flt-xml/examples/host/host.c share/doc/flt-xml/examples/host/CMakeLists.txt \
      share/doc/flt-xml/examples/host/article.xml; do
    [ -f "$tree/$file" ] || fail "$label lacks $file"
  done

  # No build-tree path in any file (binaries included).
  while IFS= read -r -d '' file; do
    if strings -a "$file" | grep -qF -e "$top" -e "$build"; then
      fail "$label: ${file#"$root"} holds a path of the build tree"
    fi
  done < <(find "$tree" -type f -print0)

  # The installed tool loads the installed module, and nothing else.
  local version
  version=$(env -u FLTXML_MODULE "$tree/bin/fltxml" --version) || fail "$label: fltxml --version failed"
  grep -qx "module: $tree/$libdir/flt_xml/flt_xml.so (install layout)" <<<"$version" ||
    fail "$label: fltxml --version names another module: $version"
  grep -qx "module version: flt-xml $(head -1 <<<"$version" | cut -d' ' -f2)" <<<"$version" ||
    fail "$label: the module carries no version: $version"
  local expected=$work/$label-fltxml.out
  (cd "$doc/examples/host" && env -u FLTXML_MODULE "$tree/bin/fltxml" --ascii --style ../style article.xml) \
    >"$expected" || fail "$label: fltxml could not convert the example"

  # The example host through the CMake package.
  cmake -S "$doc/examples/host" -B "$work/$label-host" -DCMAKE_PREFIX_PATH="$tree" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$work/$label-host" >/dev/null ||
    fail "$label: the example host does not build through find_package(flt_xml)"
  (cd "$doc/examples/host" && "$work/$label-host/host" article.xml ../style) >"$work/$label-host.out" ||
    fail "$label: the example host (CMake) failed"
  cmp -s "$expected" "$work/$label-host.out" ||
    fail "$label: the example host (CMake) and fltxml differ: $(diff "$expected" "$work/$label-host.out" | head -5)"

  # The completion completes an option; the manual page renders.
  local completed
  completed=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_WORDS=(fltxml --vers); COMP_CWORD=1; COMP_LINE="fltxml --vers"; COMP_POINT=13
    _fltxml; echo "${COMPREPLY[*]}"' _ "$tree/share/bash-completion/completions/fltxml")
  [ "$completed" = "--version" ] || fail "$label: completing --vers gave '$completed'"
  MANWIDTH=80 man -l "$tree/share/man/man1/fltxml.1.gz" 2>/dev/null | grep -q "FLTXML_MODULE" ||
    fail "$label: the manual page does not render"

  # With the module moved away, the tool loads none.
  mv "$tree/$libdir/flt_xml/flt_xml.so" "$work/moved.so"
  if env -u FLTXML_MODULE "$tree/bin/fltxml" "$doc/examples/host/article.xml" >/dev/null 2>"$work/err"; then
    fail "$label: fltxml converted without its module"
  fi
  grep -q "no filter module found" "$work/err" || fail "$label: fltxml without module said: $(cat "$work/err")"
  mv "$work/moved.so" "$tree/$libdir/flt_xml/flt_xml.so"
}

# The install tree, from build/native.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && dirname "$(dirname "$(find . -name flt_xml.so -path '*/flt_xml/*' | head -1)")")
libdir=${libdir#./}
check_tree "" "$prefix" "$libdir" install

# The example host through pkg-config, against the install tree.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --variable=moduledir flt_xml)" = "$prefix/$libdir/flt_xml" ] ||
  fail "pkg-config: moduledir is $(pkg-config --variable=moduledir flt_xml)"
cc -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags flt_xml) \
  -DFLT_XML_MODULE_PATH="\"$(pkg-config --variable=module flt_xml)\"" \
  "$top/examples/host/host.c" -o "$work/host-pc" $(pkg-config --libs flt_xml) -ldl ||
  fail "the example host does not build through pkg-config"
(cd "$prefix/share/doc/flt-xml/examples/host" && "$work/host-pc" article.xml ../style) >"$work/host-pc.out" ||
  fail "the example host (pkg-config) failed"
cmp -s "$work/install-fltxml.out" "$work/host-pc.out" || fail "the example host (pkg-config) and fltxml differ"

# The Debian package.
if [ "${1:-}" = "--deb" ]; then
  deb=$(ls "$top"/build/pkg-deb/flt-xml_*.deb | head -1)
  dpkg-deb -x "$deb" "$work/deb"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  check_tree "$work/deb" /usr "lib/$multiarch" deb
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q "libexpat1 (>= " <<<"$depends" || fail "deb: Depends without versions: $depends"
  # Debian's checker finds no error and no warning (its notes are shown).
  lintian --pedantic --display-info "$deb" 2>&1 | grep -v "running with root privileges" >"$work/lintian" || true
  cat "$work/lintian"
  if grep -q "^[EW]:" "$work/lintian"; then fail "deb: lintian reports errors or warnings"; fi
fi

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures failure(s)" >&2
  exit 1
fi
echo "check-install: every check passed"
