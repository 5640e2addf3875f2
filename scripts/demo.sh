#!/usr/bin/env bash
# The main job: installs what is missing, builds both programs (the 32-bit
# release build in build/i686/, and the 64-bit programs with the generator,
# the harness, the stand-in QOR and the demo's own program in
# build/demo-x86_64/, without the tests), then on Xvfb with Wine's X11 driver:
# generates two installations of QOR 25.01.020 (database 024.01.050, three
# firms) and a kit 25.01.048 / 025.01.048 / 2025, walks qorsetup's upgrade
# road on the first and velmarch's road on the second as a user would, with
# screenshots, and prints what changed, read with independent tools.
# Everything lands in build/demo/ (the first run's files go on the next).
# Usage: scripts/demo.sh [build-root]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/build}
out=$root/demo
start=$(date +%s)
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
bash "$here/scripts/install-deps.sh"

not_built() {
  echo
  echo "==== verdict of scripts/demo.sh"
  echo "the $1 build FAILED (the lines above): no road was walked"
  echo "a road did not go as a user expects: status 1"
  exit 1
}
{ cmake -S "$here" -B "$root/i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
        -DBUILD_TESTING=OFF >/dev/null && cmake --build "$root/i686" -j "$jobs"; } || not_built i686
{ cmake -S "$here" -B "$root/demo-x86_64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
        -DBUILD_TESTING=OFF >/dev/null && cmake --build "$root/demo-x86_64" -j "$jobs" --target qordemo qorsample; } ||
  not_built x86_64
ls -l "$root/i686/qorsetup.exe" "$root/i686/velmarch.exe"

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x $server ] || server=/usr/lib/wine/wineserver
# A second run starts clean: the last run's Wine server and files go.
if [ -d "$out/prefix" ]; then WINEPREFIX=$out/prefix $server -k 2>/dev/null || true; fi
rm -rf "$out"
mkdir -p "$out/files"

display=
for n in $(seq 90 150); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
stop() {
  WINEPREFIX=$out/prefix $server -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

bash "$here/scripts/wine-prefix.sh" "$out/prefix" x11
# C:\demo\ is the demo's files folder; X:\ the prefix's mapped drive.
ln -s "$out/files" "$out/prefix/drive_c/demo"
ln -s prefix/mapped-x "$out/X"
demo() { WINEPREFIX=$out/prefix WINEDEBUG=-all $wine "$root/demo-x86_64/qordemo.exe" "$1" 'C:\demo\'; }
report() { python3 "$here/scripts/demo_report.py" "$out" "$1" >"$out/$1-$2.txt" 2>&1 || true; }

echo "== generating the sample installations"
if ! demo generate; then
  echo
  echo "==== verdict of scripts/demo.sh"
  echo "upgrade road: not walked: the sample installations could not be generated (the lines above)"
  echo "velmarch road: not walked: the sample installations could not be generated"
  echo "a road did not go as a user expects: status 1"
  exit 1
fi
declare -A walked
for road in upgrade velmarch; do
  report "$road" before
  echo
  echo "######## $road road: before"
  cat "$out/$road-before.txt"
  echo
  echo "######## $road road: the user's walk"
  walked[$road]=0
  demo "$road" | tee "$out/$road-road.txt" || walked[$road]=$?
  report "$road" after
  echo
  echo "######## $road road: after"
  cat "$out/$road-after.txt"
  echo
  echo "######## $road road: what changed (diff of before and after)"
  diff -u "$out/$road-before.txt" "$out/$road-after.txt" | tail -n +3 >"$out/$road-changes.diff" || true
  cat "$out/$road-changes.diff"
done

echo
echo "The demo's files are in $out:"
echo "  files/upgrade/, files/velmarch/  kits, program folders, desktops and Start menus (C:\\demo\\ in the prefix)"
echo "  X/upgrade/Dane QOR/, X/velmarch/Dane QOR/  the databases (X:\\ in the prefix)"
echo "  files/shots/<road>/*.png  screenshots of what the user saw"
echo "  <road>-before.txt, <road>-after.txt, <road>-changes.diff, <road>-road.txt  the reports above"

# The verdict last: one line per road, then the status.
status=0
echo
echo "==== verdict of scripts/demo.sh ($(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s)"
for road in upgrade velmarch; do
  python3 "$here/scripts/demo_report.py" "$out" "$road" verdict "${walked[$road]}" || status=1
done
if [ $status -eq 0 ]; then echo "both roads went as a user expects: status 0"; else echo "a road did not go as a user expects: status 1"; fi
exit $status
