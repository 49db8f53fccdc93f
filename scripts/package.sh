#!/usr/bin/env bash
# Makes the Debian package as a distribution would: a release build for the
# prefix /usr (the module in lib/<multiarch>/flt_xml/), then cpack.
# The package lands in build/pkg-deb/flt-xml_<version>_<arch>.deb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$top" -B "$top/build/pkg-deb" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DFLT_TESTS=OFF >/dev/null
cmake --build "$top/build/pkg-deb" -j "$jobs"
(cd "$top/build/pkg-deb" && cpack -G DEB >/dev/null)
ls "$top"/build/pkg-deb/flt-xml_*.deb
