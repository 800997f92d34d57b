#!/usr/bin/env bash
# The Windows tests' emulator: runs PROGRAM [ARGUMENTS...] under Wine, in
# the prefix that WINEPREFIX names. Now and then, on a busy machine, Wine
# does not start a program at all: its loader cannot map the image, hands
# the file to start.exe, and that prints "ShellExecuteEx failed: Internal
# error" (seen once in 14 runs of the 64-bit suite, in a program that
# other runs start hundreds of times). The test never ran, so it is started
# once more; a program that did start is never run again, whatever it does.
set -u
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2; do
  # Standard error through tee, standard output as it is.
  { wine "$@" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && grep -q '^ShellExecuteEx failed' "$errors"; then
    echo "wine-run.sh: Wine did not start $1; once more" >&2
    continue
  fi
  exit "$status"
done
