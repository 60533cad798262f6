#!/usr/bin/env bash
# Builds the script machine's benchmark at the shipped flags (preset native-bench-o2: RelWithDebInfo,
# -O2) and runs it pinned to one CPU (VK_BENCH_CPU, default 2): a game compiled by vkc and booted
# from its folder beside Lua 5.4 chunks doing the same (calls, a call with arguments and its
# result, counted loops), the machine's own rows, then each script row's ratio to Lua and its goal.
# Arguments go to the benchmark; without any, the rows run interleaved in random order, nine times
# each, and the table takes the medians. The machine's load is printed first: figures from a busy
# machine are noise.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native-bench-o2 >/dev/null
cmake --build --preset native-bench-o2 -j3 --target bench_vm
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.05
fi
uptime
exec taskset -c "${VK_BENCH_CPU:-2}" build/native-bench-o2/tests/bench_vm "$@"
