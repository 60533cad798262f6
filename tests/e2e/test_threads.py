"""The frame thread and the main thread under Wine, in frame-thread mode: files dropped again and
again while a script reads them, the tray menu asked and closed without a choice, the cursor
hidden and shown again, errors reported while the frame thread holds the presentation lock, each
ending with a clean quit. (The storm of resizes and repaints is in test_demo.py.)"""

from harness import IDYES, check, check_exit, close_error_dialog, compile_game

WM_RBUTTONUP = 0x0205
TRAY_ICON_ID = 123
DROPS = 150


def titled(h, hwnd, prefix, timeout=30):
    """Waits until the window's title starts with `prefix`; returns the title."""
    def title():
        code, values = h.driver("text", hwnd)
        return values[0] if code == 0 and values and values[0].startswith(prefix) else None
    return h.wait_until(title, timeout=timeout, message=f"no title starting {prefix!r}")


def quit_cleanly(h, engine, hwnd):
    h.close(hwnd, answer=IDYES)
    check_exit(engine, 30, "the run did not end with exit code 0")
    check(not h.error_dialogs(), "the engine reported an error")


# Drop r holds r % 5 + 1 names, name i being 10 r + i. Each frame the script reads every name of
# the list it sees, a thousand times over; a name that is not its drop's, or more names than the
# drop had, is torn. Now and then it lowers the count it sees, as scripts may.
DROP_READER = """global int n
global int r
global int i
global int seen
global int torn
global int last
*SYSTEM_START
    window window=0 title="drops 0"
    loop
        loop 1000
            n = sys_dropcount
            if n > 0
                r = num(sys_dropfile[0]) / 10
                i = 0
                loop n
                    if sys_dropfile[i] != str(10 * r + i)
                        torn += 1
                    end
                    i += 1
                end
                if n > r % 5 + 1
                    torn += 1
                end
                if r != last
                    last = r
                    seen += 1
                    if seen % 3 == 0
                        sys_dropcount = 1
                    end
                    window window=0 title="drops " + str(seen) + " last " + str(last) + " torn " + str(torn)
                end
            end
        end
        wait frames=1
    end
"""


def test_files_dropped_again_and_again_reach_a_reading_script_whole(h):
    game = h.game(project=compile_game([("main.vks", DROP_READER)], frame_thread=1))
    engine = game.start()
    win = h.find_window(cls=game.window_class)
    titled(h, win["hwnd"], "drops 0")
    code, _ = h.driver("drop", win["hwnd"], DROPS, timeout=120)
    check(code == 0, "the drops could not be made")

    def last_drop_read():
        check(engine.running() and not h.error_dialogs(), "the script's reads failed (error dialog or end of the run)")
        code, values = h.driver("text", win["hwnd"])
        title = values[0] if code == 0 and values else ""
        return title if f" last {DROPS} " in title else None
    title = h.wait_until(last_drop_read, timeout=30, message="the last drop never reached the script")
    check(title.endswith(" torn 0"), f"the script read torn lists: {title!r}")
    check(engine.running(), "the engine ended while files were dropped")
    quit_cleanly(h, engine, win["hwnd"])


# The tray menu: the menu command starts at 7; the menu, asked on the frame thread and carried
# out on the main thread, closes without a choice and reports 0.
TRAY_MENU = """*SYSTEM_START
    sys_menucommand = 7
    window window=0 title="menu ready"
    loop
        if sys_menucommand == 0
            window window=0 title="menu closed"
            break
        end
        wait frames=1
    end
    wait frames=2147483647
"""


def test_the_tray_menu_asked_on_the_frame_thread_closes_without_a_choice(h):
    game = h.game(project=compile_game([("main.vks", TRAY_MENU)], frame_thread=1))
    engine = game.start()
    win = h.find_window(cls=game.window_class)
    titled(h, win["hwnd"], "menu ready")
    check(h.driver("tray", win["hwnd"], TRAY_ICON_ID, WM_RBUTTONUP)[0] == 0, "the tray message was not answered")
    titled(h, win["hwnd"], "menu closed")
    quit_cleanly(h, engine, win["hwnd"])


# The cursor's display count belongs to the main thread's input: a count changed on the frame
# thread would leave the cursor showing. H hides it with the mouse input, S shows it again.
CURSOR = """*SYSTEM_START
    window window=0 foreground=1 title="cursor shown"
    loop
        if sys_lastkey == 72
            sys_lastkey = 0
            inputswitches mouse=0
            window window=0 title="cursor hidden"
        elif sys_lastkey == 83
            sys_lastkey = 0
            inputswitches mouse=1
            window window=0 title="cursor back"
        end
        wait frames=1
    end
"""


def cursor_showing(h):
    code, values = h.driver("cursor")
    check(code == 0 and values, "the cursor could not be read")
    return values[0]["showing"]


def test_the_cursor_hidden_on_the_frame_thread_hides_and_shows_again(h):
    game = h.game(project=compile_game([("main.vks", CURSOR)], frame_thread=1))
    engine = game.start()
    win = h.find_window(cls=game.window_class)
    titled(h, win["hwnd"], "cursor shown")
    h.wait_until(lambda: h.state(win["hwnd"])["foreground"], timeout=20, message="the game in front")
    check(cursor_showing(h), "the cursor is hidden at the start")
    for key, title, showing in ((ord("H"), "cursor hidden", False), (ord("S"), "cursor back", True)):
        check(h.driver("key", win["hwnd"], key)[0] == 0, "the key was not taken")
        titled(h, win["hwnd"], title)
        h.wait_until(lambda: cursor_showing(h) == showing, timeout=20,
                     message=f"the cursor {'never came back' if showing else 'still shows'}")
    quit_cleanly(h, engine, win["hwnd"])


# Errors that the frame thread reports while it holds the presentation lock, which the main
# thread's repaints wait for: an image operation's (an area turned inside out, 100093, on line 11)
# and composition's (a rule picture of another size, 100310, found when the frame is drawn), each
# once E is pressed. The main thread shows the dialog once the lock is let go, and the cursor that
# the script hid with it.
WAIT_FOR_E = """*SYSTEM_START
    window window=0 foreground=1 title="ready"
    inputswitches mouse=0
    loop
        if sys_lastkey == 69
            break
        end
        wait frames=1
    end
"""
LOCKED_ERRORS = {
    "image operation": ("""    layer path="pic" file="" width=16 height=16 priority=1
    layerop path="pic" negate left=8 right=4
""", "[場所]\n11 行目"),
    "composition": ("""    layer path="mask" file="" width=8 height=8 priority=1 visible=0
    layer path="top" file="" width=16 height=16 priority=2 rule="mask" rule_phase=100
""", "[mask] 8 x 8"),
}


def test_errors_under_the_frame_threads_lock_show_their_dialog_and_end_the_run(h):
    for case, (statements, needle) in LOCKED_ERRORS.items():
        script = WAIT_FOR_E + statements + "    wait frames=2147483647\n"
        game = h.game(project=compile_game([("main.vks", script)], frame_thread=1, debug=1))
        engine = game.start()
        win = h.find_window(cls=game.window_class)
        titled(h, win["hwnd"], "ready")
        h.wait_until(lambda: h.state(win["hwnd"])["foreground"], timeout=20, message=f"{case}: the game in front")
        h.wait_until(lambda: not cursor_showing(h), timeout=20, message=f"{case}: the cursor still shows")
        check(h.driver("key", win["hwnd"], ord("E"))[0] == 0, f"{case}: the key was not taken")
        dialog, text = h.error_dialog_text()
        check(needle in text.replace("\r\n", "\n"), f"{case}: the dialog does not tell the error: {text!r}")
        controls = {c["id"]: c for c in h.controls(dialog["hwnd"])}
        with_line = case == "image operation"
        check(controls.get(1033, {}).get("enabled") == with_line,
              f"{case}: the Edit button {'lost' if with_line else 'got'} the script's line")
        h.wait_until(lambda: cursor_showing(h), timeout=20, message=f"{case}: the cursor stays hidden over the dialog")
        close_error_dialog(h, dialog)
        check_exit(engine, 30, f"{case}: the run did not end with exit code 0 after the dialog")
        check(not h.error_dialogs(), f"{case}: a second dialog opened")
