"""Fonts and message text under Wine, with the IPA fonts standing in for the Japanese faces. A
script shows what it found by jumping to a label of that name: the error dialog names it."""

from harness import check, compile_game, shown_label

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
        check(engine.wait(timeout=20) == 0, f"{locale}: the run did not end with exit code 0")
        parts = label.split(":")
        check(len(parts) == 4 and parts[0] == "FACE", f"{locale}: the script showed {label!r}")
        face, right, bottom = parts[1], int(parts[2]), int(parts[3])
        check(face == "ＭＳ ゴシック", f"{locale}: the default face is {face!r}")
        # あ in a 20-pixel cell on the second line of the 40-pixel layer (a character takes the last
        # cell of a line only when it is hanging punctuation): ink across most of the cell, none
        # outside it.
        check(8 <= right <= 19 and 28 <= bottom <= 39, f"{locale}: the ink of あ ends at {right}, {bottom}")
