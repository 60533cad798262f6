#!/usr/bin/env bash
# Builds what running a game under Wine needs: the engine and its settings program (win64) and the
# native tools that make a game's data (vkc, vkpack, vkframes, vktone). tools/demo.sh and
# tools/run-game.sh start with it; SKIP_SETUP=1 skips the package check, JOBS=n sets the jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
[ -n "${SKIP_SETUP:-}" ] || bash tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$JOBS" --target velkor vkconfig testdriver
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS" --target vkc vkpack vkframes vktone
