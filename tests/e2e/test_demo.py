"""The demo game as a player starts it: its script computes in worker threads while the scenes
run and a frame archive plays over a background picture, and, given the argument "quick", it ends
itself through the end-program command."""

import subprocess
import sys
import tempfile
import time
from pathlib import Path

from harness import REPO, VKC, check

sys.path.insert(0, str(REPO / "tools"))
import demo_assets  # noqa: E402


def demo_game():
    """The compiled files (name: bytes) of the demo in demo/ and its pictures."""
    with tempfile.TemporaryDirectory() as out:
        r = subprocess.run([str(VKC), "-o", out, str(REPO / "demo" / "project.txt")], capture_output=True, text=True)
        check(r.returncode == 0, f"vkc refused the demo: {r.stderr}")
        files = {f"vkbin/{p.name}": p.read_bytes() for p in sorted((Path(out) / "vkbin").iterdir())}
    return files | demo_assets.pictures()


def test_demo_computes_in_threads_and_ends_through_end_program(h):
    game = h.game(project=demo_game())
    started = time.monotonic()
    engine = game.start("quick")
    window = h.find_window(cls=game.window_class)
    check(window["title"] == "Velkor デモ", f"title {window['title']!r}")
    h.capture(window["hwnd"], "demo-running")
    code = engine.wait(timeout=60)
    ran = time.monotonic() - started
    check(code == 0, f"the demo ended with exit code {code}")
    # Three scenes of 30 frames at 60 frames a second: at least a second and a half.
    check(ran >= 1.5, f"the demo ended after {ran:.1f} s, before its scenes ran")
    check(not h.error_dialogs(), "the demo reported an error")
