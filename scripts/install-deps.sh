#!/usr/bin/env bash
# Installs what the build, the tests and the tools need, from Debian's packages.
# Only missing packages are installed; runs as root, or through sudo otherwise.
# With --tool, only what the module and fltxml need (no tests, no i386
# architecture, no multilib, no clang): what scripts/run-example.sh builds.
set -euo pipefail

# scdoc makes the manual page, which is built with the tool; Xapian is the
# engine of fltxml index and fltxml search (xapian-tools: xapian-tcpsrv for
# the remote shards, delve).
tool=(cmake make g++ pkg-config libexpat1-dev libcli11-dev nlohmann-json3-dev scdoc
      libxapian-dev xapian-tools)
# The tests: GoogleTest, clang for the fuzzers, clang-tidy and cppcheck for the
# static analysis, the packaging checks (lintian among them), and Debian's
# headless Chromium for the HTML page test, xmlwf (package expat) to compare
# error positions with; libxml2 for the benchmark suite, which the Release
# build compiles; Unicode's CLDR files, whose collation rules a module test converts;
# omindex (xapian-omega), the peer of the benchmark's index section.
native=("${tool[@]}" binutils libgtest-dev libgmock-dev clang clang-tidy cppcheck
        libclang-rt-14-dev dpkg-dev bash-completion man-db lintian chromium-headless-shell
        expat libxml2-dev unicode-cldr-core xapian-omega)
foreign=(g++-multilib libexpat1-dev:i386 libgtest-dev:i386)
# The Windows builds: mingw-w64 (posix threads), GoogleTest's sources to build
# for the target, dpkg-dev to unpack expat's Debian source, wine to run the
# tests (wine32 for the 32-bit build, wine64 for the 64-bit one), unzip to
# check the ZIPs.
windows=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
         binutils-mingw-w64-x86-64 googletest dpkg-dev wine wine64 wine32:i386 unzip)

if [ "${1:-}" = "--tool" ]; then
  shift
  wanted=("${tool[@]}" "$@")
else
  wanted=("${native[@]}" "${foreign[@]}" "${windows[@]}" "$@")
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

for package in "${missing[@]}"; do
  if [[ "$package" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
    break
  fi
done
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
