#!/usr/bin/env bash
# Builds the engine and starts the demo game under Wine (see tools/demo.py).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
[ -n "${SKIP_SETUP:-}" ] || bash tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$JOBS"
# The demo's scripts are compiled by our compiler, its frame archive written by vkframes and its
# sounds made by vktone: native tools.
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS" --target vkc vkpack vkframes vktone
exec python3 tools/demo.py
