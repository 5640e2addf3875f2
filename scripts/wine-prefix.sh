#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run: null graphics driver, no Mono or
# Gecko prompts, Liberation fonts in place of Arial, Times New Roman and Courier
# New, no crash debugger, the drives X: and Y: mapped to the prefix's folder
# mapped-x, and a persistent wineserver so each test start is cheap.
# Usage: wine-prefix.sh <prefix-dir> [null|x11] [64|32]
# With x11 (the demo) Wine keeps its X11 driver on the caller's DISPLAY and
# draws every window inside one 1024x768 desktop, title bars included, with
# the title bars' symbol font. With 32 the prefix also runs 32-bit programs
# (docs/build.md); without, it is left without its 32-bit half where an
# emulator would set that up (minutes of wineboot for nothing).
set -euo pipefail
prefix=$1
graphics=${2:-null}
bits=${3:-64}
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Where qemu-user runs 32-bit code: a 32-bit process gets the 2 GB a 32-bit
# Windows program has; with the emulator's 4 GB, Wine's reservation of the
# upper half takes about a minute at each start.
export QEMU_RESERVED_VA=0x7fff0000
# A CPU the emulator does not know: every 32-bit start fails at once, so
# wineboot skips the 32-bit half. A kernel that runs 32-bit code itself
# ignores it.
[ "$bits" = 32 ] || export QEMU_CPU=none
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x $server ] || server=/usr/lib/wine/wineserver
$wine wineboot --init >/dev/null 2>&1
if [ "$graphics" = x11 ]; then
  $wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  $wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  # The symbol font of the title bars' buttons (Debian's fonts-wine): without
  # it Wine draws their glyphs as the letters "0", "1" and "r".
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
else
  $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
fi
# No crash debugger: a program that crashes ends at once with the exception's
# code. Wine starts its own debugger when the value is missing or empty, and
# that one holds the crashed process (under the null driver until CTest's
# limit); a debugger that cannot be started is the one way to have none.
# Auto 1: with 0 Wine would first ask in a box whether to debug.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
# Both views of the key: 32-bit programs read the 32-bit one.
for view in 64 32; do
  $wine reg add "$aedebug" /v Debugger /d "no-crash-debugger" /f /reg:$view >/dev/null 2>&1
  $wine reg add "$aedebug" /v Auto /d 1 /f /reg:$view >/dev/null 2>&1
done
for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" "Courier New=Liberation Mono"; do
  $wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1
done
$server -w
# The drive letter goes in before the server and its services start again:
# a letter added later serves files but is missing from the system's drive
# list, which the folder chooser shows. (DefineDosDevice under Wine lists a
# letter whose opens fail: never use it.)
mkdir -p "$prefix/mapped-x"
ln -sfn ../mapped-x "$prefix/dosdevices/x:"
# Y: reaches the same folder as X:, as two workstations may map one share.
ln -sfn ../mapped-x "$prefix/dosdevices/y:"
$server -p
# Start Wine's own service processes now, with their output going nowhere:
# started by the first test instead, they would hold CTest's output pipe open.
$wine cmd /c exit >/dev/null 2>&1 </dev/null
