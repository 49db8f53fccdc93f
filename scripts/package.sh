#!/usr/bin/env bash
# Makes the Debian package as a distribution would: a release build for the
# prefix /usr (the module in lib/<multiarch>/flt_xml/), then cpack.
# The package lands in build/pkg-deb/flt-xml_<version>_<arch>.deb.
# Compiled and linked with the flags Debian's own packages get from
# dpkg-buildflags, every hardening feature on (stack protector, fortified
# calls, read-only relocations bound at load), as lintian checks them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cppflags=$(flags CPPFLAGS)
cmake -S "$top" -B "$top/build/pkg-deb" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DFLT_TESTS=OFF \
  -DCMAKE_C_FLAGS="$cppflags $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$cppflags $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$top/build/pkg-deb" -j "$jobs"
(cd "$top/build/pkg-deb" && cpack -G DEB >/dev/null)
ls "$top"/build/pkg-deb/flt-xml_*.deb
