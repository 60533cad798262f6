"""Pictures in a packed game as a script reads them back through the layer query: sizes and
pixels of a PNG, a JPEG and a BMP, and the error dialog for a picture too wide; and the main
window's picture as a player sees it, pixel for pixel what the native build composes and
presents. The pictures are made here (tests/e2e/pictures.py)."""

from harness import CPU_NEAREST, TestFailure, check, check_exit, compile_game, settings_file, shown_label
from pictures import bmp, colour, grey_jpeg, png, read_png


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
    check_exit(engine, 20, "the run did not end with exit code 0")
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
    check_exit(engine, 20, "the run did not end with exit code 0")


# Not a multiple of 4 wide: GDI rows of the copies are padded.
SCENE_SIZE = (318, 238)
SCENE = """*SYSTEM_START
    layer path="bg" file="bg.png" priority=1
    layer path="glass" file="glass.png" priority=2 x=37 y=29 opacity=160
    layer path="corner" file="glass.png" priority=3 x=270 y=200
    wait frames=2147483647
"""


def scene_pictures():
    w, h = SCENE_SIZE
    background = png(w, h, [[((x * 3) & 255, (y * 5) & 255, (x ^ y) & 255) for x in range(w)] for y in range(h)])
    # Alpha over the whole range, blended by the layer's opacity on top.
    glass = png(96, 64, [[(255, (x * 2) & 255, (y * 4) & 255, ((x + y) * 2) & 255) for x in range(96)]
                         for y in range(64)])
    return {"bg.png": background, "glass.png": glass}



def difference(got, want, tolerance=0):
    """None when the two pictures are the same (each channel within `tolerance`), else what
    differs."""
    if (got.width, got.height) != (want.width, want.height):
        return f"{got.width}x{got.height} instead of {want.width}x{want.height}"
    wrong = [(x, y) for y in range(want.height) for x in range(want.width)
             if any(abs(a - b) > tolerance for a, b in zip(got.rgb(x, y), want.rgb(x, y)))]
    if not wrong:
        return None
    x, y = wrong[0]
    return f"{len(wrong)} pixels differ, first at {x},{y}: {got.rgb(x, y)} instead of {want.rgb(x, y)}"


def test_the_main_window_shows_what_the_engine_composes_at_one_and_at_two_times_its_size(h):
    w, ht = SCENE_SIZE
    sizes = [(w, ht), (2 * w, 2 * ht)]
    # No settings file: GDI with the smooth scaler, the default; and GDI with the nearest scaler.
    for mode, settings in (("smooth", None), ("nearest", settings_file(CPU_NEAREST))):
        game = h.game(project={**compile_game([("main.vks", SCENE)], title="場面", width=w, height=ht),
                               **scene_pictures()})
        if settings:
            (game.dir / "vkcfg.dat").write_bytes(settings)
        expected = h.native_scene(game, *sizes)
        engine = game.start()
        window = h.find_window(cls=game.window_class)
        for size in sizes:
            if size != sizes[0]:
                check(h.driver("resize", window["hwnd"], *size)[0] == 0, f"could not size the window to {size}")
            want = read_png(expected[size])
            name = f"{mode}-{size[0]}x{size[1]}"
            found = []

            def same():
                found[:] = [difference(read_png(h.capture(window["hwnd"], name)), want)]
                return found[0] is None
            try:
                h.wait_until(same, timeout=30)
            except TestFailure:
                raise TestFailure(f"{name}: {found[0]}")
        h.close(window["hwnd"])
        check_exit(engine, 20, f"{mode}: the run did not end with exit code 0")
