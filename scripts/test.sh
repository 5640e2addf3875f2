#!/usr/bin/env bash
# Builds everything (the 32-bit release build and the 64-bit test build, a
# warning failing either) and runs every test under Wine. The last lines are
# the verdict: the layer check, the test programs, the tables read back by a
# Linux DBF reader. Usage: scripts/test.sh [build-root]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/build}
start=$(date +%s)
bash "$here/scripts/install-deps.sh"
jobs=$(nproc)

# build <arch> <testing>: a warning is an error here.
build() {
  cmake -S "$here" -B "$root/$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$1.cmake" \
        -DBUILD_TESTING="$2" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
    cmake --build "$root/$1" -j "$jobs" && return 0
  echo
  echo "==== verdict of scripts/test.sh"
  echo "the $1 build FAILED (the lines above; a warning counts as an error): no test was run"
  echo "FAILED"
  exit 1
}
build i686 OFF
build x86_64 ON

export QOR_WINEPREFIX=$root/wineprefix
bash "$here/scripts/wine-prefix.sh" "$QOR_WINEPREFIX"
stop_server() { WINEPREFIX=$QOR_WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true; }
trap stop_server EXIT

# No include may point up the layer order.
layers="layer order: kept"
python3 "$here/scripts/check-layers.py" "$here" || layers="layer order: BROKEN (the lines above)"

# The tables the tests write for the Linux reader: this run's only.
rm -rf "$root/x86_64/dbf-check"
echo "The *_window test programs share Wine's desktop and run one at a time: CTest's"
echo "\"Start\" line of each says \"(holds the desktop)\" as it takes it."
ctest_status=0
(cd "$root/x86_64" && ctest --output-on-failure -j "$jobs") 2>&1 |
  sed -u -E 's/^( +Start +[0-9]+: [A-Za-z0-9_]+_window)$/\1 (holds the desktop)/' | tee "$root/ctest.log" ||
  ctest_status=$?

# Files our engine wrote, read back by a Linux DBF reader.
dbf_status=0
if [ -d "$root/x86_64/dbf-check" ]; then
  python3 "$here/platform/table/check_with_python_dbf.py" "$root/x86_64/dbf-check" | tee "$root/dbf-check.log" ||
    dbf_status=$?
  dbf=$(tail -n 1 "$root/dbf-check.log")
else
  dbf="python3-dbf: no tables were written to read back"
  dbf_status=1
fi

summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$root/ctest.log" | tail -n 1 || true)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
if [ -z "$summary" ]; then
  tests="tests: CTest ended with status $ctest_status before its summary"
elif [ "$ctest_status" -eq 0 ]; then
  tests="tests: all $total test programs passed"
else
  names=$(sed -n '/^The following tests FAILED:/,$p' "$root/ctest.log" | sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p' |
          paste -sd, - | sed 's/,/, /g')
  tests="tests: $failed of $total test programs FAILED: $names"
fi

status=0
[ "$layers" = "layer order: kept" ] || status=1
[ "$ctest_status" -eq 0 ] || status=1
[ "$dbf_status" -eq 0 ] || status=1
took=$(( $(date +%s) - start ))
echo
echo "==== verdict of scripts/test.sh ($(( took / 60 )) min $(( took % 60 )) s; CTest's output in $root/ctest.log)"
echo "$layers"
echo "$tests"
echo "$dbf"
if [ $status -eq 0 ]; then echo "PASSED"; else echo "FAILED"; fi
exit $status
