#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the log benchmark, then the
# HTTP benchmark. On demand only; CI does not run them.
# Usage: scripts/bench.sh [folder for the log benchmark's files]
# HTTP_BENCH_ROUNDS and HTTP_BENCH_SECONDS (5 rounds of 2 s by default) set
# the HTTP benchmark's length; SERVER_CPUS and CLIENT_CPUS (0-3 and 4-7) the
# cores of the servers and of the load client; DRIVER_PORT, BARE_PORT and
# SHELL_PORT (18220 to 18222) their ports; HTTP_BENCH_ONLY=1 skips the log
# benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libspdlog-dev
# g++ 12 at -O3 reports -Wrestrict in inlined std::string code that cannot
# overlap (GCC bug 105329); it stays a warning here.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_BENCH=ON \
  -DTARNEX_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
cmake --build build/bench --target log_bench http_bench tarnexdrv zorbixsim
[ "${HTTP_BENCH_ONLY:-0}" = 1 ] || build/bench/bench/log_bench "$@"

# The HTTP benchmark: tarnexdrv with the simulator (no delay, no journal)
# beside the bare server and the driver's server alone, all on the server
# cores, the client on others.
server_cpus=${SERVER_CPUS:-0-3}
client_cpus=${CLIENT_CPUS:-4-7}
driver_port=${DRIVER_PORT:-18220}
bare_port=${BARE_PORT:-18221}
shell_port=${SHELL_PORT:-18222}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/gateway"
cp build/bench/shell/tarnexdrv "$work/"
cp build/bench/sim/gateway/zorbixssl.dll "$work/gateway/"
: >"$work/gateway/zorbix.cfg"
taskset -c "$server_cpus" "$work/tarnexdrv" "$driver_port" &
pids+=($!)
taskset -c "$server_cpus" build/bench/bench/http_bench serve bare "$bare_port" &
pids+=($!)
taskset -c "$server_cpus" build/bench/bench/http_bench serve shell "$shell_port" &
pids+=($!)
taskset -c "$client_cpus" build/bench/bench/http_bench run "$driver_port" "$bare_port" \
  "$shell_port" "$work/gateway/" "${HTTP_BENCH_ROUNDS:-5}" "${HTTP_BENCH_SECONDS:-2}"
