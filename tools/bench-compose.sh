#!/usr/bin/env bash
# Builds the composition benchmark in the native release preset and runs it pinned to two CPUs
# (VK_BENCH_CPUS, default 2,3: the two-worker rows need both): a 1920x1080 root group of 1, 4
# and 8 layers composed on one and two render workers beside the kernels alone and the memory
# floor, warm and cold (no layer covers the frame, so composition clears it), and over an opaque
# layer that covers it (no clear); a 256x256 layer moving over the scene; an opaque top layer; a
# sprite beside pixman OVER; then the table and the speed goals. Arguments go to the benchmark
# (for example --benchmark_filter='move'); without any, each benchmark runs three times and the
# table takes the medians. BENCH_PRESET=native-bench-o2 builds at the flags the executable ships
# with (RelWithDebInfo, -O2) instead of native-release (-O3). The machine's load is printed first:
# figures from a busy machine are noise. Needs libpixman-1-dev (tools/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${BENCH_PRESET:-native-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j3 --target bench_composition
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
fi
uptime
exec taskset -c "${VK_BENCH_CPUS:-2,3}" "build/$preset/tests/bench_composition" "$@"
