"""A game packaged with a preview picture runs as a screen saver: the system's switches choose
the version box, nothing at all, the preview inside the system's window, or the game itself."""

import struct
import subprocess
import time

from harness import SCREEN, VKPACK, check, check_exit, default_game, write_pack

PICTURE = (40, 30)
RED = (255, 0, 0)


def preview_bmp(width, height, bgr):
    stride = (width * 3 + 3) & ~3
    rows = (bytes(bgr) * width + b"\0" * (stride - width * 3)) * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)


def screen_saver_game(h, damage=False, **settings):
    """A game folder whose velkor.exe carries the default game (with project `settings`) and a red
    preview picture; with `damage` the stored picture claims 8 bits per pixel, which the engine
    must not draw."""
    game = h.game(project=None)
    bmp = preview_bmp(*PICTURE, (RED[2], RED[1], RED[0]))
    (game.dir / "preview.bmp").write_bytes(bmp)
    write_pack(game.dir / "game.vkp", default_game(**settings))
    packaged = game.dir / "packaged.exe"
    subprocess.run([str(VKPACK), "package", "--preview", str(game.dir / "preview.bmp"), str(game.dir / "velkor.exe"),
                    str(game.dir / "game.vkp"), str(packaged)], check=True)
    exe = bytearray(packaged.read_bytes())
    if damage:
        at = exe.rfind(b"VKER" + struct.pack("<II", 16 + len(bmp), len(bmp)))
        check(at > 0, "no appended block in the packaged executable")
        exe[at + 16 + 28] = 8
    (game.dir / "velkor.exe").write_bytes(bytes(exe))
    for name in ("packaged.exe", "game.vkp", "preview.bmp"):
        (game.dir / name).unlink()
    return game


def test_settings_switch_shows_the_version_box_and_no_game(h):
    game = screen_saver_game(h)
    for args in (("/c",), ("-C",), ()):
        engine = game.start(*args)
        box = h.find_window(title="情報", timeout=60)
        texts = " ".join(c["text"] for c in h.controls(box["hwnd"]))
        check("スクリーンセーバー" in texts and "Version 1.00" in texts, f"{args}: the box says {texts!r}")
        check(not [w for w in h.windows() if w["class"] == game.window_class], f"{args}: the game window opened")
        h.close(box["hwnd"], answer=None)
        check_exit(engine, 20, f"{args}: the run did not end with exit code 0")


def test_password_switch_ends_at_once(h):
    game = screen_saver_game(h)
    engine = game.start("/a", "1234")
    check_exit(engine, 20, "the run did not end with exit code 0")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "the game window opened")


def test_run_switch_runs_the_game_over_the_whole_desktop(h):
    # A frameless window covers the desktop exactly; a framed one is as large as the system lets a
    # captioned window be, and stays above other windows.
    for framed in (0, 1):
        game = screen_saver_game(h, framed=framed)
        engine = game.start("/s")
        window = h.find_window(cls=game.window_class, timeout=60)
        state = h.state(window["hwnd"])
        left, top, right, bottom = state["client"]
        if framed:
            check(state["topmost"], f"the framed game window is not topmost: {state}")
            check(state["window"][3] - state["window"][1] >= SCREEN[1], f"the game window does not span the desktop: {state}")
        else:
            check((right - left, bottom - top) == SCREEN, f"the game does not cover the desktop {SCREEN}: {state}")
        h.close(window["hwnd"])
        check_exit(engine, 20, "the run did not end with exit code 0")


def start_preview(h, game):
    exe = str(h.build_dir / "tests" / "e2e" / "sysprobe" / "sysprobe.exe")
    h.start(exe, "host-window", "プレビュー親", "200", "150", name="host", speaks_first=True)
    parent = h.find_window(title="プレビュー親", timeout=60)
    engine = game.start("/p", str(int(parent["hwnd"], 16)))
    child = h.wait_until(lambda: [c for c in h.controls(parent["hwnd"]) if c["class"] == "VELKORScreenSaver"],
                         timeout=60, message="no preview window in the parent")[0]
    return parent, child, engine


def test_preview_runs_inside_its_parent_and_ends_with_it(h):
    # The preview's pixels are checked natively: under Wine neither a capture nor a window DC of
    # another process's child window gives them back.
    for damage in (False, True):
        game = screen_saver_game(h, damage=damage)
        parent, child, engine = start_preview(h, game)
        time.sleep(1)
        check(engine.running(), f"damage={damage}: the preview ended by itself")
        check(not [w for w in h.windows() if w["class"] == game.window_class], "the game window opened")
        h.close(parent["hwnd"], answer=None)
        check_exit(engine, 20, f"damage={damage}: the preview did not end with its parent")
