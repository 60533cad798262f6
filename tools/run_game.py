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
build/games/<name>/ after --wait seconds (default 5), and the window is closed again. An error
the engine reports before its window shows (the error dialog, the sound thread's numbered box), or
that is open at the screenshot, is printed with its text, the game is ended and the status is not
0. Any other box before the window (the script's message box, the licence notice) is printed; on
the display it waits for the player, on Xvfb its default button is pressed and the run goes on.
VK_TRACE=1 prints the engine's trace lines on stderr, VK_TRACE=FILE appends them to FILE;
VK_TRACE_SOUND=1 adds the sound thread's lines.

tools/demo.py runs the demo game through run_under_wine below."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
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


# The engine reads VK_TRACE and VK_TRACE_SOUND; Wine keeps every VK_* variable for its Vulkan
# loader and hands a WINEVK_* variable to the program as VK_*.
TRACE_SWITCH = "VK_TRACE"
WINE_TRACE_SWITCH = "WINEVK_TRACE"
SOUND_TRACE_SWITCH = "VK_TRACE_SOUND"
WINE_SOUND_TRACE_SWITCH = "WINEVK_TRACE_SOUND"
# The runner's status when the game failed without saying so in its exit code: an error the
# engine reported (its exit button ends the game with 0), or no window at all.
FAILED = 1
# How long the engine may take to show its main window or its error dialog.
FIRST_WINDOW_SECONDS = 60
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


class RunnerHarness(harness.Harness):
    """The harness, with more variables in the environment of the programs it starts."""

    def __init__(self, *args, more_env=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.more_env = more_env or {}

    def env(self, locale=None, dll_overrides=None):
        return {**super().env(locale, dll_overrides), **self.more_env}


class EngineTrace:
    """The engine's trace lines as VK_TRACE asks for them: "1" copies the lines the engine
    appends to game_dir/trace.log to stderr while it runs; any other value but "0" names a file
    (from where the runner was started) that the engine appends them to. VK_TRACE_SOUND goes to
    the engine as it is."""

    def __init__(self, game_dir):
        value = os.environ.get(TRACE_SWITCH, "")
        self.follow = value == "1"
        self.path = None
        if value and value != "0":
            self.path = game_dir / "trace.log" if self.follow else Path(value).resolve()
        self.env = {WINE_TRACE_SWITCH: harness.windows_path(self.path)} if self.path else {}
        if self.path and SOUND_TRACE_SWITCH in os.environ:
            self.env[WINE_SOUND_TRACE_SWITCH] = os.environ[SOUND_TRACE_SWITCH]
        self._stop = threading.Event()
        self._thread = None
        self._read = 0

    def start(self):
        if not self.follow:
            return
        self.path.write_bytes(b"")
        self._thread = threading.Thread(target=self._copy_lines, daemon=True)
        self._thread.start()

    def stop(self):
        if self._thread:
            self._stop.set()
            self._thread.join()

    def _copy_lines(self):
        while True:
            stopping = self._stop.wait(0.2)
            with open(self.path, "rb") as f:
                f.seek(self._read)
                data = f.read()
            whole = data if stopping else data[:data.rfind(b"\n") + 1]
            self._read += len(whole)
            if whole:
                sys.stderr.write(whole.decode("cp932", "replace"))
                sys.stderr.flush()
            if stopping:
                return


def manage_windows(h, managed):
    """Wine waits up to 2 s for the window manager to withdraw each window the engine hides as it
    ends; a private Xvfb has none, so there the windows go unmanaged (the prefix serves both)."""
    change = ["delete", X11_DRIVER_KEY, "/v", "Managed", "/f"] if managed else \
        ["add", X11_DRIVER_KEY, "/v", "Managed", "/d", "N", "/f"]
    subprocess.run([harness.WINE, "reg", *change], env=h.env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=harness.limit(60))


def is_error_box(box):
    """The engine's error dialog or the sound thread's numbered box: the game ends when either is
    answered. Every other box (the script's message box, the licence notice) is the game's own."""
    return box["title"] in (harness.ERROR_DIALOG_TITLE, harness.SOUND_ERROR_CAPTION)


def box_text(h, box):
    """A box's title and the texts it shows (its static texts, the error dialog's message)."""
    texts = [c["text"] for c in h.controls(box["hwnd"]) if c["class"] != "Button" and c["text"]]
    return "\n".join([box["title"], *texts]).replace("\r\n", "\n")


def answer_box(h, name, box):
    """Presses the box's default button, as Return would, when no player is there to answer; false
    when it has none."""
    button = next((c for c in h.controls(box["hwnd"]) if c["default"]), None)
    if button is None:
        return False
    print(f"{name}: no one is there to answer it; its default button {button['text'].replace('&', '')} is pressed")
    h.click(box["hwnd"], control_id=button["id"])
    h.wait_gone(box["hwnd"])
    return True


def first_window(h, engine, window_class, name, answer):
    """The engine's main window or an error box, whichever shows first (a script error in the first
    pass shows the error dialog and never the window); None when the engine ended first or neither
    showed in time. Each other box shown before it is printed and, with `answer`, answered with its
    default button; else it waits for the player, and its time is not counted."""
    printed = set()
    deadline = time.monotonic() + harness.limit(FIRST_WINDOW_SECONDS)
    while time.monotonic() < deadline:
        if not engine.running():
            return None
        shown = [w for w in h.windows() if w["visible"]]
        box = next((w for w in shown if w["class"] == harness.MESSAGE_BOX_CLASS), None)
        if box is None:
            window = next((w for w in shown if w["class"] == window_class), None)
            if window:
                return window
        elif is_error_box(box):
            return box
        else:
            if box["hwnd"] not in printed:
                printed.add(box["hwnd"])
                print(f"{name}: the game shows a box:\n{box_text(h, box)}")
            if not answer or answer_box(h, name, box):
                deadline = time.monotonic() + harness.limit(FIRST_WINDOW_SECONDS)
        time.sleep(0.1)
    return None


def report_error(h, name, box):
    """Prints an error box's text (the error dialog's: the script file, the line, the message) and
    ends the game through its exit button (the sound thread's box has OK alone)."""
    print(f"{name}: the engine reports an error:\n{box_text(h, box)}", file=sys.stderr)
    dialog = box["title"] == harness.ERROR_DIALOG_TITLE
    h.click(box["hwnd"], control_id=ERROR_DIALOG_EXIT if dialog else harness.IDOK)


def ended(name, code, reported=False):
    """The runner's status for an engine that ended with `code`, said on stdout."""
    print(f"{name}: the engine ended with exit code {code}")
    return code or (FAILED if reported else 0)


def run_under_wine(game_dir, name, args=(), settle=5.0):
    """Starts game_dir/velkor.exe under Wine with `args`: on the user's display until the game
    ends, or on a private Xvfb, where its main window's picture goes to game_dir/screenshot.png
    after `settle` seconds and the window is closed. An error the engine reports is printed with
    its text, and the game ended; another box before the window is printed and, on Xvfb,
    answered. Returns the engine's exit code, or FAILED after a reported error that the game
    ended with 0."""
    build = REPO / "build" / "win64"
    display = os.environ.get("DISPLAY") or None
    # The runner's lines in order with the engine's error and trace lines on stderr.
    sys.stdout.reconfigure(line_buffering=True)
    # A prefix of its own per runner, kept between runs (the first run makes it, about 10 s).
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / f"velkor-{name}"
    trace = EngineTrace(game_dir)
    h = RunnerHarness(build, game_dir.parent / f"{game_dir.name}-results", root=cache, display=display,
                      more_env=trace.env)
    h.test_name = name
    try:
        h.setup()
        manage_windows(h, managed=bool(display))
        trace.start()
        exe = harness.windows_path(game_dir / "velkor.exe")
        engine = h.start(exe, *args, cwd=game_dir, name="velkor")
        window_class = "".join(c.lower() if "A" <= c <= "Z" else c for c in exe).replace("\\", ":")
        window = first_window(h, engine, window_class, name, answer=not display)
        if window is None:
            said = engine.log().strip()
            said = f"; it said:\n{said}" if said else ""
            if engine.running():
                print(f"{name}: no window within {harness.limit(FIRST_WINDOW_SECONDS):.0f} s{said}", file=sys.stderr)
                return FAILED
            print(f"{name}: the engine ended before its window showed{said}", file=sys.stderr)
            return ended(name, engine.wait())
        if is_error_box(window):
            report_error(h, name, window)
            return ended(name, engine.wait(timeout=30), reported=True)
        if display:
            print(f"{name}: running on {display}; close its window to end")
            return ended(name, engine.popen.wait())
        time.sleep(settle)
        if not engine.running():
            code = engine.wait()
            print(f"{name}: the game ended by itself before the screenshot")
            return ended(name, code)
        shot = h.capture(window["hwnd"], "screenshot")
        shutil.copy2(shot, game_dir / "screenshot.png")
        print(f"{name}: no display, ran on Xvfb; its main window is in {game_dir / 'screenshot.png'}")
        reported = next((box for box in h.message_boxes() if is_error_box(box)), None)
        if reported:
            report_error(h, name, reported)
        else:
            h.close(window["hwnd"])
        return ended(name, engine.wait(timeout=30), bool(reported))
    finally:
        trace.stop()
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
