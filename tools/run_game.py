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
build/games/<name>/ after --wait seconds (default 5), and the window is closed again. A box after
which the game ends (an error the engine reports, a start that fails), shown before the window or
open at the screenshot, is printed with its text and the game is ended through it; the status is 1
after any such box. Any other box before the window (the script's message box, the licence notice)
is printed; on the display it waits for the player, on Xvfb its default button is pressed and the
run goes on. VK_TRACE=1 prints the engine's trace lines on stderr, VK_TRACE=FILE appends them to
FILE; VK_TRACE_SOUND=1 adds the sound thread's lines. The game starts with the address space's
randomisation off, as the tests start theirs: Wine 8 as Debian builds it otherwise fails a start now
and then (README's limits); VK_E2E_RANDOM_LAYOUT=1 leaves it on.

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
# The runner's status when the game failed, whatever its exit code said: a box after which the
# game ended (the error dialog's exit button ends it with 0), or no window at all.
FAILED = 1
# How long the engine may take to show its main window or its error dialog.
FIRST_WINDOW_SECONDS = 60
# How long a game that ends itself may take from hiding its window to its process's end.
ENDING_SECONDS = 30
X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"
# The engine's trace in the game's build folder, unless VK_TRACE names a file of the author's.
TRACE_LOG = "trace.log"


class RunnerHarness(harness.Harness):
    """The harness, with more variables in the environment of the programs it starts."""

    def __init__(self, *args, more_env=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.more_env = more_env or {}

    def env(self, locale=None, dll_overrides=None):
        return {**super().env(locale, dll_overrides), **self.more_env}


class EngineTrace:
    """The engine's trace, always on: it names the boxes after which the game ends. VK_TRACE asks
    for its lines: "1" copies the lines the engine appends to game_dir/trace.log to stderr while it
    runs; any other value but "0" names a file (from where the runner was started) that the engine
    appends them to; without it they stay in game_dir/trace.log. VK_TRACE_SOUND goes to the engine
    as it is."""

    def __init__(self, game_dir):
        value = os.environ.get(TRACE_SWITCH, "")
        self.follow = value == "1"
        self.own = value in ("", "0", "1")
        self.path = game_dir / TRACE_LOG if self.own else Path(value).resolve()
        self.env = {WINE_TRACE_SWITCH: harness.windows_path(self.path)}
        if SOUND_TRACE_SWITCH in os.environ:
            self.env[WINE_SOUND_TRACE_SWITCH] = os.environ[SOUND_TRACE_SWITCH]
        self._stop = threading.Event()
        self._thread = None
        self._start = 0
        self._read = 0

    def start(self):
        if self.own:
            self.path.write_bytes(b"")
        else:
            # The author's file keeps the lines of earlier runs.
            self._start = self._read = self.path.stat().st_size if self.path.exists() else 0
        if not self.follow:
            return
        self._thread = threading.Thread(target=self._copy_lines, daemon=True)
        self._thread.start()

    def lines(self):
        """This run's lines so far."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._start)
                return f.read().decode("cp932", "replace").splitlines()
        except OSError:
            return []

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


def ending_box(h, trace, boxes):
    """The box among `boxes` after which the game ends: one that the engine named in its trace as
    it showed it (a fatal report's error dialog, the sound thread's failure, a start that fails),
    or None. Every other box (the script's message box, whatever its caption, the licence notice, a
    report after which the game goes on) is the game's own."""
    traced = harness.ending_box_texts(trace.lines())
    if not traced:
        return None
    return next((box for box in boxes
                 if harness.shows_ending_text([c["text"] for c in h.controls(box["hwnd"])], traced)), None)


def box_text(h, box):
    """A box's title and the texts it shows (its static texts, the error dialog's message)."""
    texts = [c["text"] for c in h.controls(box["hwnd"]) if c["class"] != "Button" and c["text"]]
    return "\n".join([box["title"], *texts]).replace("\r\n", "\n")


def closing_button(h, box):
    """The button that closes a box: its default one, as Return would press it, but the error
    dialog's exit button (in debug mode the dialog's default is Edit, which leaves it open); None
    when it has neither."""
    controls = h.controls(box["hwnd"])
    return next((c for c in controls if c["id"] == ERROR_DIALOG_EXIT), None) or \
        next((c for c in controls if c["default"]), None)


def answer_box(h, name, box):
    """Closes the box with closing_button when no player is there to answer; false when it has
    none."""
    button = closing_button(h, box)
    if button is None:
        return False
    print(f"{name}: no one is there to answer it; its button {button['text'].replace('&', '')} is pressed")
    h.click(box["hwnd"], control_id=button["id"])
    h.wait_gone(box["hwnd"])
    return True


def first_window(h, engine, trace, window_class, name, answer):
    """The engine's main window or a box after which the game ends, whichever shows first (a script
    error in the first pass shows the error dialog and never the window); None when the engine
    ended first or neither showed in time. Each other box shown before it is printed and, with
    `answer`, answered with its default button; else it waits for the player, and its time is not
    counted."""
    printed = set()
    deadline = time.monotonic() + harness.limit(FIRST_WINDOW_SECONDS)
    while time.monotonic() < deadline:
        if not engine.running():
            return None
        shown = [w for w in h.windows() if w["visible"]]
        # The trace is read after the windows: the engine traces an ending box before it shows it.
        boxes = [w for w in shown if w["class"] == harness.MESSAGE_BOX_CLASS]
        ending = ending_box(h, trace, boxes)
        if ending:
            return ending
        box = boxes[0] if boxes else None
        if box is None:
            window = next((w for w in shown if w["class"] == window_class), None)
            if window:
                return window
        else:
            if box["hwnd"] not in printed:
                printed.add(box["hwnd"])
                print(f"{name}: the game shows a box:\n{box_text(h, box)}")
            if not answer or answer_box(h, name, box):
                deadline = time.monotonic() + harness.limit(FIRST_WINDOW_SECONDS)
        time.sleep(0.1)
    return None


def report_error(h, name, box):
    """Prints the text of a box after which the game ends (the error dialog's: the script file, the
    line, the message) and ends the game through its closing_button (the other boxes have OK
    alone)."""
    print(f"{name}: the engine reports an error:\n{box_text(h, box)}", file=sys.stderr)
    button = closing_button(h, box)
    h.click(box["hwnd"], control_id=button["id"] if button else harness.IDOK)


def ended(name, code, trace):
    """The runner's status for an engine that ended with `code`, said on stdout: FAILED when a box
    after which the game ends was shown, whatever the code; else the code, or the one the engine's
    trace gives when Wine lost it."""
    print(f"{name}: the engine ended with exit code {code}")
    lines = trace.lines()
    if harness.ending_box_texts(lines):
        return FAILED
    traced = harness.traced_exit_code(lines)
    if code == harness.KILLED_AFTER_ITS_END and traced is not None:
        print(f"{name}: Wine lost its exit code; the engine's trace gives {traced}")
        return traced
    return code


def run_under_wine(game_dir, name, args=(), settle=5.0):
    """Starts game_dir/velkor.exe under Wine with `args`: on the user's display until the game
    ends, or on a private Xvfb, where its main window's picture goes to game_dir/screenshot.png
    after `settle` seconds and the window is closed. A box after which the game ends is printed with
    its text, and the game ended through it; another box before the window is printed and, on
    Xvfb, answered. Returns the engine's exit code, or FAILED after a box after which the game
    ended."""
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
        window = first_window(h, engine, trace, window_class, name, answer=not display)
        if window is None:
            said = engine.log().strip()
            said = f"; it said:\n{said}" if said else ""
            if engine.running():
                print(f"{name}: no window within {harness.limit(FIRST_WINDOW_SECONDS):.0f} s{said}", file=sys.stderr)
                return FAILED
            print(f"{name}: the engine ended before its window showed{said}", file=sys.stderr)
            return ended(name, engine.wait(), trace)
        if window["class"] == harness.MESSAGE_BOX_CLASS:
            report_error(h, name, window)
            return ended(name, engine.wait(timeout=30), trace)
        if display:
            print(f"{name}: running on {display}; close its window to end")
            return ended(name, engine.popen.wait(), trace)
        time.sleep(settle)
        try:
            shot = h.capture(window["hwnd"], "screenshot") if engine.running() else None
        except harness.TestFailure as failed:
            # A game that ends itself hides its window as it shuts down: no picture, and no fault.
            try:
                engine.wait(timeout=ENDING_SECONDS)
            except harness.TestFailure:
                raise failed from None
            shot = None
        if shot is None:
            code = engine.wait()
            print(f"{name}: the game ended by itself before the screenshot")
            return ended(name, code, trace)
        shutil.copy2(shot, game_dir / "screenshot.png")
        print(f"{name}: no display, ran on Xvfb; its main window is in {game_dir / 'screenshot.png'}")
        reported = ending_box(h, trace, h.message_boxes())
        if reported:
            report_error(h, name, reported)
        else:
            h.close(window["hwnd"])
        return ended(name, engine.wait(timeout=30), trace)
    finally:
        trace.stop()
        h.teardown()


def main():
    # As the tests start them: Wine's start failures come of where Linux puts the heap.
    harness.with_fixed_layout("run-game")
    ap = argparse.ArgumentParser(description="Compiles, packs and starts a game folder under Wine.")
    ap.add_argument("folder", type=Path)
    ap.add_argument("--wait", type=float, default=5.0,
                    help="seconds before the screenshot when there is no display (default 5)")
    ap.add_argument("args", nargs="*", help="arguments for the game (after --)")
    # Plain parsing takes the game's arguments (none) together with the folder and then refuses
    # the "-- ARGS" that follow "--wait S".
    a = ap.parse_intermixed_args()
    folder = a.folder.resolve()
    if not folder.is_dir():
        raise SystemExit(f"run-game: {a.folder} is not a folder")
    game_dir = REPO / "build" / "games" / folder.name
    stage(game_dir, {**data_files(folder), **compile_folder(folder)})
    return run_under_wine(game_dir, "run-game", a.args, settle=a.wait)


if __name__ == "__main__":
    sys.exit(main())
