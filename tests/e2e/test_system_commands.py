"""Clipboard text and registry values as scripts exchange them with the system. A script shows
what it read by jumping to a label of that name: the error dialog names the missing label."""

from harness import check, compile_game


def shown_label(h):
    """The label name the script's failed jump put into the error dialog."""
    dialog, text = h.error_dialog_text()
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    start = text.find("ラベル[")
    end = text.find("]が見つかりません", start)
    check(start >= 0 and end > start, f"no label in {text!r}")
    return text[start + len("ラベル["):end]


def run_script(h, body, locale=None):
    game = h.game(project=compile_game([("main.vks", "global str s = \"\"\n*SYSTEM_START\n" + body)]))
    engine = game.start(locale=locale)
    label = shown_label(h)
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
    return label


def test_clipboard_round_trips_shift_jis_text_with_other_programs(h):
    for locale in (None, "C.UTF-8"):
        # The engine's text reaches another program as the same characters.
        label = run_script(h, "setclipboard set text=\"クリップ表示テスト\"\ngetclipboard get out=s\n"
                              "goto \"CLIP:\" + s\n", locale=locale)
        check(label == "CLIP:クリップ表示テスト", f"{locale}: the script read back {label!r}")
        code, values = h.driver("clipboard-get", locale=locale)
        check(code == 0 and values == ["クリップ表示テスト"], f"{locale}: the clipboard holds {values}")

        # And another program's text reaches the script.
        check(h.driver("clipboard-set", "外から来た文字", locale=locale)[0] == 0, "the driver could not set the clipboard")
        label = run_script(h, "getclipboard get out=s\ngoto \"CLIP:\" + s\n", locale=locale)
        check(label == "CLIP:外から来た文字", f"{locale}: the script read {label!r}")


def test_registry_values_read_by_scripts(h):
    key = "Software\\VelkorTest"
    check(h.driver("reg-set", key, "Name", "sz", "花子")[0] == 0, "could not write the text value")
    check(h.driver("reg-set", key, "Number", "dword", "0x00434241")[0] == 0, "could not write the number")
    body = (
        "global str lower = \"keep\"\nglobal str missing = \"old\"\nglobal str raw = \"\"\n"
        "*SYSTEM_START\n"
        "readregistry key=\"HKEY_CURRENT_USER\\\\Software\\\\VelkorTest\" value=\"Name\" out=s\n"
        "readregistry key=\"hkey_current_user\\\\Software\\\\VelkorTest\" value=\"Name\" out=lower\n"
        "readregistry key=\"HKEY_CURRENT_USER/Software/VelkorTest\" value=\"None\" out=missing\n"
        "readregistry key=\"HKEY_CURRENT_USER\\\\Software\\\\VelkorTest\" value=\"Number\" out=raw\n"
        "goto \"REG:\" + s + \"|\" + lower + \"|\" + missing + \"|\" + raw + \"|\"\n")
    game = h.game(project=compile_game([("main.vks", "global str s = \"\"\n" + body)]))
    engine = game.start()
    label = shown_label(h)
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
    check(label == "REG:花子|keep||ABC|", f"the script read {label!r}")
