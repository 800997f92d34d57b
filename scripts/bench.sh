#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the log benchmark. On demand
# only; CI does not run it. Usage: scripts/bench.sh [folder for the files]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libspdlog-dev
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_BENCH=ON \
  -DTARNEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target log_bench
build/bench/bench/log_bench "$@"
