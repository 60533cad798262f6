#!/usr/bin/env bash
# Builds what running a game under Wine needs: the engine and its settings program (win64) and the
# native tools that make a game's data (vkc, vkpack, vkframes, vktone). tools/demo.sh and
# tools/run-game.sh start with it; SKIP_SETUP=1 skips the package check, JOBS=n sets the jobs.
# A build that is up to date costs a second: each preset is configured only when its build folder
# is new or the presets changed (a build configures itself again when a CMakeLists.txt changed).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
[ -n "${SKIP_SETUP:-}" ] || bash tools/setup.sh
build() {
  local preset=$1; shift
  if [ ! -f "build/$preset/CMakeCache.txt" ] || [ CMakePresets.json -nt "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" -j "$JOBS" --target "$@"
}
build win64 velkor vkconfig testdriver
build native vkc vkpack vkframes vktone
