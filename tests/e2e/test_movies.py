"""Movies and Flash windows under Wine, as a player sees them: a movie plays in a child window over
the main window through DirectShow or MCI and the game's picture comes back after it; a movie that
cannot play is reported by name and the game goes on; a Flash window is made and closed (no Flash
control exists under Wine: it stays empty), and one opened every frame keeps the game going; both
follow the main window's size, and movies go on playing and starting while the player drags the
window's edge. The same on the frame thread; every run ends cleanly.

The clip is made here by tools/movie_clip.py: uncompressed video without sound, which Wine plays
through GStreamer's base and good plugins (tools/setup.sh installs them)."""

import subprocess
import sys

from harness import (CPU_NEAREST, REPO, WINE, TestFailure, check, check_exit, close_error_dialog, compile_game, limit,
                     settings_file, windows_path)
from pictures import png, read_png, read_save, saved_values

sys.path.insert(0, str(REPO / "tools"))
import movie_clip  # noqa: E402

SIZE = (320, 240)
GREY = (90, 90, 90)     # the game's picture before
DONE = (40, 200, 60)    # after: the script saw what it expected
WRONG = (230, 30, 30)   # after: it did not

PICTURES = """
    layer path="bg" file="grey.png" priority=1
    wait frames=5
"""

# Plays the clip, polls its state until it ended, stops it (MCI keeps the screen until then) and
# shows DONE when the movie read playing first.
PLAY_GAME = """
global int state = -1
global int seen = 0
*SYSTEM_START
""" + PICTURES + """
    playmovie file="clip.avi" play=1
    loop
        moviestatus out=state playing
        if state == 1
            seen = 1
        end
        if state == 0
            break
        end
        wait frames=1
    end
    stopmovie
    if seen == 1
        layer path="after" file="done.png" priority=2
    else
        layer path="after" file="wrong.png" priority=2
    end
    wait frames=2147483647
"""

# The play fails (reported, not fatal); the status reads 0 and the frames go on composing.
FAILED_PLAY_GAME = """
global int state = -1
*SYSTEM_START
""" + PICTURES + """
    playmovie file="Movies/Broken.avi" play=1
    moviestatus out=state playing
    if state == 0
        layer path="after" file="done.png" priority=2
    else
        layer path="after" file="wrong.png" priority=2
    end
    wait frames=2147483647
"""


def flat(colour, size=SIZE):
    return png(size[0], size[1], [[colour] * size[0] for _ in range(size[1])])



def movie_game(h, script, directshow=True, frame_thread=0, seconds=1.0, fps=movie_clip.FPS, **project):
    files = compile_game([("main.vks", script)], width=SIZE[0], height=SIZE[1], title="movie",
                         frame_thread=frame_thread, **project)
    game = h.game(project={**files, "grey.png": flat(GREY), "done.png": flat(DONE), "wrong.png": flat(WRONG)})
    (game.dir / "vkcfg.dat").write_bytes(settings_file(CPU_NEAREST, directshow))
    # Movies are loose files, never in the pack.
    (game.dir / "clip.avi").write_bytes(movie_clip.avi(seconds, fps=fps))
    return game


def shown(h, window, name):
    """The colour in the middle of the main window's picture."""
    shot = read_png(h.capture(window["hwnd"], name))
    return shot.rgb(shot.width // 2, shot.height // 2)


def wait_shown(h, window, colour, message):
    h.wait_until(lambda: shown(h, window, "picture") in (colour, WRONG), timeout=60, message=message)
    check(shown(h, window, "picture") == colour, f"{message}: the script saw something else")


def movie_window(h, window, size=SIZE):
    """A visible child window of the main window of `size` (by default its drawing's)."""
    outer = h.state(window["hwnd"])["window"]
    for child in h.controls(window["hwnd"]):
        if not child["visible"]:
            continue
        state = h.driver("state", child["hwnd"])[1]
        if not state:
            continue
        left, top, right, bottom = state[0]["window"]
        inside = outer[0] <= left and outer[1] <= top and right <= outer[2] and bottom <= outer[3]
        if inside and (right - left, bottom - top) == size:
            return child
    return None


def check_movie_plays(h, directshow, frame_thread):
    # The movie window lives as long as the clip, and on a loaded machine one look for it (a few
    # driver calls, each a Wine program) takes seconds: the clip lasts as many of the harness's
    # seconds as several looks need.
    game = movie_game(h, PLAY_GAME, directshow, frame_thread, seconds=limit(6), fps=5)
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    try:
        child = h.wait_until(lambda: movie_window(h, window), timeout=60,
                             message="no movie window over the main window")
    except TestFailure as e:
        # Whether the movie came and went unseen (the picture after it) or never started.
        after = shown(h, window, "never-seen") if engine.running() else "the game had ended"
        raise TestFailure(f"{e}; the game's picture then: {after}") from None
    print(f"the movie plays in {child}")
    # The movie ends by itself; the script sees it and the game's picture comes back.
    wait_shown(h, window, DONE, "the picture after the movie")
    h.wait_until(lambda: movie_window(h, window) is None, timeout=20, message="the movie window stayed")
    check(not h.error_dialogs(), "the movie was reported")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game did not end with exit code 0")


def test_movie_plays_through_directshow(h):
    check_movie_plays(h, directshow=True, frame_thread=0)


def test_movie_plays_through_mci(h):
    check_movie_plays(h, directshow=False, frame_thread=0)


def test_movie_plays_through_directshow_on_the_frame_thread(h):
    check_movie_plays(h, directshow=True, frame_thread=1)


def test_movie_plays_through_mci_on_the_frame_thread(h):
    check_movie_plays(h, directshow=False, frame_thread=1)


def check_closing_during_a_movie(h, directshow, frame_thread):
    # Shutdown stops the graph and releases it in order on the main thread (or closes MCI's
    # device): a run closed mid-movie still ends cleanly.
    # The clip outlasts the looks for its window, which on a loaded machine take the harness's
    # seconds (a DirectShow movie's window goes with its end).
    game = movie_game(h, PLAY_GAME, directshow, frame_thread, seconds=limit(20), fps=2)
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: movie_window(h, window), timeout=60, message="no movie window over the main window")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game closed during its movie did not end with exit code 0")


def test_closing_during_a_directshow_movie_ends_cleanly(h):
    check_closing_during_a_movie(h, directshow=True, frame_thread=0)


def test_closing_during_a_directshow_movie_on_the_frame_thread_ends_cleanly(h):
    check_closing_during_a_movie(h, directshow=True, frame_thread=1)


def test_closing_during_an_mci_movie_on_the_frame_thread_ends_cleanly(h):
    check_closing_during_a_movie(h, directshow=False, frame_thread=1)


# A movie over the whole drawing and a Flash window over its top left quarter.
RESIZE_GAME = """
*SYSTEM_START
""" + PICTURES + """
    flashopen file="anim.swf" open=1 width=160 height=120
    playmovie file="clip.avi" play=1
    wait frames=2147483647
"""


def check_windows_follow_the_main_windows_size(h, directshow):
    # The clip outlasts the looks and the resize, which on a loaded machine take the harness's
    # seconds: a DirectShow movie's window goes with its end (seen: ended before the resize).
    game = movie_game(h, RESIZE_GAME, directshow, seconds=limit(20), fps=2, resizable=1)
    (game.dir / "anim.swf").write_bytes(b"FWS\x06")
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: movie_window(h, window), timeout=60, message="no movie window over the main window")
    check(movie_window(h, window, (160, 120)) is not None, "no Flash window over a quarter of the drawing")
    # Twice the drawing's size: the player sizes it as its window's edge is dragged.
    check(h.driver("resize", window["hwnd"], 2 * SIZE[0], 2 * SIZE[1])[0] == 0, "the window could not be sized")
    h.wait_until(lambda: movie_window(h, window, (2 * SIZE[0], 2 * SIZE[1])), timeout=20,
                 message="the movie did not follow the window")
    h.wait_until(lambda: movie_window(h, window, SIZE), timeout=20, message="the Flash window did not follow")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game did not end with exit code 0")


def test_the_directshow_movie_and_the_flash_window_follow_the_main_windows_size(h):
    check_windows_follow_the_main_windows_size(h, directshow=True)


def test_the_mci_movie_and_the_flash_window_follow_the_main_windows_size(h):
    check_windows_follow_the_main_windows_size(h, directshow=False)


def check_movie_that_cannot_play(h, frame_thread):
    game = movie_game(h, FAILED_PLAY_GAME, frame_thread=frame_thread)
    (game.dir / "movies").mkdir()
    (game.dir / "movies" / "broken.avi").write_bytes(b"RIFF\x04\0\0\0AVI not a movie")
    # Without Wine's GStreamer filters no filter takes the file, and the graph refuses it at once:
    # a damaged file handed to them could hang inside them on a loaded machine, which is Wine's.
    engine = game.start(dll_overrides="winegstreamer=d")
    window = h.find_window(cls=game.window_class)
    dialog, text = h.error_dialog_text()
    check("ムービー[movies\\broken.avi]を再生できませんでした。" in text, f"the report says {text!r}")
    check("(0x8" in text, f"the report lacks the player's result: {text!r}")
    close_error_dialog(h, dialog)
    wait_shown(h, window, DONE, "the picture after the failed play")
    check(movie_window(h, window) is None, "a movie window is left")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game did not end with exit code 0")


def test_movie_that_cannot_play_is_reported_and_the_game_goes_on(h):
    check_movie_that_cannot_play(h, frame_thread=0)


def test_movie_that_cannot_play_on_the_frame_thread(h):
    check_movie_that_cannot_play(h, frame_thread=1)


def test_missing_movie_ends_the_run(h):
    game = movie_game(h, "*SYSTEM_START\n" + PICTURES + '    playmovie file="none.avi" play=1\n'
                      "    wait frames=2147483647\n")
    engine = game.start()
    dialog, text = h.error_dialog_text()
    check("[none.avi]ファイルが" in text and "存在しません。" in text, f"the report says {text!r}")
    close_error_dialog(h, dialog)
    check_exit(engine, 30, "the game did not end with exit code 0")


# Each stage waits for the test's signal file, then names itself in the main window's title (the
# Flash window covers the picture): only recorded (no window), opened (the window is there and the
# control's readings are 0 without Flash), closed (gone, the picture back).
FLASH_GAME = """
global int ready = 0
global int a = -1
global int b = -1
global int c = -1
*SYSTEM_START
""" + PICTURES + """
    flashopen file="Anim/Intro.swf" open=0
    window window=0 title="recorded"
    call *WAIT_FOR("go1.txt")
    flashopen open=1
    flashstatus out=a frames
    flashstatus out=b playing
    flashstatus out=c frame
    if a == 0 && b == 0 && c == 0
        window window=0 title="opened"
    else
        window window=0 title="wrong readings"
    end
    call *WAIT_FOR("go2.txt")
    flashclose
    layer path="after" file="done.png" priority=2
    window window=0 title="closed"
    wait frames=2147483647

*WAIT_FOR
    loop
        queryfile data=sys_callstr[1] exists out=ready
        if ready == 1
            break
        end
        wait frames=2
    end
    return
"""


def flash_window(h, window):
    return next((c for c in h.controls(window["hwnd"]) if c["text"] == "vk_fls"), None)


def title_of(h, window):
    return next((w["title"] for w in h.windows() if w["hwnd"] == window["hwnd"]), None)


def check_flash_window(h, frame_thread):
    files = compile_game([("main.vks", FLASH_GAME)], width=SIZE[0], height=SIZE[1], title="flash",
                         frame_thread=frame_thread)
    game = h.game(project={**files, "grey.png": flat(GREY), "done.png": flat(DONE)})
    (game.dir / "anim").mkdir()
    (game.dir / "anim" / "intro.swf").write_bytes(b"FWS\x06")
    engine = game.start()
    window = h.find_window(cls=game.window_class)

    h.wait_until(lambda: title_of(h, window) == "recorded", timeout=60, message="the file recorded")
    check(flash_window(h, window) is None, "a Flash window without the open switch")

    (game.dir / "go1.txt").write_text("go")
    h.wait_until(lambda: title_of(h, window) in ("opened", "wrong readings"), timeout=60,
                 message="the Flash window opened")
    check(title_of(h, window) == "opened", "the Flash readings were not 0 without a control")
    child = flash_window(h, window)
    check(child is not None and child["visible"], f"no visible Flash window: {h.controls(window['hwnd'])}")
    covers = movie_window(h, window)
    check(covers is not None and covers["hwnd"] == child["hwnd"], "the Flash window does not cover the drawing")

    (game.dir / "go2.txt").write_text("go")
    h.wait_until(lambda: title_of(h, window) == "closed", timeout=60, message="the Flash window closed")
    check(flash_window(h, window) is None, "the Flash window stayed")
    wait_shown(h, window, DONE, "the picture after the Flash window")
    check(not h.error_dialogs(), "the game reported an error")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game did not end with exit code 0")


def test_flash_window_opens_empty_and_closes(h):
    check_flash_window(h, frame_thread=0)


def test_flash_window_on_the_frame_thread(h):
    check_flash_window(h, frame_thread=1)


# A Flash window opened every frame, each time in another place with another value, and closed
# every third frame; the script counts the opens that read as a window without a control (no
# frames, not playing, its value kept), saves the count and ends itself.
FLASH_OPENS = 9
FLASH_STORM_GAME = """
global int seen[1] = 0
global int frames = -1
global int playing = -1
global int value = -1
*SYSTEM_START
""" + PICTURES + f"""
    loop {FLASH_OPENS}
        flashopen file="anim.swf" open=1 value=sys_loopcount x=sys_loopcount y=sys_loopcount width=40 + sys_loopcount height=30 + sys_loopcount
        flashstatus out=frames frames
        flashstatus out=playing playing
        flashstatus out=value value
        if frames == 0 && playing == 0 && value == sys_loopcount
            seen[0] = seen[0] + 1
        end
        if sys_loopcount % 3 == 0
            flashclose
        end
        wait frames=1
    end
    writesave slot=1 var=seen[] file="flash"
    endprogram
"""
# Asked for a class in any form, as ATL's control host asks, COM also looks for an out-of-process
# server through its service; under Wine, in a session whose COM service cannot be started (a
# prefix just made by wineboot -i while its server persists), each such question waits about
# 10 s. A registered out-of-process server for the Flash control's class that never answers makes
# the wait certain here: COM waits up to 30 s for it at each question. The test driver, looking
# for a window that never shows for longer than that (its limit is scaled too), is that server.
FLASH_CLASS_KEY = r"HKLM\Software\Classes\CLSID\{d27cdb6e-ae6d-11cf-96b8-444553540000}"
SILENT_SERVER_ARGS = "find --title never-shown --timeout 40000"


def edit_registry(h, *args):
    subprocess.run([WINE, "reg", *args], env=h.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=limit(60), check=True)


def test_flash_windows_opened_every_frame_without_the_control_keep_the_game_going(h):
    files = compile_game([("main.vks", FLASH_STORM_GAME)], width=SIZE[0], height=SIZE[1], title="flash")
    game = h.game(project={**files, "grey.png": flat(GREY)})
    (game.dir / "anim.swf").write_bytes(b"FWS\x06")
    driver = windows_path(h.build_dir / "tests" / "e2e" / "testdriver" / "testdriver.exe")
    edit_registry(h, "add", FLASH_CLASS_KEY + r"\LocalServer32", "/ve", "/d", f"{driver} {SILENT_SERVER_ARGS}", "/f")
    h.after_test(lambda: edit_registry(h, "delete", FLASH_CLASS_KEY, "/f"))
    engine = game.start()
    # A few frames' work; each open that waited for the server would take half a minute.
    engine.wait(timeout=20)
    check_exit(engine, 20, "the game did not end with exit code 0")
    seen = saved_values(read_save(game.dir / "save" / "flash.sd")[1][1])
    check(seen == [FLASH_OPENS], f"{seen[0]} of {FLASH_OPENS} opens read as an empty Flash window")


# The player drags the window's edge while movies play and new ones start: a movie every 60
# frames, each round named in the title with the playing state the script read after starting it;
# with MENU_BAR the menu bar is also built anew every frame.
STORM_GAME = """
global int round = 0
global int tick = 0
global int state = -1
*SYSTEM_START
""" + PICTURES + """
    definemenu path="bar/" text="bar" key=1
    definemenu path="bar/file/" text="ファイル" key=1
    definemenu path="bar/file/open" text="開く" key=1 id=101
    loop
        {menu}
        if tick % 60 == 0
            playmovie file="clip.avi" play=1
            moviestatus out=state playing
            round = round + 1
            window window=0 title="round " + str(round) + " " + str(state)
        end
        tick = tick + 1
        wait frames=1
    end
"""
MENU_BAR = 'window window=0 menu="bar/"'


def movie_round(h, window):
    """The last round the title names whose movie the script saw playing; 0 before one."""
    words = (title_of(h, window) or "").split()
    return int(words[1]) if len(words) == 3 and words[0] == "round" and words[2] == "1" else 0


def check_movies_in_a_storm(h, frame_thread, menu=""):
    game = movie_game(h, STORM_GAME.replace("{menu}", menu), frame_thread=frame_thread, seconds=10.0, resizable=1)
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.wait_until(lambda: movie_round(h, window) >= 2, timeout=60, message="no movie played")
    try:
        code, _ = h.driver("storm", window["hwnd"], 100, timeout=60)
    except subprocess.TimeoutExpired:
        code = None
    check(engine.running(), "the game ended while its window was sized")
    check(code is not None, "the game stopped answering while its window was sized")
    check(code == 0, "the storm could not size the window")
    # Back at its size, the game goes on playing new movies.
    after = h.wait_until(lambda: movie_round(h, window), timeout=60, message="the game answers no more")
    h.wait_until(lambda: movie_round(h, window) >= after + 2, timeout=60, message="no movie played after the storm")
    check(not h.error_dialogs(), "the game reported an error")
    h.close(window["hwnd"])
    check_exit(engine, 30, "the game did not end cleanly")


def test_directshow_movies_while_the_window_is_sized(h):
    check_movies_in_a_storm(h, frame_thread=0)


def test_directshow_movies_on_the_frame_thread_while_the_window_is_sized(h):
    check_movies_in_a_storm(h, frame_thread=1)


def test_directshow_movies_and_menu_bars_while_the_window_is_sized(h):
    check_movies_in_a_storm(h, frame_thread=0, menu=MENU_BAR)


def test_directshow_movies_and_menu_bars_on_the_frame_thread_while_the_window_is_sized(h):
    check_movies_in_a_storm(h, frame_thread=1, menu=MENU_BAR)
