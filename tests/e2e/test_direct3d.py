"""Direct3D 9 under Wine: the two compiled effects the engine ships load through D3DX with their
technique, pass and parameters found by name, and draw the frame as their reference model says."""

import math

from harness import (GPU_BICUBIC, GPU_SHARP, IDOK, REPO, SCREEN, TestFailure, check, check_exit, compile_game,
                     limit, settings_file, shown_label, windows_path)
from pictures import png, read_png
from test_pictures import SCENE, SCENE_SIZE, difference, scene_pictures
from test_screen import SWITCH

EFFECTS = [("sharp_bilinear.fxo", 2, "SharpN", [1.25, 1.25]), ("bicubic.fxo", 3, "VK_TexDiffU", [0, 0])]


# How long the probe tries to make its device: a machine busy with other drawing (another shard's
# Direct3D program) may refuse one for a while. A probe that gets none prints each refusal.
DEVICE_TRIES_SECONDS = 20


def probe(h, effect, level):
    """Runs tests/e2e/d3dprobe on one effect; returns (exit code, its JSON lines by kind)."""
    exe = h.build_dir / "tests" / "e2e" / "d3dprobe" / "d3dprobe.exe"
    return h.run(exe, windows_path(REPO / "resources" / effect), level, limit(DEVICE_TRIES_SECONDS),
                 timeout=DEVICE_TRIES_SECONDS + 100)


def test_both_effects_load_through_d3dx_and_draw_the_frame_as_the_model_says(h):
    for effect, level, third, default in EFFECTS:
        code, lines = probe(h, effect, level)
        kinds = {k for line in lines for k in line}
        check(code == 0 and {"device", "effect", "draw"} <= kinds, f"{effect}: exit {code}, printed {lines}")
        fx = next(line["effect"] for line in lines if "effect" in line)
        check(fx["hr"] == "0x00000000" and fx["valid"] == "0x00000000", f"{effect}: {fx}")
        found = [name for name in ("technique", "pass", "VK_Texture", "Samp", "VK_TexSize", third) if fx[name]]
        check(len(found) == 6 and fx["parameters"] == 4 and fx["techniques"] == 1, f"{effect}: found only {found}")
        check(fx["third_default"] == default, f"{effect}: {third} defaults to {fx['third_default']}")
        draws = {d["client"]: d for d in (line["draw"] for line in lines if "draw" in line)}
        check(set(draws) == {16, 40, 56}, f"{effect}: drew {sorted(draws)}")
        for client, d in draws.items():
            check(all(d[k] == "0x00000000" for k in ("begin", "pass", "drawn", "read")) and d["passes"] == 1,
                  f"{effect} at {client}: {d}")
            # Scaled drawings against the model; the bicubic sum rounds differently on the GPU.
            check(0 <= d["max_diff"] <= (1 if level == 2 else 3), f"{effect} at {client}: {d}")
        # At 1:1 the sharpened bilinear frame comes back as it went in.
        if level == 2:
            check(draws[16]["exact_misses"] == 0, f"{effect} at 1:1: {draws[16]}")


def test_the_directx_version_reads_9(h):
    # A script shows what it read by jumping to a label of that name: the error dialog names it.
    game = h.game(project=compile_game([("main.vks", "*SYSTEM_START\ngoto \"DX:\" + str(sys_directx)\n")]))
    engine = game.start()
    label = shown_label(h)
    check_exit(engine, 20, "the run did not end with exit code 0")
    check(label == "DX:9", f"the script read {label!r}")


# --- the engine presenting through Direct3D ---

def gpu_scene_game(h, mode, cpu_sizes=(), **project):
    """The pictures' scene in a game whose vkcfg.dat chooses a Direct3D drawing mode; the frame
    the native build composes for it (presented at its own size); and what the CPU's smooth
    scaling presents at each of `cpu_sizes`."""
    game = h.game(project={**compile_game([("main.vks", SCENE)], title="場面", width=SCENE_SIZE[0],
                                          height=SCENE_SIZE[1], **project), **scene_pictures()})
    native = h.native_scene(game, SCENE_SIZE, *cpu_sizes)
    (game.dir / "vkcfg.dat").write_bytes(settings_file(mode))
    return game, read_png(native[SCENE_SIZE]), {size: read_png(native[size]) for size in cpu_sizes}


def wait_for_picture(h, window, want, name, tolerance=0, timeout=30):
    """Captures the window until its picture is `want` (each channel within `tolerance`); the
    first Direct3D picture can take seconds under Wine."""
    found = []

    def same():
        found[:] = [difference(read_png(h.capture(window["hwnd"], name)), want, tolerance)]
        return found[0] is None
    try:
        h.wait_until(same, timeout=timeout)
    except TestFailure as e:
        said = boxes_said(h)
        raise TestFailure(f"{name}: {found[0] if found else e}" + (f"; the engine showed {said}" if said else ""))


def boxes_said(h):
    """What the message boxes now shown say: the engine's word on a device it could not make."""
    return [" ".join(c["text"] for c in h.controls(box["hwnd"]) if c["text"]) for box in h.message_boxes()]


def bicubic_model(picture, texture_size, client, step=1):
    """What BicubicEffect draws of `picture` (the game's frame at its own size, in a frame texture
    of `texture_size` whose texels outside the game are black) in a window of `client` pixels:
    {(x, y): (r, g, b)} for every `step`th pixel (the engine's quad, display/present/frame_quad.cpp,
    and the reference model of display/present/shader_model.cpp)."""
    tw, th = texture_size
    cw, ch = client
    qx, qy = cw * tw / picture.width, ch * th / picture.height
    lo, hi = -0.00001, 0.99999  # the quad's texture edges

    def texel(x, y):
        x, y = min(max(x, 0), tw - 1), min(max(y, 0), th - 1)
        return picture.rgb(x, y) if x < picture.width and y < picture.height else (0, 0, 0)

    def weights(f):
        return (-f ** 3 + 2 * f * f - f, f ** 3 - 2 * f * f + 1, -f ** 3 + f * f + f, f ** 3 - f * f)

    out = {}
    for y in range(0, ch, step):
        v = lo + (hi - lo) * y / qy
        wy = weights((v - 1 / th) * th % 1.0)
        ty = [math.floor((v + j / th) * th) for j in range(-1, 3)]
        for x in range(0, cw, step):
            u = lo + (hi - lo) * x / qx
            wx = weights((u - 1 / tw) * tw % 1.0)
            tx = [math.floor((u + i / tw) * tw) for i in range(-1, 3)]
            sums = [0.0, 0.0, 0.0]
            for j in range(4):
                for i in range(4):
                    t = texel(tx[i], ty[j])
                    for c in range(3):
                        sums[c] += wy[j] * wx[i] * t[c]
            out[(x, y)] = tuple(min(max(round(s), 0), 255) for s in sums)
    return out


def model_difference(picture, model, tolerance):
    """None when every pixel of `model` is in `picture` within `tolerance`, else the worst."""
    worst = max(model, key=lambda p: max(abs(a - b) for a, b in zip(picture.rgb(*p), model[p])))
    off = max(abs(a - b) for a, b in zip(picture.rgb(*worst), model[worst]))
    return None if off <= tolerance else f"{worst}: {picture.rgb(*worst)} instead of {model[worst]} (off by {off})"


def test_the_frame_at_one_to_one_is_the_composed_frame_at_both_levels_and_on_the_frame_thread(h):
    cases = [("sharp", GPU_SHARP, 0, {}), ("bicubic", GPU_BICUBIC, 3, {}),
             ("sharp-frame-thread", GPU_SHARP, 0, {"frame_thread": 1})]
    for name, mode, tolerance, project in cases:
        game, want, _ = gpu_scene_game(h, mode, **project)
        engine = game.start()
        window = h.find_window(cls=game.window_class)
        wait_for_picture(h, window, want, name, tolerance)
        h.close(window["hwnd"])
        check_exit(engine, 20, f"{name}: the run did not end with exit code 0")


def test_a_window_at_twice_the_size_shows_the_bicubic_effects_picture_after_the_device_is_made_again(h):
    """The window's size change asks for a new device; the frame then goes through the bicubic
    effect, which the CPU's smooth scaling does not match."""
    w, ht = SCENE_SIZE
    client = (2 * w, 2 * ht)
    game, frame, cpu = gpu_scene_game(h, GPU_BICUBIC, [client])
    model = bicubic_model(frame, (512, 256), client, step=5)
    check(model_difference(cpu[client], model, 3) is not None, "the CPU's scaling matches the effect: no test")
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    wait_for_picture(h, window, frame, "one-to-one", 3)
    check(h.driver("resize", window["hwnd"], *client)[0] == 0, f"could not size the window to {client}")
    found = []

    def drawn():
        found[:] = [model_difference(read_png(h.capture(window["hwnd"], "twice")), model, 3)]
        return found[0] is None
    try:
        h.wait_until(drawn, timeout=30)
    except TestFailure:
        raise TestFailure(f"at twice the size: {found[0]}")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


SPRITE_SIZE = (96, 64)
SPRITE_OPACITY = 192


def sprite_picture():
    """Colours and alpha over their whole ranges."""
    w, ht = SPRITE_SIZE
    return [[((x * 5) & 255, (y * 4) & 255, (x * y) & 255, (x * 8 + y * 3) & 255) for x in range(w)] for y in range(ht)]


def sprite_script(blend, then, between=""):
    """A sprite layer made from the sprite's picture, then `between`, then captured (drawn with its
    opacity and blend mode over black and read back) into its own picture; then `then`. The layers
    stay hidden."""
    w, ht = SPRITE_SIZE
    return (f'    layer path="picture" file="sprite.png" priority=20 visible=0\n'
            f'    layer path="shot" file="" width={w} height={ht} priority=21 visible=0 blend={blend} '
            f'opacity={SPRITE_OPACITY} sprite_scalex=10000 sprite_scaley=10000\n'
            f'    layerop path="picture" second="shot" sprite\n' + between +
            f'    layer path="shot" capture=1\n' + then)


# Full screen and back between the sprite's paste and its capture: the device is made again twice.
FULL_SCREEN_AND_BACK = ("    window window=0 fullscreen=1\n    wait frames=3\n"
                        "    window window=0 fullscreen=0\n    wait frames=3\n")


def test_a_sprite_captured_in_mode_0_reads_back_as_the_normal_blend_over_black(h):
    """Also with the device made again between the paste and the capture: the sprite's tiles are
    made again on the new device."""
    rows = sprite_picture()
    for name, between in (("at once", ""), ("after full screen", FULL_SCREEN_AND_BACK)):
        check_sprite_capture(h, name, rows, between)


def wait_for_end(h, engine, name, timeout=60):
    """Waits for a run that ends by itself. A box meanwhile (the engine saying why it could not
    draw with Direct3D, or any error) fails the test with what it says."""
    h.wait_until(lambda: not engine.running() or h.message_boxes(), timeout=timeout,
                 message=f"{name}: the run did not end")
    said = boxes_said(h)
    check(not said, f"{name}: the engine showed {said}")
    check_exit(engine, 20, f"{name}: the run did not end with exit code 0")


def check_sprite_capture(h, name, rows, between):
    script = "*SYSTEM_START\n" + sprite_script(0, '    fileop layer="shot" file="shot" png\n    endprogram\n',
                                               between)
    game = h.game(project={**compile_game([("main.vks", script)], title="sprite", width=SCENE_SIZE[0],
                                          height=SCENE_SIZE[1]), "sprite.png": png(*SPRITE_SIZE, rows)})
    (game.dir / "vkcfg.dat").write_bytes(settings_file(GPU_SHARP))
    engine = game.start()
    wait_for_end(h, engine, name)
    check((game.dir / "shot.png").exists(), f"{name}: the capture wrote no picture")
    shot = read_png(game.dir / "shot.png")
    check((shot.width, shot.height) == SCENE_SIZE,
          f"{name}: the capture is {shot.width}x{shot.height}, not the window's size")
    worst, at = 0, None
    for y in range(SCENE_SIZE[1]):
        for x in range(SCENE_SIZE[0]):
            if x < SPRITE_SIZE[0] and y < SPRITE_SIZE[1]:
                r, g, b, a = rows[y][x]
                want = tuple(round(c * a / 255 * SPRITE_OPACITY / 256) for c in (r, g, b))
            else:
                want = (0, 0, 0)
            off = max(abs(p - q) for p, q in zip(shot.rgb(x, y), want))
            if off > worst:
                worst, at = off, (x, y, shot.rgb(x, y), want)
    check(worst <= 3, f"{name}: the capture is off by {worst} at {at}")


def test_frames_after_a_capture_in_darken_mode_still_show_the_scene(h):
    """The capture leaves the device in the states of its blend mode; darken would turn every
    later frame black."""
    script = SCENE.replace("    wait frames=2147483647\n", sprite_script(7, "    wait frames=2147483647\n"))
    game = h.game(project={**compile_game([("main.vks", script)], title="場面", width=SCENE_SIZE[0],
                                          height=SCENE_SIZE[1]), **scene_pictures(),
                           "sprite.png": png(*SPRITE_SIZE, sprite_picture())})
    want = read_png(h.native_scene(game, SCENE_SIZE)[SCENE_SIZE])
    (game.dir / "vkcfg.dat").write_bytes(settings_file(GPU_SHARP))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    wait_for_picture(h, window, want, "after-capture")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
    check(not h.error_dialogs(), "the run reported an error")


def dismiss_box(h, text):
    """Waits for the message box that says `text` and answers OK."""
    def box():
        return next((w for w in h.message_boxes() if any(text in c["text"] for c in h.controls(w["hwnd"]))), None)
    found = h.wait_until(box, timeout=60, message=f"no box saying {text!r}")
    h.click(found["hwnd"], control_id=IDOK)
    h.wait_gone(found["hwnd"])


def test_without_direct3d_the_game_says_so_and_draws_with_gdi(h):
    game, want, _ = gpu_scene_game(h, GPU_BICUBIC)
    engine = game.start(dll_overrides="d3d9=d")
    dismiss_box(h, "[DX]オブジェクトを生成できませんでした。")
    dismiss_box(h, "GPU描画が出来ませんでした。CPU描画に移行します。")
    window = h.find_window(cls=game.window_class)
    wait_for_picture(h, window, want, "gdi")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


QUARTERS = [[(200, 40, 40), (40, 180, 60)], [(50, 70, 210), (230, 220, 90)]]


def quarters_picture(w, ht):
    return png(w, ht, [[QUARTERS[y * 2 // ht][x * 2 // w] for x in range(w)] for y in range(ht)])


def quarter_points(w, ht):
    """The middle of each quarter of a w x ht client and its colour."""
    return {(x * w // 4, y * ht // 4): QUARTERS[y // 2][x // 2] for y in (1, 3) for x in (1, 3)}


def shows(h, window, name, points, tolerance=0, seen=None):
    """Whether a capture of the window has each point's colour (each channel within `tolerance`);
    `seen`, a dict, receives what it had."""
    shot = read_png(h.capture(window["hwnd"], name))
    if any(x >= shot.width or y >= shot.height for x, y in points):
        # Captured before the window took its new size.
        return False
    got = {p: shot.rgb(*p) for p in points}
    if seen is not None:
        seen.update(got)
    return all(max(abs(a - b) for a, b in zip(got[p], colour)) <= tolerance for p, colour in points.items())


def test_full_screen_draws_the_frame_fitted_between_black_bars_and_the_window_comes_back(h):
    """640 x 480 on the 1280 x 1024 screen: fitted to the width, twice the size, 32 rows of black
    above and below; the device is made again for full screen and again for the window."""
    w, ht = 640, 480
    quarters = quarters_picture(w, ht)
    script = SWITCH.replace("*SYSTEM_START\n", '*SYSTEM_START\n    layer path="bg" file="quarters.png" priority=1\n')
    game = h.game(project={**compile_game([("main.vks", script)], title="screen"), "quarters.png": quarters})
    (game.dir / "vkcfg.dat").write_bytes(settings_file(GPU_SHARP))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["full 0"], message="the script never got ready")

    in_window = {(w // 4, ht // 4): QUARTERS[0][0], (3 * w // 4, 3 * ht // 4): QUARTERS[1][1]}
    h.wait_until(lambda: shows(h, window, "window", in_window), timeout=30, message="the window's picture")
    check(h.driver("command", window["hwnd"], 2)[0] == 0, "the command could not be sent")
    sw, sh = SCREEN
    top = (sh - ht * sw // w) // 2
    full = {(sw // 2, top // 2): (0, 0, 0), (sw // 2, sh - 1 - top // 2): (0, 0, 0),
            (sw // 4, top + ht // 2): QUARTERS[0][0], (3 * sw // 4, top + ht // 2): QUARTERS[0][1],
            (sw // 4, sh - top - ht // 2): QUARTERS[1][0], (3 * sw // 4, sh - top - ht // 2): QUARTERS[1][1]}
    h.wait_until(lambda: shows(h, window, "full-screen", full), timeout=30, message="the full-screen picture")
    check(h.driver("command", window["hwnd"], 3)[0] == 0, "the command could not be sent")
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["full 0"], message="the window never came back")
    h.wait_until(lambda: shows(h, window, "window-again", in_window), timeout=30,
                 message="the window's picture again")
    check(not h.message_boxes(), "a message box")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


FIT = """*SYSTEM_START
    layer path="bg" file="quarters.png" priority=1
    sys_menucommand = 0
    window window=0 title="fit 0"
*LOOP
    if sys_menucommand > 0
        window window=0 fitwidth=sys_menucommand
        window window=0 title="fit " + str(sys_menucommand)
        sys_menucommand = 0
    end
    wait frames=1
    goto *LOOP
"""


def test_a_still_picture_shows_after_the_window_is_fitted_to_a_new_width_under_both_effects(h):
    """Nothing in the scene changes when the window is sized: the picture is drawn again at the new
    size all the same. The window starts in the screen's corner: Wine reads a Direct3D window's
    picture back from the X server, which has none for a part beyond the screen's edge, and the
    whole capture then comes back black (the screen itself shows the picture)."""
    w, ht = 320, 240
    for name, mode in (("sharp", GPU_SHARP), ("bicubic", GPU_BICUBIC)):
        game = h.game(project={**compile_game([("main.vks", FIT)], title="fit", width=w, height=ht),
                               "quarters.png": quarters_picture(w, ht)})
        (game.dir / "vkcfg.dat").write_bytes(settings_file(mode))
        engine = game.start()
        window = h.find_window(cls=game.window_class)
        h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["fit 0"], message=f"{name}: no script")
        left, top, right, bottom = h.state(window["hwnd"])["window"]
        check(h.driver("move", window["hwnd"], 0, 0, right - left, bottom - top)[0] == 0, "the window did not move")
        for width in (800, 500):
            client = (width, ht * width // w)
            check(h.driver("command", window["hwnd"], width)[0] == 0, "the command could not be sent")
            h.wait_until(lambda: h.state(window["hwnd"])["client"] == [0, 0, *client], timeout=20,
                         message=f"{name}: the client area never became {client}")
            seen = {}
            try:
                h.wait_until(lambda: shows(h, window, f"{name}-{width}", quarter_points(*client), 2, seen), timeout=20)
            except TestFailure:
                raise TestFailure(f"{name} at {client}: the window shows {seen}")
        h.close(window["hwnd"])
        check_exit(engine, 20, f"{name}: the run did not end with exit code 0")
