#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the log benchmark, then the
# HTTP benchmark. On demand only; CI does not run them.
# Usage: scripts/bench.sh [folder for the log benchmark's files]
# HTTP_BENCH_ROUNDS and HTTP_BENCH_SECONDS (5 rounds of 2 s by default) set
# the HTTP benchmark's length (each round measures every server twice: once
# for speed, once under perf stat for its system calls, context switches and
# thread creations, since counting slows the system calls down); SERVER_CPUS and CLIENT_CPUS (0-3 and 4-7) the
# cores of the servers and of the load client; DRIVER_PORT, BARE_PORT and
# SHELL_PORT (18220 to 18222) their ports; HTTP_BENCH_ONLY=1 skips the log
# benchmark, LOG_BENCH_ONLY=1 the HTTP benchmark; LOG_BENCH_THREADS and
# LOG_BENCH_RUNS (bench/log_bench.cpp) shorten the log benchmark.
# BENCH_BUILD names a Release build folder made beforehand (of another
# checkout, say, to compare with), used as it is instead of build/bench.
# CPU per request is the server process's user and system time over the
# speed measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libspdlog-dev
command -v perf >/dev/null || scripts/deps.sh linux-perf
# g++ 12 at -O3 reports -Wrestrict in inlined std::string code that cannot
# overlap (GCC bug 105329); it stays a warning here.
build=${BENCH_BUILD:-build/bench}
if [ -z "${BENCH_BUILD:-}" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEX_BUILD_BENCH=ON \
    -DTARNEX_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
  cmake --build build/bench --target log_bench http_bench tarnexdrv zorbixsim
fi
[ "${HTTP_BENCH_ONLY:-0}" = 1 ] || "$build/bench/log_bench" "$@"
[ "${LOG_BENCH_ONLY:-0}" = 1 ] && exit 0

# The HTTP benchmark: tarnexdrv with the simulator (no delay, no journal)
# beside the bare server and the driver's server alone, all on the server
# cores, the client on others.
server_cpus=${SERVER_CPUS:-0-3}
client_cpus=${CLIENT_CPUS:-4-7}
driver_port=${DRIVER_PORT:-18220}
bare_port=${BARE_PORT:-18221}
shell_port=${SHELL_PORT:-18222}
rounds=${HTTP_BENCH_ROUNDS:-5}
seconds=${HTTP_BENCH_SECONDS:-2}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/gateway"
cp "$build/shell/tarnexdrv" "$work/"
cp "$build/sim/gateway/zorbixssl.dll" "$work/gateway/"
: >"$work/gateway/zorbix.cfg"
bench=$build/bench/http_bench
declare -A port pid
taskset -c "$server_cpus" "$work/tarnexdrv" "$driver_port" &
pids+=($!) pid[driver]=$! port[driver]=$driver_port
taskset -c "$server_cpus" $bench serve bare "$bare_port" &
pids+=($!) pid[bare]=$! port[bare]=$bare_port
taskset -c "$server_cpus" $bench serve shell "$shell_port" &
pids+=($!) pid[shell]=$! port[shell]=$shell_port
taskset -c "$client_cpus" $bench init "$driver_port" "$work/gateway/"

# One line per measurement into $work/results:
# round server clients req/s p50 p99 syscalls/req switches/req threads/req cpu_us/req
servers=(driver bare shell)
measure() { taskset -c "$client_cpus" $bench measure "$1" "${port[$1]}" "$2" "$seconds"; }
# User and system time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)
echo "round  server  clients    req/s  p50 us  p99 us  syscalls  switches  threads  cpu us  (per request)"
for ((r = 1; r <= rounds; r++)); do
  for clients in 1 8; do
    for ((t = 0; t < ${#servers[@]}; t++)); do
      # Who goes first changes with each round.
      s=${servers[$(((t + r) % ${#servers[@]}))]}
      cpu_before=$(cpu_ticks "${pid[$s]}")
      read -r measured rps p50 p99 failures < <(measure "$s" "$clients")
      cpu=$(awk -v t="$(($(cpu_ticks "${pid[$s]}") - cpu_before))" -v n="$measured" -v hz="$tick" \
        'BEGIN { printf "%.0f", t * 1e6 / hz / n }')
      perf stat -x, -e raw_syscalls:sys_enter,context-switches,task:task_newtask \
        -p "${pid[$s]}" -o "$work/perf" &
      perf_pid=$!
      sleep 0.3
      read -r requests _ < <(measure "$s" "$clients")
      kill -INT $perf_pid
      wait $perf_pid || true
      counts=$(awk -F, -v n="$requests" '
        $3 == "raw_syscalls:sys_enter" { s = $1 } $3 == "context-switches" { c = $1 }
        $3 == "task:task_newtask" { t = $1 }
        END { printf "%.1f %.2f %.3f", s / n, c / n, t / n }' "$work/perf")
      line="$r $s $clients $rps $p50 $p99 $counts $cpu"
      echo "$line" >>"$work/results"
      read -r a b c d e f g h i j <<<"$line"
      printf "%5d  %-6s  %7d  %7d  %6d  %6d  %8s  %8s  %7s  %6s%s\n" "$a" "$b" "$c" "$d" "$e" \
        "$f" "$g" "$h" "$i" "$j" "$([ "$failures" = 0 ] || echo "  FAILURES")"
    done
  done
done
taskset -c "$client_cpus" $bench done "$driver_port" || true

# Medians over the rounds with their range; the ratio to the bare server is
# taken round by round.
echo
echo "medians of $rounds rounds of $seconds s [range]"
sort -k3,3n -k1,1n "$work/results" | awk '
  function median(v, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function show(key, fmt,   n, i, v) {
    n = count[key]
    for (i = 1; i <= n; i++) v[i] = val[key, i]
    m = median(v, n)
    return sprintf(fmt " [" fmt "-" fmt "]", m, v[1], v[n])
  }
  $2 == "bare" { bare[$1, $3] = $4 }
  { for (f = 4; f <= 10; f++) { key = $3 SUBSEP $2 "," f; val[key, ++count[key]] = $f } }
  { line[NR] = $0 }
  END {
    for (i = 1; i <= NR; i++) {
      split(line[i], x, " ")
      key = x[3] SUBSEP x[2] ",ratio"; val[key, ++count[key]] = x[4] / bare[x[1], x[3]]
    }
    printf "%-7s  %-6s  %-22s  %-18s  %-16s  %-18s  %-18s  %-18s  %s\n", "clients", "server",
      "req/s", "/bare", "p50 us", "syscalls/req", "switches/req", "threads/req", "cpu us/req"
    for (c = 1; c <= 8; c += 7) for (s = 1; s <= 3; s++) {
      name = s == 1 ? "driver" : s == 2 ? "bare" : "shell"
      p = c SUBSEP name
      printf "%-7d  %-6s  %-22s  %-18s  %-16s  %-18s  %-18s  %-18s  %s\n", c, name,
        show(p ",4", "%.0f"), show(p ",ratio", "%.2f"), show(p ",5", "%.0f"),
        show(p ",7", "%.1f"), show(p ",8", "%.2f"), show(p ",9", "%.2f"), show(p ",10", "%.0f")
    }
  }'
