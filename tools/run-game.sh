#!/usr/bin/env bash
# Compiles, packs and starts a game folder under Wine: on the display, or without one on a private
# Xvfb with a screenshot (see tools/run_game.py). VK_TRACE=1 prints the engine's trace lines,
# VK_TRACE=FILE appends them to FILE.
#   tools/run-game.sh FOLDER [--wait SECONDS] [-- GAME ARGUMENTS...]
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: tools/run-game.sh FOLDER [--wait SECONDS] [-- GAME ARGUMENTS...]" >&2
  exit 2
fi
# Run from where the author is: a relative VK_TRACE file is theirs.
tools="$(dirname "$0")"
bash "$tools/build-for-wine.sh"
exec python3 "$tools/run_game.py" "$@"
