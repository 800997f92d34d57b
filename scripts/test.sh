#!/usr/bin/env bash
# Checks the formatting, then builds and runs the whole test suite: a normal build, then one under
# AddressSanitizer+UndefinedBehaviorSanitizer, then the concurrency tests
# under ThreadSanitizer, then a short fuzzing run of the request readers,
# then the 32-bit and the 64-bit Windows builds under Wine. Fails on the
# first failing test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --windows i686-w64-mingw32 clang libclang-rt-14-dev clang-format

echo "== formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)
passed=0
run_suite() {  # run_suite BUILD_DIR SANITIZE [ctest args...]
  local dir=$1 sanitize=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEX_SANITIZE="$sanitize" \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@") | tee "$dir/ctest.out"
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.out")
  passed=$((passed + ${count:-0}))
}

echo "== normal build"
run_suite build/test ""
echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan "address,undefined"
echo "== ThreadSanitizer (concurrency tests)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run_suite build/tsan "thread" -R Concurrency

if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null; then
  echo "== fuzzing the request readers"
  scripts/fuzz.sh 30
fi
# The Windows builds, 32-bit then 64-bit, each in its own build folder with
# its own Wine prefix. The tests run through the build's emulator (Wine, in
# the build folder's prefix); the Wine server starts first, away from
# ctest's pipes.
. scripts/wine-prefix.sh
trap wine_stop EXIT
for target in "32 i686-w64-mingw32 win32" "64 x86_64-w64-mingw32 win64"; do
  read -r bits triplet arch <<<"$target"
  echo "== Windows, $bits-bit, under Wine"
  start=$SECONDS
  scripts/deps.sh --windows "$triplet"
  wine_start "$PWD/build/wine$bits" "$arch"
  toolchain=cmake/toolchain-$triplet.cmake run_suite "build/wine$bits" ""
  wine_stop
  echo "Windows $bits-bit stage: $((SECONDS - start)) s"
done

echo "tests: $passed passed, 0 failed"
