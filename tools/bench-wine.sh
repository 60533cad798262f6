#!/usr/bin/env bash
# Measures the shipped Windows code: cross-builds Google Benchmark and pixman once (cached beside
# the other MinGW libraries), builds the win64-bench preset (RelWithDebInfo, -O2: the executable's
# flags), runs each named benchmark under Wine in a private prefix, then the same benchmark built
# natively at the same flags (build/native-bench-o2) with the same arguments on the same processor,
# and prints each row's Wine/native ratio of real time.
#
#   tools/bench-wine.sh [NAME...] [ARGS...]
#   tools/bench-wine.sh blend --benchmark_filter='Normal/Alpha|Overlay|SoftLight|floor'
#
# NAME: a benchmark of tests/bench that builds for Windows (default blend). ARGS (from the first
# one starting with '-') go to both runs; without any, each benchmark runs three times and the
# ratios take the medians. VK_BENCH_CPU pins both runs (a taskset -c list, default 2; give
# composition two, 2,3, for its worker rows); VK_BENCH_ROUNDS=n alternates Wine and native n times
# (default 1) and compares the medians over the rounds; VK_BENCH_NATIVE=0 runs under Wine only.
# Results: build/bench-wine/<name>-{wine,native}-<round>.json.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

names=()
while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do names+=("$1"); shift; done
[ ${#names[@]} -gt 0 ] || names=(blend)
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
fi
cpu="${VK_BENCH_CPU:-2}"
rounds="${VK_BENCH_ROUNDS:-1}"
native="${VK_BENCH_NATIVE:-1}"

bash tools/build-mingw-deps.sh >/dev/null
bash tools/build-mingw-deps.sh --bench
targets=("${names[@]/#/bench_}")
cmake --preset win64-bench >/dev/null
cmake --build --preset win64-bench -j3 --target "${targets[@]}"
if [ "$native" != 0 ]; then
  # The native-bench-o2 preset's build: the same flags as the Windows executable.
  cmake -S . -B build/native-bench-o2 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_BENCHMARKS=ON >/dev/null
  cmake --build build/native-bench-o2 -j3 --target "${targets[@]}"
fi

out="$root/build/bench-wine"
mkdir -p "$out"
export WINEPREFIX="$out/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A console program: no display, so Wine opens no window and needs no X server.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$out/prefix-ready" ]; then
  echo "bench-wine: making the Wine prefix $WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  touch "$out/prefix-ready"
fi
# Ends this prefix's wine server and whatever it still runs, and only that.
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT

uptime
for name in "${names[@]}"; do
  files=()
  for ((r = 1; r <= rounds; r++)); do
    echo "== $name under Wine (round $r, CPU $cpu)"
    # Relative output path: Wine runs it from the same folder, which it sees as Z:.
    (cd "$out" && taskset -c "$cpu" /usr/lib/wine/wine64 "$root/build/win64-bench/tests/bench_$name.exe" "$@" \
      --benchmark_out="$name-wine-$r.json" --benchmark_out_format=json)
    files+=("$out/$name-wine-$r.json")
    if [ "$native" != 0 ]; then
      echo "== $name native at the same flags (round $r, CPU $cpu)"
      taskset -c "$cpu" "build/native-bench-o2/tests/bench_$name" "$@" \
        --benchmark_out="$out/$name-native-$r.json" --benchmark_out_format=json
      files+=("$out/$name-native-$r.json")
    fi
  done
  if [ "$native" != 0 ]; then python3 tools/bench-ratio.py "${files[@]}"; fi
done
