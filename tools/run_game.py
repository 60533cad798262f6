#!/usr/bin/env python3
"""Compiles, packs and starts a game folder under Wine (tools/run-game.sh builds what it needs
first and then runs this).

    tools/run_game.py FOLDER [--wait SECONDS] [-- GAME ARGUMENTS...]

FOLDER holds project.txt (or, without one, the *.vks scripts, compiled with the default
settings) and the game's pictures and sounds. Its scripts are compiled by vkc and, with every
other file of the folder, put into one pack, data.vkp, in build/games/<name>/ beside the engine
and the settings program; the game's save folder stays there between runs. With a display
(DISPLAY set) the game opens its window there and the run ends when the game ends; without one
it runs on a private Xvfb, and a picture of its main window is saved as screenshot.png in
build/games/<name>/ after --wait seconds (default 5), and the window is closed again.

tools/demo.py runs the demo game through run_under_wine below."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import harness  # noqa: E402

# Files of a game folder that are not game data: sources, what vkc or the engine wrote there.
SOURCE_SUFFIXES = {".vks"}
SKIPPED_NAMES = {"project.txt", "vkbin", "save", "vkcfg.dat"}
ERROR_DIALOG_EXIT = 1034  # the error dialog's button that ends the game (resources/error_dialog_ids.h)


def compile_folder(folder):
    """The compiled files (name: bytes) of a game folder, or SystemExit with vkc's messages."""
    project = folder / "project.txt"
    if project.exists():
        sources = [str(project)]
    else:
        sources = sorted(str(p) for p in folder.glob("*.vks"))
        if not sources:
            raise SystemExit(f"run-game: {folder} has neither project.txt nor *.vks scripts")
    with tempfile.TemporaryDirectory() as out:
        r = subprocess.run([str(harness.VKC), "-o", out, *sources], capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit(f"run-game: vkc refused the game:\n{r.stderr}")
        return {f"vkbin/{p.name}": p.read_bytes() for p in sorted((Path(out) / "vkbin").iterdir())}


def data_files(folder):
    """Every file of the folder that the game reads (name with '/': bytes)."""
    files = {}
    for path in sorted(folder.rglob("*")):
        relative = path.relative_to(folder)
        if (not path.is_file() or path.suffix.lower() in SOURCE_SUFFIXES or relative.parts[0] in SKIPPED_NAMES
                or any(part.startswith(".") for part in relative.parts) or path.suffix.lower() == ".vkp"):
            continue
        files[relative.as_posix()] = path.read_bytes()
    return files


def stage(game_dir, files):
    """A game folder at game_dir: the engine, the settings program and `files` in data.vkp."""
    build = REPO / "build" / "win64"
    game_dir.mkdir(parents=True, exist_ok=True)
    for f in ("velkor.exe", "vkconfig.exe"):
        shutil.copy2(build / f, game_dir / f)
    harness.write_pack(game_dir / "data.vkp", files)


def run_under_wine(game_dir, name, args=(), settle=5.0):
    """Starts game_dir/velkor.exe under Wine with `args`: on the user's display until the game
    ends, or on a private Xvfb, where its main window's picture goes to game_dir/screenshot.png
    after `settle` seconds and the window is closed. Returns the engine's exit code."""
    build = REPO / "build" / "win64"
    display = os.environ.get("DISPLAY") or None
    # A prefix of its own per runner, kept between runs (the first run makes it, about 10 s).
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / f"velkor-{name}"
    h = harness.Harness(build, game_dir.parent / f"{game_dir.name}-results", root=cache, display=display)
    h.test_name = name
    try:
        h.setup()
        exe = harness.windows_path(game_dir / "velkor.exe")
        engine = h.start(exe, *args, cwd=game_dir, name="velkor")
        window_class = "".join(c.lower() if "A" <= c <= "Z" else c for c in exe).replace("\\", ":")
        try:
            window = h.find_window(cls=window_class, timeout=60)
        except Exception:  # noqa: BLE001 - the engine's own words say more than the timeout
            print(f"{name}: no window appeared; the engine said:\n{engine.log()}", file=sys.stderr)
            raise
        if display:
            print(f"{name}: running on {display}; close its window to end")
            code = engine.popen.wait()
        else:
            time.sleep(settle)
            if not engine.running():
                code = engine.wait()
                print(f"{name}: the game ended by itself before the screenshot, with exit code {code}")
                return code
            shot = h.capture(window["hwnd"], "screenshot")
            shutil.copy2(shot, game_dir / "screenshot.png")
            print(f"{name}: no display, ran on Xvfb; its main window is in {game_dir / 'screenshot.png'}")
            if h.error_dialogs():
                dialog, text = h.error_dialog_text()
                print(f"{name}: the engine reports an error:\n{text}")
                h.click(dialog["hwnd"], control_id=ERROR_DIALOG_EXIT)
            else:
                h.close(window["hwnd"])
            code = engine.wait(timeout=30)
        print(f"{name}: the engine ended with exit code {code}")
        return code
    finally:
        h.teardown()


def main():
    ap = argparse.ArgumentParser(description="Compiles, packs and starts a game folder under Wine.")
    ap.add_argument("folder", type=Path)
    ap.add_argument("--wait", type=float, default=5.0,
                    help="seconds before the screenshot when there is no display (default 5)")
    ap.add_argument("args", nargs="*", help="arguments for the game (after --)")
    a = ap.parse_args()
    folder = a.folder.resolve()
    if not folder.is_dir():
        raise SystemExit(f"run-game: {a.folder} is not a folder")
    game_dir = REPO / "build" / "games" / folder.name
    stage(game_dir, {**data_files(folder), **compile_folder(folder)})
    return run_under_wine(game_dir, "run-game", a.args, settle=a.wait)


if __name__ == "__main__":
    sys.exit(main())
