#!/usr/bin/env bash
# Builds the request fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs it for SECONDS seconds.
# Exits non-zero when it finds a crash, a hang, a leak or a sanitizer report;
# the input that caused it is left in build/fuzz/artifacts.
# Usage: scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}

dir=build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNEX_SANITIZE=address,undefined -DTARNEX_BUILD_FUZZ=ON -DTARNEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target request_fuzzer

# The seeds stay untouched; the fuzzer grows its own copy of them.
mkdir -p "$dir/corpus" "$dir/artifacts"
for seed in tests/fuzz/corpus/*; do
  [ -e "$dir/corpus/$(basename "$seed")" ] || cp "$seed" "$dir/corpus/"
done

# The run's progress goes to a log; a failure shows it whole, with the report.
log=$dir/fuzz.log
if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$dir/tests/fuzz/request_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -dict=tests/fuzz/request.dict -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
  "$dir/corpus" >"$log" 2>&1; then
  grep -E '^(Done|stat::)' "$log"
else
  status=$?
  cat "$log"
  echo "request fuzzer failed (exit $status); inputs in $dir/artifacts" >&2
  exit "$status"
fi
