#!/usr/bin/env bash
# Builds everything (the 32-bit release build and the 64-bit test build) and
# runs every test under Wine. Usage: scripts/test.sh [build-root]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/build}
bash "$here/scripts/install-deps.sh"
jobs=$(nproc)

cmake -S "$here" -B "$root/i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
      -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/i686" -j "$jobs"

cmake -S "$here" -B "$root/x86_64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
      -DBUILD_TESTING=ON >/dev/null
cmake --build "$root/x86_64" -j "$jobs"

export QOR_WINEPREFIX=$root/wineprefix
bash "$here/scripts/wine-prefix.sh" "$QOR_WINEPREFIX"
stop_server() { WINEPREFIX=$QOR_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true; }
trap stop_server EXIT

status=0
# No include may point up the layer order.
python3 "$here/scripts/check-layers.py" "$here" || status=1
(cd "$root/x86_64" && ctest --output-on-failure -j "$jobs") || status=$?

# Files our engine wrote, read back by a Linux DBF reader.
if [ -d "$root/x86_64/dbf-check" ]; then
  python3 "$here/platform/table/check_with_python_dbf.py" "$root/x86_64/dbf-check" || status=1
fi
exit $status
