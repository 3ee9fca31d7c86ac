#!/usr/bin/env bash
# Installs what building and running Quillmoor on Debian 12 needs: the mingw-w64 cross
# compilers, Wine (64- and 32-bit) and its fonts, a Japanese font (Wine draws Japanese with it;
# the tests of the windows check the rows under a Japanese locale), Xvfb and the X tools for headless windows and
# screenshots, the GoogleTest sources, git and unzip for making and checking releases
# (CPack writes the zips itself), and the Unicode Character Database that
# scripts/gen-unicode-tables.py reads (unicode-data, /usr/share/unicode).
# Safe to run again: it installs only what is missing.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi

for p in cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
         binutils-mingw-w64-x86-64 wine wine64 wine32:i386 fonts-wine fonts-ipafont-gothic xvfb \
         xauth x11-utils googletest imagemagick x11-apps git unzip unicode-data; do
    have_pkg "$p" || need+=("$p")
done

if [ "${#need[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    echo "setup: installing ${need[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
