#!/usr/bin/env bash
# Runs one Windows test program under wine64 in the prefix that scripts/wine-prefix.sh made.
# wine64 is called directly: the wrapper would pick a 32-bit loader this kernel cannot run.
export WINEPREFIX="${QOR_WINEPREFIX:-${WINEPREFIX:-$HOME/.qor-wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec /usr/lib/wine/wine64 "$@"
