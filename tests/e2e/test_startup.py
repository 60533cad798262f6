"""Starting the engine, a second start, closing, and the settings switch."""

import os
import signal
import time

from harness import STARTUP_MUTEX, check, check_exit, limit


def client_size(state):
    left, top, right, bottom = state["client"]
    return right - left, bottom - top


def test_main_window_opens_and_closing_it_ends_the_run(h):
    game = h.game()
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    check(window["pid"] != 0, "the main window belongs to no process")
    check(client_size(h.state(window["hwnd"])) == (640, 480), "client area is not 640x480")
    h.capture(window["hwnd"], "main-window")

    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
    h.wait_gone(window["hwnd"])
    # The instance mutex went with the run: the same game starts again.
    check(not h.mutex_exists(game.window_class), "the instance mutex outlived the run")
    again = game.start()
    window = h.find_window(cls=game.window_class)
    h.close(window["hwnd"])
    check_exit(again, 20, "the second run did not end with exit code 0")


def test_second_start_restores_the_running_copy(h):
    game = h.game()
    first = game.start()
    window = h.find_window(cls=game.window_class)
    h.minimize(window["hwnd"])
    h.wait_until(lambda: h.state(window["hwnd"])["minimized"], message="the window did not minimise")

    second = game.start()
    check_exit(second, 20, "the second start did not end with exit code 0")
    state = h.wait_until(lambda: (lambda s: s if not s["minimized"] and s["visible"] else None)(
        h.state(window["hwnd"])), message="the first copy's window was not restored")
    check(client_size(state) == (640, 480), f"restored client area {state['client']}")
    check(first.running(), "the first copy ended")
    mains = [w for w in h.windows() if w["class"] == game.window_class]
    check(len(mains) == 1, f"{len(mains)} main windows of the game")

    # Another game, a copy of the same engine in another folder, runs beside it.
    other = h.game()
    other_run = other.start()
    other_window = h.find_window(cls=other.window_class)
    h.close(other_window["hwnd"])
    check_exit(other_run, 20, "the other game did not end with exit code 0")

    h.close(window["hwnd"])
    check_exit(first, 20, "the first copy did not end with exit code 0")


# What a start that meets a running copy may take after its first trace line: a few calls, with
# no wait on the copy.
SECOND_START_SECONDS = 5


def test_a_hung_copy_holds_neither_its_second_start_nor_other_games(h):
    """A copy that no longer answers (stopped here, as a hung game) stands minimised: a second
    start of its game ends at once instead of waiting on that copy's window, and leaves the
    start-up mutex free, so other games start as ever."""
    game = h.game()
    hung = game.start()
    window = h.find_window(cls=game.window_class)
    h.minimize(window["hwnd"])
    h.wait_until(lambda: h.state(window["hwnd"])["minimized"], message="the window did not minimise")
    os.kill(hung.pid, signal.SIGSTOP)
    h.after_test(lambda: hung.running() and os.kill(hung.pid, signal.SIGCONT))

    second = game.start()
    deadline = time.monotonic() + limit(SECOND_START_SECONDS)
    while second.running() and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not h.mutex_exists(STARTUP_MUTEX), "the second start holds the start-up mutex while the copy hangs")
    check(not second.running(), f"the second start beside the hung copy still runs after {limit(SECOND_START_SECONDS):.0f} s")
    check_exit(second, 0, "the second start beside the hung copy did not end with exit code 0")

    other = h.game()
    other_run = other.start()
    other_window = h.find_window(cls=other.window_class)
    h.close(other_window["hwnd"])
    check_exit(other_run, 20, "the other game did not end with exit code 0")

    os.kill(hung.pid, signal.SIGCONT)
    h.close(window["hwnd"])
    check_exit(hung, 20, "the copy that hung did not end with exit code 0")


# The waiting start's trace line (program/win32/winmain.cpp): it has met the copy without a window.
WAITING_TRACE = "start: waiting for a copy without a window"


# The engine's second trace line, written once the start is past the start-up mutex
# (program/win32/init_engine.cpp): a start the mutex turned away writes its end instead.
PAST_STARTUP_TRACE = "pixel ops:"


def start_beside_a_windowless_copy(h, game):
    """Starts the game while the driver holds its instance mutex, as a copy still shutting down
    would, and returns (the holder, the start) once the start waits."""
    ending = h.start(str(h.build_dir / "tests" / "e2e" / "testdriver" / "testdriver.exe"), "hold-mutex",
                     game.window_class, name="ending-copy", speaks_first=True)
    h.wait_until(lambda: h.mutex_exists(game.window_class), timeout=30, message="the mutex not held")
    engine = game.start()
    h.wait_until(lambda: not engine.running() or WAITING_TRACE in engine.trace_lines()[-1:], timeout=30,
                 message="the start neither waited nor ended")
    check(engine.running(), f"the start left (exit code {engine.popen.returncode}) beside a copy that was ending: "
                            "no game started")
    return ending, engine


def test_a_start_waits_for_a_copy_without_a_window(h):
    """A player closes the game and starts it again at once: the copy that is ending has no window
    any more and still holds the instance mutex. The new start waits for it to end and then starts,
    instead of leaving with nothing on the screen."""
    game = h.game()
    ending, engine = start_beside_a_windowless_copy(h, game)
    check(not [w for w in h.windows() if w["class"] == game.window_class], "a main window beside the ending copy")

    ending.popen.kill()
    ending.popen.wait()
    window = h.find_window(cls=game.window_class)
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_other_games_start_while_a_start_waits_and_it_gives_up_in_the_end(h):
    """While a start waits for its game's windowless copy, it keeps no other game out: the start-up
    mutex every game takes is free, and another game, from another folder, starts as ever. A copy
    that neither ends nor shows a window is left alone: the waiting start ends, 30 s of its clock
    later, without a window."""
    game = h.game()
    ending, engine = start_beside_a_windowless_copy(h, game)
    # Asked of the system, not of the other game's start, whose Wine may take longer under load
    # than the waiting start's 30 s.
    check(not h.mutex_exists(STARTUP_MUTEX), "the waiting start holds the start-up mutex")
    check(engine.running() and engine.trace_lines()[-1:] == [WAITING_TRACE], "the start did not wait on")

    other = h.game()
    check(other.window_class != game.window_class, "the two games share an instance name")
    other_run = other.start()
    h.wait_until(lambda: not other_run.running() or len(other_run.trace_lines()) > 1, timeout=30,
                 message="the other game's start got nowhere")
    check(other_run.trace_lines()[1].startswith(PAST_STARTUP_TRACE),
          f"the other game's start was turned away: {other_run.trace_lines()}")
    other_window = h.find_window(cls=other.window_class)
    h.close(other_window["hwnd"])
    check_exit(other_run, 20, "the other game did not end with exit code 0")

    # 30 s of the engine's clock from its wait's start, which the steps above may have used up.
    check_exit(engine, 60, "the waiting start did not give up with exit code 0")
    check(engine.trace_lines() == ["run started", WAITING_TRACE, "run ended, exit code 0"],
          f"the start that gave up traced {engine.trace_lines()}")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "the start that gave up left a window")
    check(ending.running(), "the windowless copy was ended")


def start_settings_and_check(h, game, locale=None):
    engine = game.start("/vkcfg", locale=locale)
    check_exit(engine, 20, "the engine did not quit with exit code 0 after /vkcfg")
    settings = h.find_window(title="Velkor 設定")
    texts = [c["text"] for c in h.controls(settings["hwnd"])]
    check("CPU描画（ニアレストネイバー）" in texts, f"the settings dialog shows {texts}")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "the engine opened its main window")
    h.click(settings["hwnd"], text="キャンセル")
    h.wait_gone(settings["hwnd"])
    check(not (game.dir / "vkcfg.dat").exists(), "cancelling wrote the settings file")


def test_vkcfg_starts_the_settings_program_and_quits(h):
    start_settings_and_check(h, h.game())


def test_japanese_folder_under_a_western_code_page(h):
    """Paths, class names and the settings program stay right when the system's code page is
    not 932: the engine converts Shift-JIS explicitly wherever it meets Windows."""
    locale = "C.UTF-8"
    code, values = h.driver("codepage", locale=locale)
    check(code == 0 and values[0]["acp"] != 932, f"the locale gave code page {values}")

    game = h.game("ゲーム/表示テスト")  # 表 and 示 carry 0x5C and 0x8E second bytes in Shift-JIS
    engine = game.start(locale=locale)
    window = h.find_window(cls=game.window_class)
    check("ゲーム" in window["class"], f"class {window['class']!r}")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")

    start_settings_and_check(h, game, locale=locale)


def test_path_too_long_for_shift_jis_is_refused_with_a_message(h):
    """A folder whose Shift-JIS path outgrows the engine's 260-byte path buffers (while its
    UTF-16 path is well inside Windows' limit) is refused plainly instead of running in a cut,
    wrong folder."""
    folder = "長" * 70 + "/" + "長" * 70
    game = h.game(folder)
    engine = game.start()
    box = h.find_window(title="エラー")
    texts = [c["text"] for c in h.controls(box["hwnd"])]
    check(any("パスが長すぎます" in t for t in texts), f"message box texts {texts}")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "a main window was opened")
    # While the player reads the box, another game starts as ever.
    other = h.game()
    other_run = other.start()
    other_window = h.find_window(cls=other.window_class)
    h.click(box["hwnd"], text="OK")
    check_exit(engine, 20, "the refused start did not end with exit code 0")
    h.close(other_window["hwnd"])
    check_exit(other_run, 20, "the other game did not end with exit code 0")


def test_settings_program_writes_the_chosen_drawing_mode_and_cancel_writes_nothing(h):
    game = h.game()
    engine = game.start("/vkcfg")
    check_exit(engine, 20, "the engine did not quit with exit code 0 after /vkcfg")
    settings = h.find_window(title="Velkor 設定")
    h.click(settings["hwnd"], text="CPU描画（ニアレストネイバー）")
    h.click(settings["hwnd"], text="引き伸ばす")
    h.click(settings["hwnd"], text="OK")
    h.wait_gone(settings["hwnd"])
    data = (game.dir / "vkcfg.dat").read_bytes()
    check(len(data) == 128, f"the settings file holds {len(data)} bytes")
    words = [int.from_bytes(data[i:i + 4], "little") for i in range(0, 128, 4)]
    check(words[8] == 3 and words[7] == 2, f"drawing mode {words[8]}, full-screen scaling {words[7]}")
    check(not (game.dir / "vkcfg.dat.tmp").exists(), "the temporary file was left behind")

    # The engine runs with the file it wrote.
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")

    # Cancel leaves the file as it was, byte for byte, even with words the engine never reads.
    kept = data[:44] + bytes(range(84))
    (game.dir / "vkcfg.dat").write_bytes(kept)
    engine = game.start("/vkcfg")
    check_exit(engine, 20, "the engine did not quit with exit code 0 after /vkcfg")
    settings = h.find_window(title="Velkor 設定")
    h.click(settings["hwnd"], text="CPU描画（なめらかに拡大）")
    h.click(settings["hwnd"], text="キャンセル")
    h.wait_gone(settings["hwnd"])
    check((game.dir / "vkcfg.dat").read_bytes() == kept, "cancelling changed the settings file")
