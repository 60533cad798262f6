"""The demo game as a player starts it: after its opening movie (a failed play would be reported)
its script computes in worker threads while the scenes run over its stage (pictures, a frame
archive animation, music, a click) round after round, and, given the argument "quick", it ends
itself through the end-program command after one. Each start keeps its count, a log and a
picture in a save file that the next start loads, and every way out marks there last that the
start got to its end; each round is counted in a save file of its own. Its settings beside it
draw with Direct3D: a device that could not be made, or made again, would say so in a message
box."""

import sys

from harness import CPU_NEAREST, REPO, TestFailure, check, check_exit, limit, settings_file
from pictures import read_png, read_save, saved_picture, saved_values

sys.path.insert(0, str(REPO / "tools"))
import demo  # noqa: E402
import demo_assets  # noqa: E402


def demo_game(h, *settings):
    """The demo's game folder: its pack, and its opening movie beside it."""
    game = h.game(project=demo.game_files(*settings))
    for name, data in demo.loose_files().items():
        (game.dir / name).write_bytes(data)
    return game


TITLE = "Velkor デモ"
def check_ended(h, engine, game, timeout, what="the demo"):
    """Waits for the demo to end, and checks that it ended with 0 and without a crash (check_exit),
    through its way out, which marks the end of its start in its save."""
    check_exit(engine, timeout, f"{what} did not end with exit code 0")
    started, ended = demo.last_start_and_end(game.dir)
    check(started and ended == started, f"{what} did not mark its end: start {started}, the last marked {ended}")
    check(not h.error_dialogs(), f"{what} reported an error")


def rounds_played(game):
    """The rounds the demo has counted in save\\rounds.sd (0 before the first has ended)."""
    try:
        return saved_values(read_save(game.dir / "save" / "rounds.sd")[1][1])[0]
    except FileNotFoundError:
        return 0


def find_demo_window(h, game):
    # Found by its title: the title is read through the engine's main thread, which may be too
    # busy to answer at first (an empty title).
    return h.find_window(cls=game.window_class, title=TITLE)


def test_demo_computes_in_threads_and_ends_through_end_program(h):
    game = demo_game(h)
    engine = game.start("quick")
    find_demo_window(h, game)
    check_ended(h, engine, game, 60)
    check(rounds_played(game) == 1, f"the demo ended after {rounds_played(game)} rounds, not one")


def centre(at):
    return at[0] + demo.BADGE_SIZE // 2, at[1] + demo.BADGE_SIZE // 2


def test_demo_start_loads_the_count_log_and_picture_its_last_start_saved(h):
    game = demo_game(h)
    save = game.dir / "save" / "demo.sd"
    for start in (1, 2):
        # Without "quick" the demo runs until its window is closed: the test looks at it first.
        engine = game.start()
        window = find_demo_window(h, game)
        own = demo.BADGE_COLOURS[start % 3]
        last = demo.BADGE_COLOURS[(start - 1) % 3]

        # The stage shows this start's badge and, from the second start on, the last one's
        # picture loaded from the save beside it; the picture at the memo's place is the
        # background's otherwise.
        def shown(name=f"start-{start}"):
            shot = read_png(h.capture(window["hwnd"], name))
            return shot.rgb(*centre(demo.BADGE_AT)) == own and (shot.rgb(*centre(demo.MEMO_AT)) == last) == (start > 1)

        h.wait_until(shown, timeout=20, message=f"start {start}: the badges")
        check(not h.message_boxes(), f"start {start}: a message box")
        if start == 1:
            # The animated GIF shows its first frame, the star's first colour (within one: an opaque
            # pixel of a picture with alpha blends at 255/256).
            star = (demo_assets.STAR_AT[0] + demo_assets.STAR // 2, demo_assets.STAR_AT[1] + demo_assets.STAR // 2)

            def first_frame():
                got = read_png(h.capture(window["hwnd"], "star")).rgb(*star)
                return all(abs(a - b) <= 1 for a, b in zip(got, demo_assets.STAR_COLOURS[0]))
            h.wait_until(first_frame, timeout=20, message="the GIF's first frame")
        h.close(window["hwnd"])
        check_ended(h, engine, game, 30, f"start {start}")

        entries = read_save(save)
        check(sorted(entries) == [1, 2, 3] + ([4] if start > 1 else []) + [demo.ENDED_SLOT],
              f"start {start} saved slots {sorted(entries)}")
        check(saved_values(entries[1][1]) == [start], f"start {start} saved the count {saved_values(entries[1][1])}")
        log = saved_values(entries[2][1])
        expected = [f"{n}回目の起動" for n in range(1, start + 1)] + [""] * (4 - start)
        check(log == expected, f"start {start} saved the log {log}")
        # Its own badge, and the last start's as it loaded it back.
        for slot, colour in ((3, own), (4, last))[:start]:
            width, height, rows = saved_picture(entries[slot][1])
            check((width, height) == (demo.BADGE_SIZE, demo.BADGE_SIZE), f"slot {slot}: a picture of {width}x{height}")
            check(rows[height // 2][width // 2] == colour + (255,), f"slot {slot}: {rows[height // 2][width // 2]}")


def test_demo_on_the_frame_thread_survives_a_storm_of_resizes_and_repaints(h):
    # The window procedure repaints and resizes on the main thread while the frame thread
    # composes and presents.
    game = demo_game(h, "frame_thread = 1")
    engine = game.start()
    window = find_demo_window(h, game)
    badge = demo.BADGE_COLOURS[1]

    def badge_shown(name):
        return read_png(h.capture(window["hwnd"], name)).rgb(*centre(demo.BADGE_AT)) == badge

    h.wait_until(lambda: badge_shown("before"), timeout=20, message="the badge before the storm")
    code, _ = h.driver("storm", window["hwnd"], 200, timeout=300)
    check(engine.running(), "the demo ended in the storm")
    check(code == 0, "the storm could not size the window")
    check(not h.message_boxes(), "the demo showed a message in the storm")
    # Back at its size, the window still shows the running game.
    h.wait_until(lambda: badge_shown("after"), timeout=20, message="the badge after the storm")
    h.close(window["hwnd"])
    check_ended(h, engine, game, 30)


IDYES, IDNO = 6, 7
VK_RBUTTON = 2
FAST, QUIT, ASK = 11, 19, "デモを終了しますか？"


def menu_bar(h, window):
    """The items of the window's menu bar, or None while it has none."""
    code, values = h.driver("menu", window["hwnd"])
    return values[0] if code == 0 and values and values[0] else None


def fast_checked(h, window):
    items = menu_bar(h, window)
    return items is not None and items[0]["sub"][0]["checked"]


def test_demo_menus_act_and_quitting_asks_first(h):
    game = demo_game(h)
    engine = game.start()
    window = find_demo_window(h, game)

    items = h.wait_until(lambda: menu_bar(h, window), timeout=20, message="the demo has no menu bar")
    check([i["text"] for i in items] == ["ゲーム", "ヘルプ"], f"the menu bar reads {items!r}")
    check([i["text"] for i in items[0]["sub"]] == ["速く", "フルスクリーン", "", "終了"],
          f"the game menu reads {items[0]['sub']!r}")
    check(h.state(window["hwnd"])["client"] == [0, 0, 640, 480], "the menu bar took the picture's place")

    # A right click opens the game menu; its first item makes the demo faster and gets its mark.
    rect = h.state(window["hwnd"])["window"]
    check(h.driver("mouse", (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)[0] == 0, "the mouse could not move")
    check(h.driver("press", VK_RBUTTON, "down")[0] == 0, "the right button could not be pressed")
    check(h.driver("popup", window["hwnd"], "--choose", 1, "--timeout", int(limit(20) * 1000), timeout=50)[0] == 0,
          "the right click opened no menu")
    h.driver("press", VK_RBUTTON, "up")
    h.wait_until(lambda: fast_checked(h, window), timeout=20, message="the chosen item got no check mark")

    # Quitting asks first: No keeps the demo, Yes ends it.
    for answer in (IDNO, IDYES):
        check(h.driver("command", window["hwnd"], QUIT)[0] == 0, "the command could not be sent")
        box = h.wait_until(lambda: next((w for w in h.windows() if w["title"] == TITLE and w["visible"]
                                         and w["hwnd"] != window["hwnd"]), None),
                           timeout=20, message="quitting did not ask")
        check(ASK in [c["text"] for c in h.controls(box["hwnd"])], "the box does not ask about quitting")
        h.click(box["hwnd"], control_id=answer)
        h.wait_gone(box["hwnd"])
        if answer == IDNO:
            check(engine.running(), "No ended the demo")
    check_ended(h, engine, game, 30)


# A thread's loop stack has 64 places: the demo runs past them.
LOOP_STACK = 64


def test_demo_plays_round_after_round_without_end(h):
    game = demo_game(h)
    # Its rounds go faster drawn without Direct3D (Wine draws it in software) and with its speed
    # item, which doubles the frame rate.
    (game.dir / "vkcfg.dat").write_bytes(settings_file(CPU_NEAREST))
    engine = game.start()
    window = find_demo_window(h, game)
    h.wait_until(lambda: menu_bar(h, window), timeout=20, message="the demo has no menu bar")
    check(h.driver("command", window["hwnd"], FAST)[0] == 0, "the command could not be sent")
    h.wait_until(lambda: fast_checked(h, window), timeout=20, message="the speed item got no check mark")
    rounds = LOOP_STACK + 6
    h.wait_until(lambda: rounds_played(game) >= rounds or h.error_dialogs() or not engine.running(), timeout=300,
                 message=f"the demo did not play {rounds} rounds")
    check(not h.error_dialogs(), f"the demo reported an error after {rounds_played(game)} rounds")
    check(engine.running(), f"the demo ended after {rounds_played(game)} rounds")
    h.close(window["hwnd"])
    check_ended(h, engine, game, 30)


def test_demo_effects_show_in_the_window_as_the_native_build_computes_them(h):
    game = h.game(project=demo.game_files())
    expected = read_png(h.native_scene(game, (640, 480))[(640, 480)])
    # The native picture shows a mix of the two badges: the effects ran there at all.
    x0, y0, w, ht = demo.EFFECTS["cross-fade"]
    mixed = expected.rgb(x0 + w // 2, y0 + ht // 2)
    ends = demo.BADGE_COLOURS[0], demo.BADGE_COLOURS[2]
    check(mixed not in ends and all(min(a, b) <= c <= max(a, b) for c, a, b in zip(mixed, *ends)),
          f"the native cross-fade shows {mixed}")
    # The turned badge leaves its white frame's corner: the stage shows there.
    x0, y0, w, ht = demo.EFFECTS["rotation"]
    corner, centre = expected.rgb(x0 + 1, y0 + 1), expected.rgb(x0 + w // 2, y0 + ht // 2)
    check(min(corner) < 250 and all(abs(c - b) <= 2 for c, b in zip(centre, demo.BADGE_COLOURS[1])),
          f"the native turn shows {corner} in its corner and {centre} in its centre")
    engine = game.start()
    window = find_demo_window(h, game)
    found = {}

    def effects_shown():
        shot = read_png(h.capture(window["hwnd"], "effects"))
        for name, (x0, y0, w, ht) in demo.EFFECTS.items():
            wrong = [(x, y) for y in range(y0, y0 + ht) for x in range(x0, x0 + w)
                     if shot.rgb(x, y) != expected.rgb(x, y)]
            found[name] = f"{len(wrong)} pixels differ, such as {wrong[:3]}" if wrong else None
        return not any(found.values())

    try:
        h.wait_until(effects_shown, timeout=30)
    except TestFailure:
        raise TestFailure(f"the effects differ from the native picture: {found}")
    h.close(window["hwnd"])
    check_ended(h, engine, game, 30)
