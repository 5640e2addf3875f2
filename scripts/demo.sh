#!/usr/bin/env bash
# The main job: builds both programs (32-bit release build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$root/i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
      -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/i686" -j "$(nproc)"
ls -l "$root/i686/qorsetup.exe" "$root/i686/velmarch.exe"
