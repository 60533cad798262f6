"""The script machine as a player sees it: a command given a value outside its range stops the
game with the error dialog, which names the command, the argument and the value."""

from harness import check, check_exit, compile_game


def test_out_of_range_argument_names_command_argument_and_value_and_ends_the_run(h):
    game = h.game(project=compile_game([("main.vks", "*SYSTEM_START\n    checkargs c27=4\n    wait frames=2147483647\n")]))
    engine = game.start()
    dialog, text = h.error_dialog_text()
    check("[checkargs]コマンドの[c27]の値 4 が大きすぎます。" in text, f"dialog text {text!r}")
    check("(3 以下)" in text, f"dialog text {text!r}")
    check("main.vks" in text and "2 行目" in text, f"no script position in {text!r}")
    h.capture(dialog["hwnd"], "out-of-range-argument")
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
