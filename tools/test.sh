#!/usr/bin/env bash
# Builds and runs every test: native unit tests (ASan + UBSan), the win64 and win32 builds, the
# win64 benchmarks (built, not run), the Wine end-to-end tests and a bounded pass of every fuzz
# target. Ends with one summary line, "total: N passed, N failed", and a nonzero exit code when
# anything failed.
#
#   tools/test.sh            everything
#   JOBS=8 tools/test.sh     more build jobs (default 3: the machine is shared)
#   FUZZ_SECONDS=60 ...      time per fuzz target (default 20)
#   SKIP_SETUP=1 ...         skip tools/setup.sh
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
LOG_DIR="build/test-logs"

if [ -z "${SKIP_SETUP:-}" ]; then
  bash tools/setup.sh || { echo "setup failed"; echo "total: 0 passed, 1 failed"; exit 1; }
fi
mkdir -p "$LOG_DIR"

passed=0
failed=0
summary=()
note() { summary+=("$1"); echo "== $1"; }
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

# A step that is one check of its own (a build).
step() {
  local name=$1; shift
  if "$@" >"$LOG_DIR/$name.log" 2>&1; then
    count 1 0; note "$name: ok"
  else
    count 0 1; note "$name: FAILED (log: $LOG_DIR/$name.log)"; tail -n 40 "$LOG_DIR/$name.log"
  fi
}

build_preset() { cmake --preset "$1" && cmake --build --preset "$1" -j "$JOBS"; }

# Native unit tests.
step build-native build_preset native
if [ -f build/native/tests/vk_unit_tests ]; then
  ctest --preset native -j "$JOBS" 2>&1 | tee "$LOG_DIR/unit.log" | grep -E "\*\*\*|tests passed" || true
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$LOG_DIR/unit.log" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    count $((total - bad)) "$bad"; note "unit: $((total - bad)) passed, $bad failed"
  else
    count 0 1; note "unit: no result (log: $LOG_DIR/unit.log)"
  fi
fi

# The tests whose threads meet (render workers, the sound ring, the hand-over to the main thread
# and the input it feeds the frame step, the frame thread's start and quit) under ThreadSanitizer:
# the preset builds that one test binary only; any report fails the step.
tsan_tests() {
  build_preset native-tsan && TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build/native-tsan/tests/vk_thread_tests
}
step tsan tsan_tests

# Windows builds: win64 is what the end-to-end tests run; win32 must compile and link.
step build-win64 build_preset win64
step build-win32 build_preset win32
# The Windows benchmarks must keep building (tools/bench-wine.sh runs them); their libraries are
# cross-built once and cached like the others.
build_win64_bench() { bash tools/build-mingw-deps.sh --bench && build_preset win64-bench; }
step build-win64-bench build_win64_bench
# The optimised build with the benchmarks: they must keep building (they are run by hand).
step build-native-release build_preset native-release

# End to end under Wine.
if [ -f build/win64/velkor.exe ]; then
  python3 tests/e2e/run.py --build build/win64 2>&1 | tee "$LOG_DIR/e2e.log"
  line=$(grep -E "^e2e: [0-9]+ passed, [0-9]+ failed" "$LOG_DIR/e2e.log" | tail -n 1)
  if [ -n "$line" ]; then
    p=$(sed -E 's/^e2e: ([0-9]+) passed.*/\1/' <<<"$line"); f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
    count "$p" "$f"; note "$line"
  else
    count 0 1; note "e2e: no result (log: $LOG_DIR/e2e.log)"
  fi
fi

# A bounded pass of every fuzz target, from its corpus when it has one.
shopt -s nullglob
fuzzers=(tests/fuzz/*.cpp)
if [ ${#fuzzers[@]} -gt 0 ]; then
  step build-fuzz build_preset fuzz
  for src in "${fuzzers[@]}"; do
    name=$(basename "$src" .cpp)
    corpus="build/fuzz-corpus/$name"; mkdir -p "$corpus"
    seeds=(); [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
    step "fuzz-$name" "build/fuzz/tests/fuzz/fuzz_$name" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
      "$corpus" "${seeds[@]}"
  done
fi

echo
for s in "${summary[@]}"; do echo "  $s"; done
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
