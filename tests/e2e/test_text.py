"""Fonts and message text under Wine, with the IPA fonts standing in for the Japanese faces. A
script shows what it found by jumping to a label of that name: the error dialog names it. The
demo's typed page is held against the layout that the engine computes natively for it."""

import json
import subprocess
import sys
import tempfile
import time

from harness import NATIVE_BUILD, REPO, TestFailure, check, check_exit, compile_game, limit, shown_label, write_files
from pictures import read_png

sys.path.insert(0, str(REPO / "tools"))
import demo  # noqa: E402

PAGECELLS = NATIVE_BUILD / "tests" / "e2e" / "pagecells" / "pagecells"

FACE_SCRIPT = """global str s = ""
global int n = 0
global int m = 0
*SYSTEM_START
layer path="t" file="" priority=1 width=40 height=40
textctl layer="t" endwait=0 endnewline=0 endnewpage=0 newpage=1
> あ
endtext
queryfont out=s face=1
layerinfo path="t" out=n bounds at_x=4
layerinfo path="t" out=m bounds at_x=2
goto "FACE:" + s + ":" + str(n) + ":" + str(m)
"""


def test_default_face_is_ms_gothic_and_its_glyphs_have_ink(h):
    for locale in (None, "C.UTF-8"):
        game = h.game(project=compile_game([("main.vks", FACE_SCRIPT)]))
        engine = game.start(locale=locale)
        # The first fonts of a fresh prefix wait for Wine to read the system's font files, which
        # can take minutes on a loaded machine.
        label = shown_label(h, timeout=240 if locale is None else 60)
        check_exit(engine, 20, f"{locale}: the run did not end with exit code 0")
        parts = label.split(":")
        check(len(parts) == 4 and parts[0] == "FACE", f"{locale}: the script showed {label!r}")
        face, right, bottom = parts[1], int(parts[2]), int(parts[3])
        check(face == "ＭＳ ゴシック", f"{locale}: the default face is {face!r}")
        # あ in a 20-pixel cell on the second line of the 40-pixel layer (a character takes the last
        # cell of a line only when it is hanging punctuation): ink across most of the cell, none
        # outside it.
        check(8 <= right <= 19 and 28 <= bottom <= 39, f"{locale}: the ink of あ ends at {right}, {bottom}")


def native_page(files, label, layer=None):
    """The window's size, the text layer's rect and the character cells (window pixels) of the
    first page that the game's `label` types, laid out natively by pagecells; with `layer`, of the
    text that the image command draws into that layer."""
    with tempfile.TemporaryDirectory() as folder:
        write_files(folder, files)
        r = subprocess.run([str(PAGECELLS), folder, label] + ([layer] if layer else []), capture_output=True,
                           text=True, timeout=limit(120))
        check(r.returncode == 0, f"pagecells: {r.stderr.strip()}")
        page = json.loads(r.stdout)
    return page["window"], page["layer"], page["cells"]


# The stage shows through the message window's black at 80/256 (at most 80 a channel); the text's
# colours are at least 0xC0 in every channel. Glyph pixels themselves depend on FreeType: only
# where ink is counts, not its shape.
INK_LEVEL = 128


def is_ink(shot, x, y):
    return max(shot.rgb(x, y)) >= INK_LEVEL


def cells_without_ink(shot, cells):
    return [c for c in cells
            if not any(is_ink(shot, x, y) for y in range(c[1], c[1] + c[3]) for x in range(c[0], c[0] + c[2]))]


def ink_outside(shot, layer, cells):
    inside = {(x, y) for c in cells for y in range(c[1], c[1] + c[3]) for x in range(c[0], c[0] + c[2])}
    lx, ly, lw, lh = layer
    return [(x, y) for y in range(ly, ly + lh) for x in range(lx, lx + lw)
            if (x, y) not in inside and is_ink(shot, x, y)]


def check_typed_page(h, files, label, text_layer=None):
    """Runs the game in the Japanese locale and in C.UTF-8 until the page that `label` types (or
    the text drawn into `text_layer`) shows ink in every cell of its native layout, and checks that
    its layer has no ink outside them."""
    size, layer, cells = native_page(files, label, text_layer)
    check(cells, "pagecells laid out no cells")
    for locale in (None, "C.UTF-8"):
        name = f"page-{locale or 'ja'}"
        game = h.game(project=files)
        engine = game.start(locale=locale)
        window = h.find_window(cls=game.window_class, timeout=120)
        # The page is typed in order, its last cell last; the first fonts of a fresh prefix may
        # take minutes.
        deadline = time.monotonic() + limit(240)
        while True:
            shot = read_png(h.capture(window["hwnd"], name))
            # The composed frame at its drawing size, pixel for pixel.
            check([shot.width, shot.height] == size, f"{locale}: a picture of {shot.width}x{shot.height}, not {size}")
            missing = cells_without_ink(shot, cells)
            if not missing:
                break
            if time.monotonic() > deadline:
                raise TestFailure(f"{locale}: {len(missing)} of {len(cells)} cells without ink, such as {missing[:5]}")
            time.sleep(0.5)
        stray = ink_outside(shot, layer, cells)
        check(not stray, f"{locale}: {len(stray)} pixels of ink outside the cells, such as {stray[:5]}")
        h.close(window["hwnd"])
        check_exit(engine, 30, f"{locale}: the run did not end with exit code 0")
        check(not h.error_dialogs(), f"{locale}: the run reported an error")


def test_demo_page_has_ink_in_the_cells_of_the_native_layout_in_any_locale(h):
    check_typed_page(h, demo.game_files(), "MESSAGE")


# Characters with blank cells between them (one-byte and full-width spaces), one- and two-byte
# characters, hanging punctuation in the last cell and an opening bracket sent to the next line:
# an advance that differs from the native one puts ink into a blank cell.
SPACED_PAGE = """*SYSTEM_START
layer path="msg" file="" priority=1 width=200 height=70 x=16 y=16
textctl layer="msg" newpage=1
> あ A い　う 1 え。か く け こ 「さ」
endtext
"""


def test_spaced_page_has_ink_in_the_cells_of_the_native_layout_in_any_locale(h):
    check_typed_page(h, compile_game([("main.vks", SPACED_PAGE)]), "SYSTEM_START")


# The image command's text flags: a slot chosen, a line drawn into a clear layer from the area's
# corner with one- and two-byte characters and blanks between them.
DRAWN_LINE = """*SYSTEM_START
layer path="line" file="" priority=1 width=420 height=48 x=24 y=60
layerop path="line" fill_argb value=0
setfont slot=3 width=28 height=28 top_colour=0xFFFFFF bottom_colour=0xE0E0FF option=1
layerop path="line" font=3 drawtext text="吾輩は A 猫　である 1 「無」" left=6 top=10
wait frames=2147483647
"""


def test_image_command_draws_a_line_of_text_in_the_cells_of_the_native_layout_in_any_locale(h):
    check_typed_page(h, compile_game([("main.vks", DRAWN_LINE)]), "SYSTEM_START", text_layer="line")
