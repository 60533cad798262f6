#!/usr/bin/env bash
# Builds the resampling benchmark and runs it on one processor: ResampleLayer from 1920x1080 to
# 1280x720 and back by every method beside pixman's nearest and bilinear scaling, then a summary
# against the speed goals. Arguments go to the benchmark (for example --benchmark_filter=cubic);
# without any, each benchmark runs three times and the summary takes the medians. VK_BENCH_CPU
# (a taskset -c list, default 2) chooses the processor; VK_PIXEL_PATH=sse2 (or c) measures a
# slower path of ours; BENCH_PRESET=native-bench-o2 builds at the shipped flags (RelWithDebInfo,
# -O2) instead of native-release (-O3). Needs libpixman-1-dev (tools/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${BENCH_PRESET:-native-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j3 --target bench_resample
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
fi
exec taskset -c "${VK_BENCH_CPU:-2}" "build/$preset/tests/bench_resample" "$@"
