#!/usr/bin/env bash
# Writes the release zip: build/release/velkor-<version>-win64.zip, with the debug information of
# its programs beside it (see tools/release.py). SKIP_SETUP=1 skips the package check, JOBS=n sets
# the build jobs, RELEASE_DIR another output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
[ -n "${SKIP_SETUP:-}" ] || bash tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$JOBS" --target velkor vkconfig vkc vkpack vkframes
# The demo template's sounds are made by vktone, a native tool.
cmake --preset native >/dev/null
cmake --build --preset native -j "$JOBS" --target vkc vkpack vkframes vktone
exec python3 tools/release.py "${RELEASE_DIR:-build/release}"
