#!/usr/bin/env bash
# Installs with apt-get what building and testing need, when it is missing.
set -euo pipefail
pkgs=(cmake ninja-build python3 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      mingw-w64-tools libz-mingw-w64-dev googletest wine64 fonts-liberation fonts-wine python3-dbf liblnk-utils
      zip unzip xvfb scrot)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
