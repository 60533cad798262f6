"""Screen modes under Wine: the main window with a menu bar to full screen and back, the other
windows' places kept, also on the frame thread; inside a virtual desktop, which offers other
modes, the screen takes the mode of the game's size and gets its own back."""

import subprocess

from harness import SCREEN, WINESERVER, check, check_exit, compile_game, limit

# Menu command 2 asks for full screen, 3 for the window; the title tells the state.
SWITCH = """global int f
*SYSTEM_START
    definemenu path="bar/" text="bar" key=1
    definemenu path="bar/a" text="項目" key=1 id=9
    window window=0 menu="bar/"
    sys_menucommand = 0
    window window=0 title="full 0"
*LOOP
    if sys_menucommand == 2 || sys_menucommand == 3
        window window=0 fullscreen=sys_menucommand == 2
        windowinfo window=0 out=f fullscreen
        window window=0 title="full " + str(f)
        sys_menucommand = 0
    end
    wait frames=1
    goto *LOOP
"""

HOLD_TITLE = "ほかのウィンドウ"


# The main window's way to the screen as the engine's trace gives it, once a run each.
WINDOW_STEPS = ["main window: made at ", "main window: show asked at ", "main window: visible at ",
                "main window: first frame presented at "]


def check_traced_in_order(process, starts):
    """The engine's trace holds a line beginning with each of `starts`, in this order."""
    lines = process.trace_lines()
    at = 0
    for start in starts:
        found = next((i for i in range(at, len(lines)) if lines[i].startswith(start)), None)
        check(found is not None, f"the trace has no line {start!r} after line {at}: {lines}")
        at = found + 1


def title_becomes(h, window, want):
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == [want], message=f"the title never became {want!r}")


def check_full_screen_and_back(h, frame_thread):
    driver = h.build_dir / "tests" / "e2e" / "testdriver" / "testdriver.exe"
    h.start(str(driver), "hold", HOLD_TITLE, "100", "120", "400", "300", name="hold", speaks_first=True)
    other = h.find_window(title=HOLD_TITLE)
    other_before = h.state(other["hwnd"])["window"]

    game = h.game(project=compile_game([("main.vks", SWITCH)], title="screen", frame_thread=frame_thread))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    title_becomes(h, window, "full 0")
    before = h.state(window["hwnd"])
    check(before["client"] == [0, 0, 640, 480], f"the client area under the menu bar is {before['client']}")

    check(h.driver("command", window["hwnd"], 2)[0] == 0, "the command could not be sent")
    title_becomes(h, window, "full 1")
    screen = h.driver("screen")[1][0]
    want = [0, 0, screen["width"], screen["height"]]
    h.wait_until(lambda: h.state(window["hwnd"])["window"] == want, timeout=20,
                 message=f"the full-screen window is at {h.state(window['hwnd'])['window']}, not {want}")
    check(h.state(window["hwnd"])["client"] == want, "the full-screen window has a frame")
    h.capture(window["hwnd"], "full-screen")

    # Another window moved meanwhile goes back where it was.
    check(h.driver("move", other["hwnd"], 600, 500, 400, 300)[0] == 0, "the other window could not be moved")
    check(h.driver("command", window["hwnd"], 3)[0] == 0, "the command could not be sent")
    title_becomes(h, window, "full 0")
    # Its frame comes back with a sizing border for a few frames, then as it was.
    h.wait_until(lambda: {k: h.state(window["hwnd"])[k] for k in ("window", "client")} ==
                 {k: before[k] for k in ("window", "client")}, timeout=20,
                 message=f"the window came back as {h.state(window['hwnd'])}, not {before}")
    check(h.state(other["hwnd"])["window"] == other_before,
          f"the other window is at {h.state(other['hwnd'])['window']}, not back at {other_before}")
    screen_after = h.driver("screen")[1][0]
    check((screen_after["width"], screen_after["height"]) == (screen["width"], screen["height"]),
          "the screen size was not restored")
    check(not h.error_dialogs(), "an error was reported")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
    mode = f"{screen['width']}x{screen['height']}x"
    check_traced_in_order(engine, WINDOW_STEPS + [f"full screen: asked {mode}", f"windowed: asked {mode}"])


def test_full_screen_covers_the_screen_and_the_window_comes_back(h):
    check_full_screen_and_back(h, frame_thread=0)


def test_full_screen_and_back_from_the_frame_thread(h):
    check_full_screen_and_back(h, frame_thread=1)


def test_xvfb_offers_one_screen(h):
    # What the tests above rely on: one 1280 x 1024 screen whose modes all have that size.
    code, values = h.driver("screen")
    check(code == 0 and (values[0]["width"], values[0]["height"]) == SCREEN, f"the screen is {values}")
    check(all(m[:2] == list(SCREEN) for m in values[0]["modes"]), f"other modes: {values[0]['modes']}")


DESKTOP = "vk"


def test_inside_a_virtual_desktop_full_screen_changes_the_mode_and_back(h):
    def drive(*args):
        return h.driver(*args, "--desktop", DESKTOP)

    def title(hwnd):
        code, values = drive("text", hwnd)
        return values[0] if code == 0 and values else None

    def screen():
        code, values = drive("screen")
        check(code == 0 and values, "the desktop's screen could not be read")
        return values[0]["width"], values[0]["height"]

    game = h.game(project=compile_game([("main.vks", SWITCH)], title="screen"))

    def bare_screen_back():
        # The virtual desktop's modes stay with the prefix's display settings until its programs
        # start again: the next test gets the bare screen back.
        subprocess.run([WINESERVER, "-k"], env=h.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=limit(60))
        subprocess.run([WINESERVER, "-w"], env=h.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=limit(60))
        code, values = h.driver("screen")
        check(code == 0 and (values[0]["width"], values[0]["height"]) == SCREEN, f"the screen stays {values}")
    h.after_test(bare_screen_back)
    h.desktops.append(DESKTOP)
    desktop = h.start("explorer", f"/desktop={DESKTOP},1024x768", game.exe, cwd=game.dir, name="desktop",
                      traces_engine=True)

    def found():
        code, values = drive("find", "--class", game.window_class, "--visible")
        return values[0] if code == 0 and values else None
    window = h.wait_until(found, timeout=60, message="the game never showed in the virtual desktop")
    hwnd = window["hwnd"]
    h.wait_until(lambda: title(hwnd) == "full 0", message="the script never got ready")
    check(screen() == (1024, 768), f"the virtual desktop is {screen()}")
    before = drive("state", hwnd)[1][0]

    # A 4:3 desktop: the smallest 4:3 mode that holds 640 x 480 is that size itself.
    check(drive("command", hwnd, 2)[0] == 0, "the command could not be sent")
    h.wait_until(lambda: title(hwnd) == "full 1", message="full screen never came")
    h.wait_until(lambda: screen() == (640, 480), timeout=20, message=f"the mode stayed {screen()}")
    h.wait_until(lambda: drive("state", hwnd)[1][0]["window"] == [0, 0, 640, 480], timeout=20,
                 message="the window does not cover the screen")

    check(drive("command", hwnd, 3)[0] == 0, "the command could not be sent")
    h.wait_until(lambda: title(hwnd) == "full 0", message="the window never came back")
    h.wait_until(lambda: screen() == (1024, 768), timeout=20, message=f"the mode stayed {screen()}")
    h.wait_until(lambda: drive("state", hwnd)[1][0]["window"] == before["window"], timeout=20,
                 message="the window did not come back to its place")
    check_traced_in_order(desktop, WINDOW_STEPS + ["full screen: asked 640x480x", "windowed: asked 1024x768x"])
    check(drive("close", hwnd)[0] == 0, "the window could not be closed")
