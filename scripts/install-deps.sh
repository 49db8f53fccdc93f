#!/usr/bin/env bash
# Installs what the build, the tests and the tools need, from Debian's packages.
# Only missing packages are installed; runs as root, or through sudo otherwise.
set -euo pipefail

native=(cmake make g++ pkg-config binutils libexpat1-dev libgtest-dev libgmock-dev
        clang clang-tidy cppcheck libclang-rt-14-dev libcli11-dev nlohmann-json3-dev
        scdoc dpkg-dev bash-completion man-db)
foreign=(g++-multilib libexpat1-dev:i386 libgtest-dev:i386)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for package in "${native[@]}" "${foreign[@]}" "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
