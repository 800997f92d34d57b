#!/usr/bin/env bash
# Cross-builds the Windows programs (32-bit, Release) and leaves in OUT_DIR
# what an integrator copies to a Windows machine to try the driver on the
# simulator: tarnexdrv.exe, tarnexhost.exe, gateway/zorbixssl.dll and
# gateway/zorbix.cfg.
# Usage: scripts/build-windows.sh [OUT_DIR]   (build/windows/ by default)
# TARNEX_WINDOWS_TRIPLET=x86_64-w64-mingw32 builds the 64-bit programs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/windows}
triplet=${TARNEX_WINDOWS_TRIPLET:-i686-w64-mingw32}
scripts/deps.sh --windows "$triplet"

dir=build/windows-release-$triplet
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$triplet.cmake" >/dev/null
cmake --build "$dir" -j 6 --target tarnexdrv tarnexhost zorbixsim

mkdir -p "$out/gateway"
cp "$dir/shell/tarnexdrv.exe" "$dir/sim/tarnexhost.exe" "$out/"
cp "$dir/sim/gateway/zorbixssl.dll" "$out/gateway/"
# The simulator approves everything by default; the journal shows each
# request the driver sent (sim/README.md tells the other keys).
[ -f "$out/gateway/zorbix.cfg" ] || printf 'journal = journal.txt\r\n' >"$out/gateway/zorbix.cfg"
echo "Windows programs in $out/: tarnexdrv.exe tarnexhost.exe gateway/zorbixssl.dll gateway/zorbix.cfg"
