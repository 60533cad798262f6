#!/usr/bin/env bash
# Builds and runs every test: native unit tests (ASan + UBSan), the win64 and win32 builds, the
# benchmarks (built, not run), the Wine end-to-end tests and a bounded pass of every fuzz target.
# Ends with each stage's wall time and one summary line, "total: N passed, N failed", and a
# nonzero exit code when anything failed.
#
#   tools/test.sh            everything
#   JOBS=8 tools/test.sh     build jobs, end-to-end shards and parallel fuzzers (default 3)
#   FUZZ_BUDGET=300 ...      wall seconds for the whole fuzz stage (default 180), spread over the
#                            targets, JOBS of them at a time, at least FUZZ_MIN_SECONDS (10) each
#   SKIP_SETUP=1 ...         skip tools/setup.sh
#
# Every build goes through ccache, kept beside the cross-built libraries (~/.cache/velkor-deps),
# so a run in a fresh clone compiles only what changed since any earlier run on the machine.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
FUZZ_BUDGET="${FUZZ_BUDGET:-180}"
FUZZ_MIN_SECONDS="${FUZZ_MIN_SECONDS:-10}"
LOG_DIR="build/test-logs"
DEPS_ROOT="${VK_DEPS_ROOT:-$HOME/.cache/velkor-deps}"

passed=0
failed=0
summary=()
times=()
run_start=$(date +%s)
note() { summary+=("$1"); echo "== $1"; }
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

# Wall time of a stage: `timed name command...` runs it and keeps "name: N s" for the end.
timed() {
  local name=$1 t0 rc; shift
  t0=$(date +%s)
  "$@"; rc=$?
  times+=("$(printf '%-22s %5d s' "$name" $(($(date +%s) - t0)))")
  return $rc
}

if [ -z "${SKIP_SETUP:-}" ]; then
  timed setup bash tools/setup.sh || { echo "setup failed"; echo "total: 0 passed, 1 failed"; exit 1; }
fi
mkdir -p "$LOG_DIR"

if command -v ccache >/dev/null 2>&1; then
  # Paths below the checkout are hashed relative to it, so any clone shares the cache.
  export CCACHE_DIR="${CCACHE_DIR:-$DEPS_ROOT/ccache}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  ccache --zero-stats >/dev/null 2>&1 || true
fi

# What a failed test run's log says went wrong: each gtest failure with its assertion's lines up
# to the test's FAILED line, and the hang guard's line and each sanitizer report's header and
# summary, after the test that was running. A run of many tests ends with lines that rarely say
# which one failed, nor why.
failure_excerpt() {
  awk '
    /^\[ RUN +\]/ { running = $0; block = 0; next }
    /: Failure$/ { print; block = 1; n = 0; next }
    /^hang: |WARNING: ThreadSanitizer|FATAL: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:|^SUMMARY: [A-Za-z]+Sanitizer/ {
      if (running != "") print running
      running = ""; print; block = 0; next
    }
    block && /^\[ +(FAILED|OK) +\]/ { print; block = 0; next }
    block && ++n <= 30 { print }
  ' "$1" | head -n 300
}

# The log's failure excerpt when it has one (a test run), else its last lines (a build).
show_failure() {
  local excerpt
  excerpt=$(failure_excerpt "$1")
  if [ -n "$excerpt" ]; then echo "$excerpt"; else tail -n 40 "$1"; fi
}

# A stage that is one check of its own (a build).
step() {
  local name=$1; shift
  if timed "$name" "$@" >"$LOG_DIR/$name.log" 2>&1; then
    count 1 0; note "$name: ok"
  else
    count 0 1; note "$name: FAILED (log: $LOG_DIR/$name.log)"; show_failure "$LOG_DIR/$name.log"
  fi
}

# The presets' build targets are what CI needs of each (see CMakePresets.json).
build_preset() { cmake --preset "$1" && cmake --build --preset "$1" -j "$JOBS"; }

# Native unit tests.
step build-native build_preset native
unit_tests() {
  ctest --preset native -j "$JOBS" 2>&1 | tee "$LOG_DIR/unit.log" | grep -E "\*\*\*|tests passed" || true
  local line total bad
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$LOG_DIR/unit.log" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    count $((total - bad)) "$bad"; note "unit: $((total - bad)) passed, $bad failed"
    [ "$bad" -gt 0 ] && show_failure "$LOG_DIR/unit.log"
  else
    count 0 1; note "unit: no result (log: $LOG_DIR/unit.log)"; show_failure "$LOG_DIR/unit.log"
  fi
  return 0
}
[ -f build/native/tests/vk_unit_tests ] && timed unit unit_tests

# The tests whose threads meet (render workers, the sound ring, the hand-over to the main thread
# and the input it feeds the frame step, the frame thread's start and quit) under ThreadSanitizer:
# the preset builds that one test binary only; any report fails the step.
# This ThreadSanitizer (GCC 12's) knows address layouts of at most 30 random bits: on kernels
# that randomise mmap with more (vm.mmap_rnd_bits=32) it stops at once with "unexpected memory
# mapping". So the binary runs without address randomisation wherever the system lets a process
# ask for that (a container's seccomp rules may not), else as it is.
tsan_tests() {
  build_preset native-tsan || return
  local norandom=()
  if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
    norandom=(setarch "$(uname -m)" -R)
  else
    echo "tsan: setarch -R refused here; running with address randomisation"
  fi
  TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "${norandom[@]}" build/native-tsan/tests/vk_thread_tests
}
step tsan tsan_tests

# Windows builds: win64 is what the end-to-end tests run; win32 must compile and link.
step build-win64 build_preset win64
step build-win32 build_preset win32
# The Windows benchmarks must keep building (tools/bench-wine.sh runs them); their libraries are
# cross-built once and cached like the others.
build_win64_bench() { bash tools/build-mingw-deps.sh --bench && build_preset win64-bench; }
step build-win64-bench build_win64_bench
# The optimised native benchmarks: they must keep building (they are run by hand).
step build-native-release build_preset native-release

# End to end under Wine, in as many shards as build jobs.
e2e_tests() {
  python3 tests/e2e/run.py --build build/win64 --shards "$JOBS" 2>&1 | tee "$LOG_DIR/e2e.log"
  local line p f
  line=$(grep -E "^e2e: [0-9]+ passed, [0-9]+ failed" "$LOG_DIR/e2e.log" | tail -n 1)
  if [ -n "$line" ]; then
    p=$(sed -E 's/^e2e: ([0-9]+) passed.*/\1/' <<<"$line"); f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
    count "$p" "$f"; note "$line"
  else
    count 0 1; note "e2e: no result (log: $LOG_DIR/e2e.log)"
  fi
}
[ -f build/win64/velkor.exe ] && timed e2e e2e_tests

# A bounded pass of every fuzz target, from its corpus when it has one, JOBS at a time within
# one budget of wall time.
fuzz_one() {
  local name=$1 seconds=$2 corpus="build/fuzz-corpus/$1" seeds=()
  mkdir -p "$corpus"
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  "build/fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" \
    >"$LOG_DIR/fuzz-$name.log" 2>&1
}
fuzz_all() {
  local names=() name seconds pids=() i rc
  for src in tests/fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
  # Rounds of JOBS targets share the budget.
  seconds=$(( FUZZ_BUDGET * JOBS / ${#names[@]} ))
  [ "$seconds" -lt "$FUZZ_MIN_SECONDS" ] && seconds=$FUZZ_MIN_SECONDS
  for ((i = 0; i < ${#names[@]}; i += JOBS)); do
    pids=()
    for name in "${names[@]:i:JOBS}"; do fuzz_one "$name" "$seconds" & pids+=("$!:$name"); done
    for entry in "${pids[@]}"; do
      name=${entry#*:}
      if wait "${entry%%:*}"; then
        count 1 0; note "fuzz-$name: ok (${seconds} s)"
      else
        rc=$?
        count 0 1; note "fuzz-$name: FAILED, exit $rc (log: $LOG_DIR/fuzz-$name.log)"
        tail -n 40 "$LOG_DIR/fuzz-$name.log"
      fi
    done
  done
}
shopt -s nullglob
fuzzers=(tests/fuzz/*.cpp)
if [ ${#fuzzers[@]} -gt 0 ]; then
  step build-fuzz build_preset fuzz
  timed fuzz fuzz_all
fi

echo
for s in "${summary[@]}"; do echo "  $s"; done
echo "wall time per stage:"
for t in "${times[@]}"; do echo "  $t"; done
printf '  %-22s %5d s\n' "all" $(($(date +%s) - run_start))
if command -v ccache >/dev/null 2>&1; then
  echo "ccache: $(ccache --print-stats 2>/dev/null | awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m=$2} END{printf "%d hits, %d misses", h, m}')"
fi
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
