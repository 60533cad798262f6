"""The error dialog as a player or author sees it."""

from harness import check, check_exit, compile_game


def test_info_shows_the_licence_dialog_and_exit_ends_the_run(h):
    game = h.game()
    engine = game.start("/info")
    dialog = h.find_window(title="License Information")
    controls = {c["id"]: c for c in h.controls(dialog["hwnd"])}
    check(1032 in controls, "no message control in the dialog")
    text = controls[1032]["text"]
    for needle in ("Ogg Vorbis", "libpng", "zlib", "Independent JPEG Group"):
        check(needle in text, f"the licence text lacks {needle!r}")
    check("\r\n" in text, "line breaks did not reach the edit control as CR LF")
    check(1033 not in controls, "the Edit button is there outside debug mode")
    check(controls.get(1034, {}).get("text") == "終了(&X)", f"Exit button: {controls.get(1034)}")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "the engine opened its main window")
    h.capture(dialog["hwnd"], "licence-dialog")

    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_debug_mode_report_without_header_has_a_disabled_edit_button(h):
    # Without SYSTEM_START the boot reports before any script runs: no file, no line to edit.
    game = h.game(project=compile_game([("main.vks", "*ELSEWHERE\n    wait frames=1\n")], debug=1))
    engine = game.start()
    dialog, _ = h.error_dialog_text()
    controls = {c["id"]: c for c in h.controls(dialog["hwnd"])}
    check(1033 in controls, "no Edit button in debug mode")
    check(controls[1033]["text"] == "編集(&E)", f"Edit button text {controls[1033]['text']!r}")
    check(not controls[1033]["enabled"], "the Edit button is enabled for a report without a script line")
    check("[対象ファイル]" not in controls[1032]["text"], "a boot report carries a script header")
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")

