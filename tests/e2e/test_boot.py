"""The boot: a packed game starts its system thread at SYSTEM_START with its own configuration;
a game without that label ends before its first frame, saying why."""

from harness import check, check_exit, compile_game

WAIT_FOR_THE_PLAYER = "*SYSTEM_START\n    wait frames=2147483647\n"


def test_packed_game_boots_to_system_start(h):
    game = h.game(project=compile_game([("main.vks", "nop\n" + WAIT_FOR_THE_PLAYER)],
                                       title="起動テスト", width=320, height=240))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    check(window["title"] == "起動テスト", f"title {window['title']!r}")
    left, top, right, bottom = h.state(window["hwnd"])["client"]
    check((right - left, bottom - top) == (320, 240), f"client area {(left, top, right, bottom)}")
    check(not h.error_dialogs(), "the boot reported an error")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_game_without_system_start_ends_before_its_first_frame(h):
    game = h.game(project=compile_game([("main.vks", "*ELSEWHERE\n    wait frames=1\n")]))
    engine = game.start()
    dialog, text = h.error_dialog_text()
    check("ラベル[SYSTEM_START]が見つかりません。" in text, f"dialog text {text!r}")
    h.capture(dialog["hwnd"], "no-system-start")
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
