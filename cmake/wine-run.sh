#!/usr/bin/env bash
# Runs one Windows test program under wine64 in the prefix that scripts/wine-prefix.sh made.
# wine64 is called directly; it starts a 32-bit program through Wine's 32-bit loader.
export WINEPREFIX="${QOR_WINEPREFIX:-${WINEPREFIX:-$HOME/.qor-wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A 32-bit program under qemu-user gets the 2 GB of a 32-bit Windows program
# (scripts/wine-prefix.sh says why).
export QEMU_RESERVED_VA=0x7fff0000
# The error output goes through a file: the desktop's process, which the first
# program to open a window starts, keeps the error output it was given for as
# long as any window is open, and CTest would wait on that pipe until its timeout.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
/usr/lib/wine/wine64 "$@" 2>"$err"
rc=$?
cat "$err" >&2
# A program that ends badly without a word still says how it ended.
[ $rc -eq 0 ] || [ -s "$err" ] || echo "wine-run.sh: $1 ended with status $rc" >&2
exit $rc
