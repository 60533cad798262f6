#!/usr/bin/env bash
# Builds the engine and starts the demo game under Wine (see tools/demo.py); arguments go to the
# game ("quick": it ends itself after one round). VK_TRACE=1 prints the engine's trace lines,
# VK_TRACE=FILE appends them to FILE.
set -euo pipefail
tools="$(dirname "$0")"
bash "$tools/build-for-wine.sh"
exec python3 "$tools/demo.py" "$@"
