"""The tools and commands README.md gives authors, as they run them: tools/run-game.sh on a game
folder, on the author's display (here this test's Xvfb) and without one (its own Xvfb), and the
engine started by hand. The runner gets a copy of this test's prefix as its own, so that it makes
none."""

import os
import re
import shutil
import signal
import subprocess
import time

from harness import (ENGINE_TRACE_SWITCH, REPO, SOUND_ERROR_CAPTION, WINESERVER, Process, TestFailure, check, check_exit,
                     limit, windows_path)
from test_sound import damaged_sounds

RUN_GAME = REPO / "tools" / "run-game.sh"
# The time the runner may take with a prefix that is ready: its build check, the compile and the
# pack, Wine's start and the engine's.
RUN_LIMIT = 40

# The first script pass fails: the main window never shows. Before it, a picture that is found
# nowhere, which is no error: only the trace says so.
BROKEN_GAME = """\
*SYSTEM_START
    layer path="bg" file="nothere" priority=10
    goto "NO" + "WHERE"
"""


def runner_cache(h):
    """An XDG cache folder holding the runner's prefix, a copy of this test's."""
    cache = h.root / "run-game-cache"
    own = cache / "velkor-run-game"
    if not own.exists():
        own.mkdir(parents=True)
        subprocess.run(["cp", "-a", str(h.prefix), str(own / "prefix")], check=True)
        (own / "prefix-ready").touch()
    return cache


def run_game(h, folder, cwd, display=None, trace=None, args=(), settle=None):
    """Runs tools/run-game.sh on `folder` from `cwd`, with `args` for the game and `settle` as its
    --wait; (exit code, its output, seconds taken)."""
    cache = runner_cache(h)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "VK_TRACE")}
    env.update(SKIP_SETUP="1", XDG_CACHE_HOME=str(cache))
    if display:
        env["DISPLAY"] = display
    if trace:
        env["VK_TRACE"] = trace
    started = time.monotonic()
    wait = ["--wait", str(settle)] if settle is not None else []
    p = subprocess.Popen(["bash", str(RUN_GAME), str(folder), *wait, "--", *args], env=env, cwd=cwd,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=limit(RUN_LIMIT))
    except subprocess.TimeoutExpired:
        # An interrupted runner ends its Wine programs and its Xvfb itself; whatever is left of
        # its prefix goes with its server.
        os.killpg(p.pid, signal.SIGINT)
        try:
            out, _ = p.communicate(timeout=limit(20))
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out, _ = p.communicate()
        subprocess.run([WINESERVER, "-k"], env={**env, "WINEPREFIX": str(cache / "velkor-run-game" / "prefix")},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit(60))
        text = out.decode("utf-8", "replace")
        raise TestFailure(f"run-game.sh still running after {RUN_LIMIT} s:\n{text[-1500:]}")
    return p.returncode, out.decode("utf-8", "replace"), time.monotonic() - started


def game_folder(work, name, script, settings="", files=None):
    """A game folder work/name as an author writes it: project.txt, main.vks and `files`."""
    folder = work / name
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "project.txt").write_text(f"title = {name}\n{settings}script = main.vks\n", encoding="utf-8")
    (folder / "main.vks").write_text(script, encoding="utf-8")
    for file, data in (files or {}).items():
        (folder / file).write_bytes(data)
    return folder


def test_run_game_reports_an_error_before_the_first_frame_and_passes_the_trace_on(h):
    work = h.results_dir / h.test_name
    folder = game_folder(work, "e2e-broken-game", BROKEN_GAME)
    trace_file = work / "trace.txt"
    trace_file.unlink(missing_ok=True)
    # VK_TRACE=1 prints the engine's trace with the runner's output; a file name is read from
    # where the runner was started.
    cases = [("on the author's display", h.display, "trace.txt"), ("on a private Xvfb", None, "1")]
    for what, display, trace in cases:
        code, out, _ = run_game(h, folder, cwd=work, display=display, trace=trace)
        check(code != 0, f"{what}: run-game.sh ended with 0 after a script error:\n{out[-1500:]}")
        for needle in ("[対象ファイル]", "main.vks", "3 行目", "ラベル[NOWHERE]が見つかりません"):
            check(needle in out, f"{what}: the runner's output lacks {needle!r}:\n{out[-1500:]}")
        traced = trace_file.read_text(encoding="cp932", errors="replace") if trace != "1" else out
        check("data file not found: nothere" in traced, f"{what}: no trace of the missing picture:\n{traced[-1500:]}")


# Boxes the first pass brings up before the main window shows. The sound thread's numbered box
# ends the game. The script's own box is answered with its default button when no one is there
# to answer it: the second one, which the script checks (a jump to a missing label fails); the
# script may caption it as the sound thread captions its box.
SOUND_FIRST_GAME = """\
*SYSTEM_START
    sound path="a" file="no-format"
    wait frames=999999
"""
MESSAGE_BOX_GAME = """\
local int answer
*SYSTEM_START
    messagebox caption="{caption}" text="ようこそ。" yesno defbutton=2 out=answer
    if answer != 2
        goto "NOT" + "DEFAULT"
    end
    wait frames=999999
"""
# A game that ends itself while the runner takes its screenshot: its window goes out of sight
# first, as every game's does while it shuts down. By the clock, so that on any machine the
# runner finds the window before it goes (the first ENDING_SHOWN_MS) and starts the screenshot
# (ENDING_SETTLE s after finding it) once it has gone and before the game ends.
ENDING_SHOWN_MS = 15000
ENDING_HIDDEN_MS = 25000
ENDING_GAME = f"""\
*SYSTEM_START
    wait ms={ENDING_SHOWN_MS}
    window window=0 minimise=1
    wait ms={ENDING_HIDDEN_MS}
    endprogram
"""
# The engine refuses to start from a path of more than 260 bytes: the drive, the build folders, this
# name and velkor.exe pass it wherever the checkout is. Linux takes the name, and the runner's
# "-results" folder beside it, up to 255 bytes.
LONG_FOLDER_NAME = "e2e-long-path-game-".ljust(240, "x")
# The runner's --wait before its screenshot: a run that goes on past its boxes takes it, one that
# ends at an error box must end long before the long one.
SETTLE = 5
LONG_SETTLE = round(limit(RUN_LIMIT) / 2)
# A few seconds after the ending game's window went, and as many before its end.
ENDING_SETTLE = 19


def test_run_game_prints_the_boxes_before_the_first_frame_and_ends_at_an_error_box(h):
    work = h.results_dir / h.test_name
    no_format = {name: data for name, data, _ in damaged_sounds()}["no-format.wav"]
    sound_game = game_folder(work, "e2e-sound-box-game", SOUND_FIRST_GAME, "sound = 1\n",
                             {"no-format.wav": no_format})
    box_game = game_folder(work, "e2e-message-box-game", MESSAGE_BOX_GAME.format(caption="はじめに"))
    debug_box_game = game_folder(work, "e2e-debug-caption-game", MESSAGE_BOX_GAME.format(caption=SOUND_ERROR_CAPTION))
    long_path_game = game_folder(work, LONG_FOLDER_NAME, MESSAGE_BOX_GAME.format(caption="はじめに"))
    ending_game = game_folder(work, "e2e-ending-game", ENDING_GAME)
    sound_box = (SOUND_ERROR_CAPTION, "エラー番号：10060")
    # (what, folder, game arguments, display, the runner's status, what its output shows). Status 1:
    # an error box ended the game; 0 on a private Xvfb with the screenshot: the run went on past
    # its boxes.
    cases = [
        ("a sound error on the author's display", sound_game, (), h.display, 1, sound_box),
        ("a sound error on a private Xvfb", sound_game, (), None, 1, sound_box),
        ("the script's box on a private Xvfb", box_game, (), None, 0,
         ("はじめに", "ようこそ。", "いいえ", "screenshot.png")),
        ("the script's box captioned as the sound thread's on a private Xvfb", debug_box_game, (), None, 0,
         (SOUND_ERROR_CAPTION, "ようこそ。", "いいえ", "screenshot.png")),
        ("a start from a path too long on a private Xvfb", long_path_game, (), None, 1,
         ("エラー", "実行ファイルのパスが長すぎます。")),
        ("the licence notice on a private Xvfb", box_game, ("/info",), None, 0, ("License Information", "zlib")),
        ("a game that ends itself during the screenshot", ending_game, (), None, 0,
         ("ended by itself before the screenshot",)),
    ]
    for what, folder, args, display, status, needles in cases:
        goes_on = not display and "screenshot.png" in needles
        settle = SETTLE if goes_on else ENDING_SETTLE if folder == ending_game else LONG_SETTLE
        code, out, seconds = run_game(h, folder, cwd=work, display=display, args=args, settle=settle)
        check(code == status, f"{what}: run-game.sh ended with {code}, not {status}:\n{out[-1500:]}")
        for needle in needles:
            check(needle in out, f"{what}: the runner's output lacks {needle!r}:\n{out[-1500:]}")
        # The time the run took: the screenshot came after the wait; an error box ended the run
        # before the long wait could have passed.
        if goes_on:
            check(seconds >= settle, f"{what}: the run took {seconds:.1f} s, less than its wait of {settle} s")
        elif status == 1:
            check(seconds < settle, f"{what}: the run took {seconds:.1f} s, as long as its wait of {settle} s")


def test_the_readme_command_starts_the_engine_by_hand(h):
    # "cd mygame && wine velkor.exe", with the launcher that tools/setup.sh installs.
    command = re.search(r"^ +cd mygame && (\S+) velkor\.exe$", (REPO / "README.md").read_text(encoding="utf-8"),
                        re.MULTILINE)
    check(command, "README.md starts the engine by hand no more")
    launcher = shutil.which(command[1])
    check(launcher, f"README.md starts the engine with {command[1]!r}, which is not installed")
    game = h.game()
    log_path = h.results_dir / h.test_name / "by-hand.log"
    log_path.parent.mkdir(parents=True, exist_ok=True)
    # Traced, so that its end is seen even when Wine loses its exit code.
    trace_path = log_path.with_suffix(".trace")
    env = {**h.env(), ENGINE_TRACE_SWITCH: windows_path(trace_path)}
    with open(log_path, "wb") as log:
        engine = Process(subprocess.Popen([launcher, "velkor.exe"], cwd=game.dir, env=env, stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=subprocess.STDOUT), log_path, "velkor", trace_path)
    h.started.append(engine)
    window = h.find_window(cls=game.window_class)
    h.close(window["hwnd"])
    check_exit(engine, 20, "the engine started by hand did not end with 0")


def test_an_up_to_date_build_for_the_runners_configures_nothing(h):
    # Every run of run-game.sh and demo.sh starts with it: when nothing changed it only asks the
    # build tool, and no preset is configured again (which writes the build files anew).
    build = ["bash", str(REPO / "tools" / "build-for-wine.sh")]
    env = {**os.environ, "SKIP_SETUP": "1"}
    subprocess.run(build, env=env, stdout=subprocess.DEVNULL, check=True, timeout=limit(600))
    written = {p: p.stat().st_mtime_ns for p in (REPO / "build" / "win64" / "build.ninja",
                                                REPO / "build" / "native" / "build.ninja")}
    subprocess.run(build, env=env, stdout=subprocess.DEVNULL, check=True, timeout=limit(60))
    again = [p for p, t in written.items() if p.stat().st_mtime_ns != t]
    check(not again, f"an up-to-date build wrote {[str(p) for p in again]} again")
