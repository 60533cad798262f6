#!/usr/bin/env bash
# Builds the engine and starts the demo game under Wine (see tools/demo.py); arguments go to the
# game ("quick": it ends itself after one round).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build-for-wine.sh
exec python3 tools/demo.py "$@"
