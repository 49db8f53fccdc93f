#!/usr/bin/env bash
# Unpacks Debian's expat source, with its Debian patches applied, into
# build/expat-source/ and prints the tree's path: the expat that the Windows
# builds compile statically. Only Debian's archive is used: when apt knows no
# source packages yet, a deb-src entry is added for each deb entry of the
# machine's own apt sources (same URIs, suites, components and keys).
# Runs as root, or through sudo, only for that step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest="$top/build/expat-source"
list=/etc/apt/sources.list.d/flt-xml-deb-src.sources

existing=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' -print -quit 2>/dev/null || true)
if [ -n "$existing" ] && [ -f "$existing/expat/lib/xmlparse.c" ]; then
  echo "$existing"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

if ! apt-get source --print-uris expat >/dev/null 2>&1; then
  # deb822 files: each stanza whose types include deb becomes a deb-src stanza.
  # One-line lists: each "deb " line becomes a "deb-src " line.
  stanzas=$(
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /debian/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      awk '$1 == "deb" && /debian/ {
             $1 = ""; n = split($0, f, " "); uri = 0
             for (i = 1; i <= n; i++) if (f[i] !~ /^\[/) { uri = i; break }
             if (uri == 0) next
             printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", f[uri], f[uri + 1]
             for (i = uri + 2; i <= n; i++) printf " %s", f[i]
             printf "\n\n" }' "$file"
    done
  )
  if [ -z "$stanzas" ]; then
    echo "expat-source: no Debian deb entries in the apt sources to derive deb-src from" >&2
    exit 1
  fi
  echo "expat-source: adding $list" >&2
  printf '%s\n' "$stanzas" | "${sudo[@]}" tee "$list" >/dev/null
  "${sudo[@]}" apt-get update -qq >&2
fi

# dpkg-source (dpkg-dev) unpacks the tree and applies debian/patches.
if ! command -v dpkg-source >/dev/null; then
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends dpkg-dev >&2
fi
rm -rf "$dest"
mkdir -p "$dest"
# The index may list a newer source than the mirror still serves: try the
# versions it lists, newest first, and take the first that downloads.
versions=$(apt-cache showsrc expat | awk '/^Package: expat$/ { p = 1; next }
                                         /^Package:/ { p = 0 }
                                         p && /^Version:/ { print $2 }' | sort -rV | uniq)
unpacked=
for version in $versions; do
  if (cd "$dest" && apt-get source -qq "expat=$version" >&2 2>/dev/null); then
    unpacked=$version
    break
  fi
  echo "expat-source: expat $version is not served, trying an older one" >&2
  rm -rf "${dest:?}"/*
done
if [ -z "$unpacked" ]; then
  echo "expat-source: no expat source could be downloaded" >&2
  exit 1
fi
echo "expat-source: expat $unpacked unpacked" >&2
tree=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' -print -quit)
if [ -z "$tree" ] || [ ! -f "$tree/expat/lib/xmlparse.c" ]; then
  echo "expat-source: no expat tree unpacked in $dest" >&2
  exit 1
fi
echo "$tree"
