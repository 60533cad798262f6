"""Menus under Wine: a menu bar built from the menu tree read back from inside the engine's
process, a chosen item reaching the script, popup menus chosen and cancelled, also on the frame
thread, and the tray icon's menu."""

from harness import check, check_exit, compile_game

WM_RBUTTONUP = 0x0205
TRAY_ICON_ID = 123

# The script reports what it sees in the main window's title.
MENUS = """*SYSTEM_START
    definemenu path="bar/" text="bar" key=1
    definemenu path="bar/file/" text="ファイル" key=1
    definemenu path="bar/file/open" text="開く" key=1 id=101
    definemenu path="bar/file/sep" text="" key=2
    definemenu path="bar/file/recent/" text="最近" key=3 id=103
    definemenu path="bar/file/hidden" text="隠す" key=4 visible=0 id=104
    definemenu path="bar/file/quit" text="終了" key=5 id=105 enabled=0 checked=1
    definemenu path="bar/help" text="ヘルプ" key=2 id=200
    definemenu path="pop/" text="pop" key=1
    definemenu path="pop/one" text="一" key=1 id=301
    definemenu path="pop/two" text="二" key=2 id=302
    window window=0 menu="bar/"
    trayicon show=1 tip="トレイ" menu="pop/"
    sys_menucommand = -1
    window window=0 title="ready"
*LOOP
    if sys_menucommand == 1
        sys_menucommand = -1
        popupmenu path="pop/" show=1
    elif sys_menucommand != -1
        window window=0 title="chosen " + str(sys_menucommand)
        sys_menucommand = -1
    end
    wait frames=1
    goto *LOOP
"""


def start(h, frame_thread=0):
    game = h.game(project=compile_game([("main.vks", MENUS)], title="menus", frame_thread=frame_thread))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["ready"], message="the script never got ready")
    return engine, window


def title_becomes(h, window, want):
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == [want],
                 message=f"the title never became {want!r}")


def item(text, id=0, separator=False, grayed=False, checked=False, sub=None):
    return {"text": text, "id": id, "separator": separator, "grayed": grayed, "checked": checked, "sub": sub}


def test_a_menu_bar_built_from_the_tree_reads_back_and_its_choice_reaches_the_script(h):
    engine, window = start(h)
    code, values = h.driver("menu", window["hwnd"])
    check(code == 0 and values, "the menu bar could not be read")
    want = [
        item("ファイル", sub=[
            item("開く", 101),
            item("", 0, separator=True, grayed=True),
            item("最近", 103),  # a group without items is a command item
            item("終了", 105, grayed=True, checked=True),
        ]),
        item("ヘルプ", 200),
    ]
    check(values[0] == want, f"the menu bar reads {values[0]!r}")
    # The bar comes on top of the picture's area, not out of it.
    check(h.state(window["hwnd"])["client"] == [0, 0, 640, 480], "the menu bar took the picture's place")
    # Choosing an item gives the window its command, as the system does.
    check(h.driver("command", window["hwnd"], 101)[0] == 0, "the command could not be sent")
    title_becomes(h, window, "chosen 101")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def check_popups(h, frame_thread):
    engine, window = start(h, frame_thread)
    # Command 1 asks the script for its popup menu.
    for choice, want in ((2, "chosen 302"), (None, "chosen 0")):
        check(h.driver("command", window["hwnd"], 1)[0] == 0, "the command could not be sent")
        code, values = h.driver("menu", window["hwnd"], "popup")
        check(code == 0 and values and values[0], "no popup menu to read")
        check([(i["text"], i["id"]) for i in values[0]] == [("一", 301), ("二", 302)],
              f"the popup reads {values[0]!r}")
        args = ["--choose", choice] if choice else ["--cancel"]
        check(h.driver("popup", window["hwnd"], *args)[0] == 0, "the popup menu never opened")
        title_becomes(h, window, want)
    # A right click on the tray icon opens the tray menu.
    check(h.driver("tray", window["hwnd"], TRAY_ICON_ID, WM_RBUTTONUP)[0] == 0, "the tray message was not answered")
    check(h.driver("popup", window["hwnd"], "--choose", 1)[0] == 0, "the tray menu never opened")
    title_becomes(h, window, "chosen 301")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_popup_menus_chosen_and_cancelled(h):
    check_popups(h, frame_thread=0)


def test_popup_menus_chosen_and_cancelled_on_the_frame_thread(h):
    check_popups(h, frame_thread=1)
