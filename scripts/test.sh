#!/usr/bin/env bash
# Builds everything (the 32-bit release build with its tests and the 64-bit
# test build, a warning failing either) and runs every test under Wine: the
# 64-bit build's, and beside them the 32-bit build's library tests and one
# road of each shipped 32-bit program, in a prefix of their own. The last
# lines are the verdict: the layer check, the tests, the tables read back by
# a Linux DBF reader. Usage: scripts/test.sh [build-root]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/build}
start=$(date +%s)
bash "$here/scripts/install-deps.sh" 32
jobs=$(nproc)

# build <arch> [<cmake options...>] [-- <build options...>]: a warning is an error here.
build() {
  local arch=$1 configure=() targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  cmake -S "$here" -B "$root/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" \
        -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${configure[@]}" >/dev/null &&
    cmake --build "$root/$arch" -j "$jobs" "${targets[@]}" && return 0
  echo
  echo "==== verdict of scripts/test.sh"
  echo "the $arch build FAILED (the lines above; a warning counts as an error): no test was run"
  echo "FAILED"
  exit 1
}
# The shipped programs are the 32-bit build's own; of its tests the library
# test programs are built (its window tests and benches run in the 64-bit build).
build i686 -- --target qorsetup velmarch library_tests
build x86_64 -DQOR_I686_BUILD="$root/i686" -DQOR_WINEPREFIX32="$root/wineprefix32"

# The 64-bit tests' prefix, and the 32-bit half's own.
export QOR_WINEPREFIX=$root/wineprefix
stop_servers() {
  for p in "$QOR_WINEPREFIX" "$root/wineprefix32"; do
    [ -d "$p" ] && WINEPREFIX=$p /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  done
}
stop_servers
trap stop_servers EXIT
bash "$here/scripts/wine-prefix.sh" "$QOR_WINEPREFIX" null 64
bash "$here/scripts/wine-prefix.sh" "$root/wineprefix32" null 32

# No include may point up the layer order.
layers="layer order: kept"
python3 "$here/scripts/check-layers.py" "$here" || layers="layer order: BROKEN (the lines above)"

# The tables the tests write for the Linux reader: this run's only.
rm -rf "$root/x86_64/dbf-check"
echo "The window tests (<module>_window.<file>) share Wine's desktop and run one at a time:"
echo "CTest's \"Start\" line of each says \"(holds the desktop)\" as it takes it; the 32-bit"
echo "build's tests (i686.*) and the shipped programs' roads (shipped.*) run in a prefix of their own."
ctest_status=0
(cd "$root/x86_64" && ctest --output-on-failure -j "$jobs") 2>&1 |
  sed -u -E -e 's/^( +Start +[0-9]+: [A-Za-z0-9_]+_window\.[A-Za-z0-9_]+)$/\1 (holds the desktop)/' \
            -e 's/^( +Start +[0-9]+: shipped\.[a-z0-9]+)$/\1 (holds the 32-bit prefix'"'"'s desktop)/' |
  tee "$root/ctest.log" || ctest_status=$?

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
  tests="tests: all $total CTest entries passed ($(grep -cE '^ +Start +[0-9]+: (i686|shipped)\.' "$root/ctest.log") of them 32-bit)"
else
  names=$(sed -n '/^The following tests FAILED:/,$p' "$root/ctest.log" | sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p' |
          paste -sd, - | sed 's/,/, /g')
  tests="tests: $failed of $total CTest entries FAILED: $names"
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
