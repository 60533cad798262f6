#!/usr/bin/env bash
# Builds the blend benchmark and runs it: every blend kernel and form on 1920x1080 frames, a
# character-shaped layer (mostly clear, opaque runs, soft edges), pixman's operators on the same
# buffers, and a read-two-write-one loop (the memory floor), then a summary against the speed
# goals. Arguments go to the benchmark (for example --benchmark_filter='Screen|floor'); without
# any, each benchmark runs three times and the summary takes the medians. VK_PIXEL_PATH=sse2 (or
# c, plain) measures a slower path of ours. BENCH_PRESET=native-bench-o2 builds at the flags the
# executable ships with (RelWithDebInfo, -O2) instead of native-release (-O3). Needs
# libpixman-1-dev (tools/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${BENCH_PRESET:-native-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j3 --target bench_blend
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
fi
exec "build/$preset/tests/bench_blend" "$@"
