#!/usr/bin/env bash
# Builds the driver and its gateway simulator, lays out a demo folder with
# the simulator as the terminal's gateway, and runs tarnexdrv there.
# Usage: scripts/run.sh [PORT [MUTEX]]   (port 1220 by default)
# The driver's log files are written beside it, in build/run/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/run --target tarnexdrv zorbixsim tarnexhost

demo=build/run/demo
mkdir -p "$demo/gateway"
cp build/run/shell/tarnexdrv "$demo/"
cp build/run/sim/gateway/zorbixssl.dll "$demo/gateway/"
# The simulator approves everything by default; the journal shows each
# request the driver sent. Edit the file to play other answers (sim/README.md).
[ -f "$demo/gateway/zorbix.cfg" ] || printf 'journal = journal.txt\n' >"$demo/gateway/zorbix.cfg"

# examples/authinit.xml names the folder "gateway/", relative to this one.
cd "$demo"
exec ./tarnexdrv "${1:-1220}" "${2:-}"
