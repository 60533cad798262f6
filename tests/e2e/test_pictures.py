"""Pictures in a packed game as a script reads them back through the layer query: sizes and
pixels of a PNG, a JPEG and a BMP, and the error dialog for a picture too wide. The pictures are
made here (tests/e2e/pictures.py)."""

from harness import check, compile_game, shown_label
from pictures import bmp, colour, grey_jpeg, png


def packed_game(h, script, pictures):
    """A game whose compiled script and pictures lie in its pack data.vkp."""
    files = compile_game([("main.vks", "global int v[16]\n*SYSTEM_START\n" + script)])
    return h.game(project={**files, **pictures})


def test_packed_png_jpeg_and_bmp_load_with_their_sizes_and_pixels(h):
    red, green, blue, white = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
    grey = (0x12, 0x34, 0x56)
    pictures = {
        "pic/a.png": png(3, 2, [[red, green, blue], [white, grey, red]]),
        "pic/b.jpg": grey_jpeg(16, 8, [0x40, 0xC0]),
        "pic/c.bmp": bmp(2, 3, [[blue, grey], [white, red], [green, blue]]),
    }
    queries = [
        ("a", "width"), ("a", "height"), ("a", "pixel at_x=1 at_y=0"), ("a", "pixel at_x=1 at_y=1"),
        ("b", "width"), ("b", "height"), ("b", "pixel at_x=7 at_y=7"), ("b", "pixel at_x=8 at_y=0"),
        ("c", "width"), ("c", "height"), ("c", "pixel at_x=1 at_y=0"), ("c", "pixel at_x=0 at_y=2"),
    ]
    script = ("layer path=\"a\" file=\"pic/a.png\" priority=1\n"
              "layer path=\"b\" file=\"pic/b.jpg\" priority=2\n"
              "layer path=\"c\" file=\"pic/c.bmp\" priority=3\n")
    script += "".join(f"layerinfo path=\"{layer}\" out=v[{i}] {what}\n" for i, (layer, what) in enumerate(queries))
    script += "goto \"R:\"" + "".join(f" + str(v[{i}]) + \",\"" for i in range(len(queries))) + "\n"
    game = packed_game(h, script, pictures)
    engine = game.start()
    label = shown_label(h)
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
    expected = [3, 2, colour(*green), colour(*grey),
                16, 8, colour(0x40, 0x40, 0x40), colour(0xC0, 0xC0, 0xC0),
                2, 3, colour(*grey), colour(*green)]
    check(label == "R:" + "".join(f"{v}," for v in expected), f"the script read {label!r}, expected {expected}")


def test_a_bmp_wider_than_8192_shows_the_error_dialog(h):
    wide = bmp(8193, 1, [[(1, 2, 3)] * 8193])
    game = packed_game(h, "layer path=\"w\" file=\"wide.bmp\" priority=1\nwait frames=2147483647\n",
                       {"wide.bmp": wide})
    engine = game.start()
    dialog, text = h.error_dialog_text()
    check("[wide.bmp]の画像サイズが大きすぎます。" in text and "8192 x 8192 まで" in text, f"dialog text {text!r}")
    check("main.vks" in text, f"no script position in {text!r}")
    h.capture(dialog["hwnd"], "picture-too-wide")
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
