"""Engine windows under Wine: the close modes of the main window and of sub-windows, sub-windows
made by the window command, the black a window shows once its picture is hidden, and clicks on
the tray icon."""

from harness import IDNO, IDYES, MESSAGE_BOX_CLASS, check, check_exit, compile_game
from pictures import png, read_png


def test_close_asks_first_and_no_keeps_the_game_running(h):
    game = h.game()
    engine = game.start()
    window = h.find_window(cls=game.window_class)

    box = h.close(window["hwnd"], answer=IDNO)
    check(box["title"] == window["title"], f"the box is titled {box['title']!r}")
    h.wait_gone(box["hwnd"])
    check(engine.running(), "the game ended although the answer was No")
    check(h.state(window["hwnd"])["visible"], "the main window went away")

    h.close(window["hwnd"], answer=IDYES)
    check_exit(engine, 20, "the run did not end with exit code 0 after Yes")
    h.wait_gone(window["hwnd"])


SUB_WINDOWS = """global int w
global int h
global int cw
global int ch
*SYSTEM_START
    window window=1 title="サブ"
    window window=2 title=""
    windowinfo window=1 out=w width
    windowinfo window=1 out=h height
    windowinfo window=1 out=cw clientwidth
    windowinfo window=1 out=ch clientheight
    window window=0 title="info " + str(w) + "x" + str(h) + " " + str(cw) + "x" + str(ch)
    wait frames=2147483647
"""


def test_a_new_sub_window_with_only_a_title_is_128_square_at_the_work_area_centre(h):
    check_new_sub_windows(h, frame_thread=0)


def test_sub_windows_made_on_the_frame_thread_answer_messages(h):
    # The frame thread pumps no messages: a window it owned would never answer.
    check_new_sub_windows(h, frame_thread=1)


def check_new_sub_windows(h, frame_thread):
    # Sub-windows of a framed project open at 0, 0; a frameless one centres them.
    game = h.game(project=compile_game([("main.vks", SUB_WINDOWS)], title="メイン", framed=0,
                                       frame_thread=frame_thread))
    engine = game.start()
    main = h.find_window(cls=game.window_class)
    main = h.wait_until(lambda: next((w for w in h.windows() if w["hwnd"] == main["hwnd"]
                                      and w["title"].startswith("info")), None),
                        message="the main window's title never showed the window query")
    check(main["title"] == "info 128x128 128x128", f"the window query reported {main['title']!r}")

    code, values = h.driver("workarea")
    check(code == 0 and values, "no work area")
    left, top, right, bottom = values[0]
    sub = h.find_window(cls=game.window_class + "_sub_1")
    check(sub["title"] == "サブ", f"title {sub['title']!r}")
    state = h.state(sub["hwnd"])
    check(state["visible"], "the sub-window is not shown")
    client = state["client"]
    check(client[2] - client[0] == 128 and client[3] - client[1] == 128, f"client area {client}")
    x, y = state["window"][:2]
    check((x, y) == ((left + right) // 2 - 64, (top + bottom) // 2 - 64),
          f"window at {x},{y}; work area {values[0]}")

    empty = h.find_window(cls=game.window_class + "_sub_2")
    check(empty["title"] == " ", f"an empty title became {empty['title']!r}")
    h.capture(sub["hwnd"], "sub-window")

    h.close(main["hwnd"], answer=IDYES)
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_close_mode_2_quits_without_asking(h):
    game = h.game(project=compile_game([("main.vks", """*SYSTEM_START
    window window=0 closemode=2 title="mode 2"
    wait frames=2147483647
""")]))
    engine = game.start()
    window = h.find_window(cls=game.window_class, title="mode 2")
    h.close(window["hwnd"], answer=None)
    check_exit(engine, 20, "the run did not end with exit code 0")
    check(not [w for w in h.windows() if w["class"] == MESSAGE_BOX_CLASS], "a box asked first")


def test_close_mode_3_closes_the_sub_window_and_the_game_goes_on(h):
    # The script shows in the main window's title whether its sub-window still exists.
    game = h.game(project=compile_game([("main.vks", """global int e
*SYSTEM_START
    window window=1 title="サブ" closemode=3
    loop
        windowinfo window=1 out=e exists
        window window=0 title="sub " + str(e)
        wait frames=1
    end
""")]))
    engine = game.start()
    main = h.find_window(cls=game.window_class, title="sub 1")
    sub = h.find_window(cls=game.window_class + "_sub_1")
    h.close(sub["hwnd"], answer=None)
    h.wait_gone(sub["hwnd"])
    h.find_window(cls=game.window_class, title="sub 0", timeout=20)
    check(engine.running(), "closing the sub-window ended the game")
    check(h.state(main["hwnd"])["visible"], "the main window went away")
    h.close(main["hwnd"], answer=IDYES)
    check_exit(engine, 20, "the run did not end with exit code 0")


# 318 is not a multiple of 4: the one black fill is the drawing width rounded down to a multiple
# of 4, plus 4, and so reaches the right edge.
HIDDEN_SIZE = (318, 120)
HIDE_ON_CLOSE = """*SYSTEM_START
    window window=0 closemode=0
    layer path="red" file="red.png" priority=1
    loop
        if sys_closerequest
            sys_closerequest = 0
            layer path="../W0/" visible=0
            window window=0 closemode=2 title="hidden"
        end
        wait frames=1
    end
"""


def test_a_window_whose_picture_is_hidden_turns_black(h):
    w, ht = HIDDEN_SIZE
    red = png(w, ht, [[(255, 0, 0)] * w] * ht)
    game = h.game(project={**compile_game([("main.vks", HIDE_ON_CLOSE)], title="赤", width=w, height=ht),
                           "red.png": red})
    engine = game.start()
    window = h.find_window(cls=game.window_class)

    def all_of(rgb, name):
        shot = read_png(h.capture(window["hwnd"], name))
        return (shot.width, shot.height) == HIDDEN_SIZE and all(
            shot.rgb(x, y) == rgb for y in range(shot.height) for x in range(shot.width))

    h.wait_until(lambda: all_of((255, 0, 0), "shown"), timeout=20, message="the red picture")
    # A refused close is the script's signal to hide the main window's picture.
    h.close(window["hwnd"], answer=None)
    h.find_window(cls=game.window_class, title="hidden", timeout=20)
    h.wait_until(lambda: all_of((0, 0, 0), "hidden"), timeout=20, message="the whole window black")
    h.close(window["hwnd"], answer=None)
    check_exit(engine, 20, "the run did not end with exit code 0")


TRAY_ICON_ID = 123
WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0201, 0x0202


def test_a_click_on_the_tray_icon_brings_the_main_window_forward(h):
    game = h.game(project=compile_game([("main.vks", """*SYSTEM_START
    window window=1 title="サブ"
    wait frames=30
    window window=1 foreground=1
    wait frames=2147483647
""")]))
    engine = game.start()
    main = h.find_window(cls=game.window_class)
    sub = h.find_window(cls=game.window_class + "_sub_1")
    h.wait_until(lambda: h.state(sub["hwnd"])["foreground"], timeout=20, message="the sub-window in front")
    # Another icon's message, and a mouse message the icon does not act on, change nothing.
    for icon, mouse in ((TRAY_ICON_ID + 1, WM_LBUTTONDOWN), (TRAY_ICON_ID, WM_LBUTTONUP)):
        check(h.driver("tray", main["hwnd"], icon, mouse)[0] == 0, "the tray message was not answered")
        check(h.state(sub["hwnd"])["foreground"], f"icon {icon}, mouse {mouse:#x} brought the main window forward")
    check(h.driver("tray", main["hwnd"], TRAY_ICON_ID, WM_LBUTTONDOWN)[0] == 0, "the tray message was not answered")
    check(h.state(main["hwnd"])["foreground"], "a click on the tray icon left the main window behind")
    h.close(main["hwnd"], answer=IDYES)
    check_exit(engine, 20, "the run did not end with exit code 0")


# A script that computes on the main thread answers no message until it waits: its title is what
# the window's frame shows all the same, and a test reads it there. The script computes until the
# test makes the folder "go".
BUSY_MAIN_THREAD = """global int go = 0
*SYSTEM_START
    pauseoptions runinactive=1
    wait frames=2
    window window=0 title="計算中"
    loop
        queryfile folder="go" exists out=go
        if go == 1
            break
        end
    end
    window window=0 title="計算済み"
    wait frames=2147483647
"""


def test_the_title_reads_while_the_main_thread_computes_without_answering_messages(h):
    game = h.game(project=compile_game([("main.vks", BUSY_MAIN_THREAD)], title="busy"))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["計算中"], timeout=20,
                 message="the title while the script computes")
    check(engine.running(), "the game ended while it computed")
    (game.dir / "go").mkdir()
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == ["計算済み"], timeout=20,
                 message="the title after the computation")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
