#!/usr/bin/env bash
# Compiles, packs and starts a game folder under Wine: on the display, or without one on a private
# Xvfb with a screenshot (see tools/run_game.py).
#   tools/run-game.sh FOLDER [--wait SECONDS] [-- GAME ARGUMENTS...]
set -euo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: tools/run-game.sh FOLDER [--wait SECONDS] [-- GAME ARGUMENTS...]" >&2
  exit 2
fi
folder="$(cd "$1" && pwd)"
shift
cd "$(dirname "$0")/.."
bash tools/build-for-wine.sh
exec python3 tools/run_game.py "$folder" "$@"
