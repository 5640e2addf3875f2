#!/usr/bin/env bash
# Runs one 32-bit Google Test program of the i686 build through cmake/wine-run.sh
# and judges it by its own summary, not by the status: through the emulator a
# process that the emulator ended can come back with status 0.
# Usage: wine-run32.sh <program.exe> [<test options>...]
# The emulator's own ending (its "uncaught target signal", or no end within
# QOR_RUN32_LIMIT seconds, 500 by default) is run once more, said in the output;
# a test that fails, fails at once.
here=$(cd "$(dirname "$0")" && pwd)
limit=${QOR_RUN32_LIMIT:-500}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# attempt: 0 passed, 1 failed, 2 ended by the emulator or its limit.
attempt() {
  local rc=0
  timeout -k 10 "$limit" "$here/wine-run.sh" "$@" >"$out" 2>&1 || rc=$?
  cat "$out"
  if grep -qE 'uncaught target signal|stack smashing detected' "$out" || [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "wine-run32.sh: the run ended without its summary (status $rc, the emulator's message or the limit of $limit s)"
    return 2
  fi
  grep -q '^\[  FAILED  \]' "$out" && return 1
  grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$out" || { echo "wine-run32.sh: no summary of passed tests (status $rc)"; return 1; }
  [ "$rc" -eq 0 ] || { echo "wine-run32.sh: every test passed, but the program ended with status $rc"; return 1; }
  return 0
}

attempt "$@"
result=$?
if [ $result -eq 2 ]; then
  echo "wine-run32.sh: running it once more"
  attempt "$@"
  result=$?
fi
exit $result
