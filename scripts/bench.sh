#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the log benchmark. On demand
# only; CI does not run it. Usage: scripts/bench.sh [folder for the files]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libspdlog-dev
# g++ 12 at -O3 reports -Wrestrict in inlined std::string code that cannot
# overlap (GCC bug 105329); it stays a warning here.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_BENCH=ON \
  -DTARNEX_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build build/bench --target log_bench
build/bench/bench/log_bench "$@"
