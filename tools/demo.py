#!/usr/bin/env python3
"""Starts the demo game under Wine, as tools/run_game.py starts any game: on the user's display
when there is one (the run ends when its window is closed), else on a private Xvfb, where a
picture of the main window is saved to build/demo/screenshot.png and the window is closed again.
Arguments are passed to the game ("quick": it ends itself after one round).

The game's pack holds demo/*.vks compiled and the pictures and sounds made here at build time:
the pictures by the functions below, the sounds by our native tool vktone. Its opening movie,
made by tools/movie_clip.py, lies beside the pack."""

import functools
import math
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import demo_assets  # noqa: E402
import harness  # noqa: E402
import movie_clip  # noqa: E402
import run_game  # noqa: E402
from pictures import read_save, saved_values  # noqa: E402

VKTONE = harness.NATIVE_BUILD / "tools" / "vktone" / "vktone"

# Where the stage's pictures stand (x, y), as demo/stage.vks places them; the badges are the
# pictures a start saves and the next one shows beside its own.
BADGE_SIZE = 48
BADGE_COLOURS = [(220, 60, 60), (60, 180, 90), (60, 110, 220)]
BADGE_AT = (16, 16)
MEMO_AT = (72, 16)
# The image command's effects (x, y, width, height), as demo/stage.vks places them: above the
# ball's path, where nothing moves over them.
EFFECTS = {"cross-fade": (160, 16, 48, 48), "blur": (232, 8, 64, 64), "rotation": (320, 16, 48, 48)}
# Slots of save\demo.sd (demo/stage.vks): the count of starts, written as a run starts, and the count
# of the start that ended through the demo's way out (*ENDING), the last thing a run writes.
STARTS_SLOT = 1
ENDED_SLOT = 5


def last_start_and_end(game_dir):
    """The count of the demo's last start and that of the last start that ended through its way
    out, as its save holds them (0 for none): the two are equal when the last run got to its end."""
    try:
        entries = read_save(Path(game_dir) / "save" / "demo.sd")
    except FileNotFoundError:
        return 0, 0
    return tuple(saved_values(entries[slot][1])[0] if slot in entries else 0 for slot in (STARTS_SLOT, ENDED_SLOT))


def png(width, height, pixels, alpha=True):
    """A PNG of 8-bit pixels: pixels(x, y) -> (r, g, b, a), or (r, g, b) without alpha. Opaque
    pictures go without alpha: the engine then draws them as plain copies."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixels(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    head = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def coverage(distance):
    """Opacity of a pixel `distance` pixels inside an edge (negative: outside), antialiased."""
    return round(255 * min(max(distance + 0.5, 0.0), 1.0))


def background(width=640, height=480):
    """An evening sky over two rows of hills, a sun low between them."""
    horizon = height * 2 // 3
    sun = (width * 0.3, horizon - 40, 46)

    def pixel(x, y):
        far = horizon - 30 + 22 * math.sin(x / 90.0) + 10 * math.sin(x / 31.0 + 1.0)
        near = horizon + 25 + 18 * math.sin(x / 70.0 + 2.0)
        if y >= near:
            return mix((70, 130, 60), (30, 70, 35), (y - near) / (height - near))
        if y >= far:
            return mix((95, 105, 140), (60, 90, 110), (y - far) / 60)
        sky = mix((30, 40, 110), (250, 160, 90), y / horizon)
        d = math.hypot(x - sun[0], y - sun[1])
        if d < sun[2] + 1:
            sky = mix(sky, (255, 235, 170), coverage(sun[2] - d) / 255)
        return sky

    return png(width, height, pixel, alpha=False)


def character(width=160, height=280):
    """A figure: a head with hair over a long dress, clear around it."""
    cx = width / 2

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        head = 38 - math.hypot(px - cx, py - 58)
        hair = 44 - math.hypot(px - cx, py - 52)
        top, bottom = 100, height - 4
        half = 30 + (py - top) / (bottom - top) * 45
        dress = min(half - abs(px - cx), py - top, bottom - py)
        if head > -0.5 and not (py < 46 and hair > 0):
            return (250, 222, 196, coverage(head))
        if hair > -0.5 and py < 70:
            return (90, 50, 40, coverage(hair))
        if dress > -0.5:
            return mix((230, 90, 130), (150, 40, 90), (py - top) / (bottom - top)) + (coverage(dress),)
        return (0, 0, 0, 0)

    return png(width, height, pixel)


def ball(size=64):
    """A shaded ball, lit from the upper left."""
    r = size / 2 - 2

    def pixel(x, y):
        dx, dy = x + 0.5 - size / 2, y + 0.5 - size / 2
        d = math.hypot(dx, dy)
        light = 1.0 - math.hypot(dx + r / 3, dy + r / 3) / (1.6 * r)
        return mix((200, 120, 20), (255, 245, 180), light) + (coverage(r - d),)

    return png(size, size, pixel)


def badge(colour, size=BADGE_SIZE):
    """An opaque square of one colour in a white frame."""
    def pixel(x, y):
        frame = min(x, y, size - 1 - x, size - 1 - y) < 3
        return (255, 255, 255) if frame else colour

    return png(size, size, pixel, alpha=False)


def assets():
    """The game's generated pictures and sounds (name: bytes)."""
    files = {
        "bg.png": background(),
        "chara.png": character(),
        "ball.png": ball(),
    }
    for i, colour in enumerate(BADGE_COLOURS):
        files[f"badge{i}.png"] = badge(colour)
    with tempfile.TemporaryDirectory() as out:
        music, click = Path(out) / "music.ogg", Path(out) / "click.wav"
        subprocess.run([str(VKTONE), str(music), str(click)], check=True)
        files["music.ogg"] = music.read_bytes()
        files["click.wav"] = click.read_bytes()
    return files


def compiled(*settings):
    """demo/*.vks compiled (name: bytes); `settings` are project lines ("key = value") added to
    demo/project.txt."""
    with tempfile.TemporaryDirectory() as out:
        project = REPO / "demo" / "project.txt"
        if settings:
            source = Path(out) / "source"
            shutil.copytree(REPO / "demo", source, ignore=shutil.ignore_patterns("vkbin"))
            project = source / "project.txt"
            project.write_text(project.read_text(encoding="utf-8") + "".join(f"{s}\n" for s in settings),
                               encoding="utf-8")
            out = str(Path(out) / "out")
        r = subprocess.run([str(harness.VKC), "-o", out, str(project)], capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"vkc refused the demo: {r.stderr}")
        return {f"vkbin/{p.name}": p.read_bytes() for p in sorted((Path(out) / "vkbin").iterdir())}


@functools.cache
def loose_files():
    """What lies beside the pack: the opening movie (movies are never read from a pack), and the
    user settings, which draw with Direct3D (the sharpened bilinear effect: at the game's own
    size the frame shows as composed)."""
    return {"opening.avi": movie_clip.avi(2.0), "vkcfg.dat": harness.settings_file(harness.GPU_SHARP)}


@functools.cache
def game_files(*settings):
    """Everything the demo's pack holds (made once a run), compiled with `settings` added to its
    project."""
    return {**compiled(*settings), **assets(), **demo_assets.pictures()}


def main():
    harness.with_fixed_layout("demo")  # as run-game starts a game
    demo = REPO / "build" / "demo"
    run_game.stage(demo, game_files())
    harness.write_files(demo, loose_files())
    # Time for the opening movie, then for the message window to type out its first page before
    # the screenshot.
    return run_game.run_under_wine(demo, "demo", sys.argv[1:], settle=11)


if __name__ == "__main__":
    sys.exit(main())
