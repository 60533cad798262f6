"""Starting the engine, a second start, closing, and the settings switch."""

from harness import check


def test_main_window_opens_and_closing_it_ends_the_run(h):
    game = h.game()
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    check(window["pid"] != 0, "the main window belongs to no process")
    state = h.state(window["hwnd"])
    left, top, right, bottom = state["client"]
    check((right - left, bottom - top) == (640, 480), f"client area {state['client']}, not 640x480")
    h.capture(window["hwnd"], "main-window")

    h.close(window["hwnd"])
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
    h.wait_gone(window["hwnd"])
    # The instance mutex went with the run: the same game starts again.
    again = game.start()
    window = h.find_window(cls=game.window_class)
    h.close(window["hwnd"])
    check(again.wait(timeout=20) == 0, "the second run did not end with exit code 0")
