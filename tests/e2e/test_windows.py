"""Engine windows under Wine: the close confirmation of the main window."""

from harness import IDNO, IDYES, check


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
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0 after Yes")
    h.wait_gone(window["hwnd"])
