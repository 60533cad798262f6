#!/usr/bin/env python3
"""Starts the demo game under Wine: on the user's display when there is one (the run ends when
its window is closed), else on a private Xvfb, where a picture of the main window is saved to
build/demo/screenshot.png and the window is closed again."""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import demo_assets  # noqa: E402
import harness  # noqa: E402

def main():
    build = REPO / "build" / "win64"
    demo = REPO / "build" / "demo"
    demo.mkdir(parents=True, exist_ok=True)
    for f in ("velkor.exe", "vkconfig.exe"):
        shutil.copy2(build / f, demo / f)
    # The game itself: demo/*.vks compiled into a pack beside the engine.
    vkc = REPO / "build" / "native" / "tools" / "vkc" / "vkc"
    subprocess.run([str(vkc), "--pack", str(demo / "data.vkp"), str(REPO / "demo" / "project.txt")], check=True)
    # Its pictures, loose beside it: the background and the frame archive the scripts play.
    for name, data in demo_assets.pictures().items():
        (demo / name).write_bytes(data)

    display = os.environ.get("DISPLAY") or None
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "velkor-demo"
    h = harness.Harness(build, REPO / "build" / "demo-results", root=cache, display=display)
    h.test_name = "demo"
    try:
        h.setup()
        exe = harness.windows_path(demo / "velkor.exe")
        engine = h.start(exe, cwd=demo, name="velkor")
        window_class = "".join(c.lower() if "A" <= c <= "Z" else c for c in exe).replace("\\", ":")
        window = h.find_window(cls=window_class, timeout=60)
        if display:
            print(f"demo: running on {display}; close its window to end")
            code = engine.popen.wait()
        else:
            # Time for the message window to type out its first page.
            time.sleep(8)
            shot = h.capture(window["hwnd"], "screenshot")
            shutil.copy2(shot, demo / "screenshot.png")
            print(f"demo: no display, ran on Xvfb; its main window is in {demo / 'screenshot.png'}")
            h.close(window["hwnd"])
            code = engine.wait(timeout=30)
        print(f"demo: the engine ended with exit code {code}")
        return code
    finally:
        h.teardown()


if __name__ == "__main__":
    sys.exit(main())
