"""The mouse cursor and the tray icon under Wine, read as the system shows them while the game is
in front: the cursor hidden and shown by the cursor command and by its auto-hide, a cursor made
from a layer, and the box a tray icon of the wrong size brings."""

from harness import MESSAGE_BOX_CLASS, check, check_exit, compile_game
from pictures import png

VK_A = 0x41
HOTSPOT = (5, 6)

# Menu commands choose what the script does; its title says it is done.
CURSOR = """*SYSTEM_START
    layer path="cur" file="cur.png" visible=0 priority=1
    layer path="big" file="big.png" visible=0 priority=2
    sys_menucommand = 0
    window window=0 foreground=1 title="ready"
*LOOP
    if sys_menucommand == 1
        cursor mode=0
        window window=0 title="hidden"
    elif sys_menucommand == 2
        cursor mode=2
        window window=0 title="shown"
    elif sys_menucommand == 3
        cursor mode=1 delay=200 moveshows=1
        window window=0 title="auto"
    elif sys_menucommand == 4
        cursor mode=2 layer="cur" hotx=5 hoty=6
        window window=0 title="picture"
    elif sys_menucommand == 5
        trayicon show=1 layer="big" tip="トレイ"
        window window=0 title="tray"
    end
    sys_menucommand = 0
    wait frames=1
    goto *LOOP
"""


def title_becomes(h, window, want):
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == [want], message=f"the title never became {want!r}")


def cursor(h):
    code, values = h.driver("cursor")
    check(code == 0 and values, "the cursor could not be read")
    return values[0]


def ask(h, window, command, title):
    check(h.driver("command", window["hwnd"], command)[0] == 0, "the command could not be sent")
    title_becomes(h, window, title)


def showing_becomes(h, want, why):
    h.wait_until(lambda: cursor(h)["showing"] == want, timeout=20, message=why)


def test_the_cursor_hides_shows_auto_hides_and_takes_a_layers_picture(h):
    rows = [[(255, 255, 255, 255 if x < 16 else 0) for x in range(32)] for _ in range(32)]
    game = h.game(project={**compile_game([("main.vks", CURSOR)], title="cursor"),
                           "cur.png": png(32, 32, rows), "big.png": png(32, 32, rows)})
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    title_becomes(h, window, "ready")
    h.wait_until(lambda: h.state(window["hwnd"])["foreground"], timeout=20, message="the game in front")
    client = h.state(window["hwnd"])["window"]
    centre = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
    check(h.driver("mouse", *centre)[0] == 0, "the cursor could not be moved")
    showing_becomes(h, True, "the cursor is hidden at the start")

    ask(h, window, 1, "hidden")
    showing_becomes(h, False, "the cursor command did not hide the cursor")
    ask(h, window, 2, "shown")
    showing_becomes(h, True, "the cursor command did not show the cursor")

    # A key held hides the cursor after the delay; a move of the mouse brings it back.
    ask(h, window, 3, "auto")
    check(h.driver("press", VK_A, "down")[0] == 0, "the key could not be pressed")
    showing_becomes(h, False, "the cursor did not hide itself while a key was held")
    h.driver("press", VK_A, "up")
    check(h.driver("mouse", centre[0] + 7, centre[1] + 5)[0] == 0, "the cursor could not be moved")
    showing_becomes(h, True, "a move of the mouse did not bring the cursor back")

    arrow = cursor(h)
    ask(h, window, 4, "picture")
    check(h.driver("mouse", *centre)[0] == 0, "the cursor could not be moved")
    def changed():
        now = cursor(h)
        return now if now["handle"] != arrow["handle"] else None
    h.wait_until(changed, timeout=20, message="the cursor kept its shape")
    code, values = h.driver("menu", window["hwnd"], "cursor")
    check(code == 0 and values and values[0] == {"hotspot": list(HOTSPOT), "size": [32, 32]},
          f"the cursor shown is {values!r}")

    # The box comes while the command runs: the title changes once it is answered.
    check(h.driver("command", window["hwnd"], 5)[0] == 0, "the command could not be sent")
    box = h.wait_until(lambda: next((w for w in h.windows() if w["class"] == MESSAGE_BOX_CLASS and w["visible"]),
                                    None), timeout=20, message="no box about the icon's size")
    text = " ".join(c["text"] for c in h.controls(box["hwnd"]))
    check("ICON ERR." in text and "16x16" in text, f"the box reads {text!r}")
    h.click(box["hwnd"], control_id=1)
    title_becomes(h, window, "tray")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
