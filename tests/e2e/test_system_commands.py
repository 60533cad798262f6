"""Clipboard text and registry values as scripts exchange them with the system. A script shows
what it read by jumping to a label of that name: the error dialog names the missing label."""

import subprocess

from harness import WINE, check, check_exit, close_error_dialog, compile_game, limit, missing_label, shown_label


def probe(h, *args, locale=None):
    """Runs tests/e2e/sysprobe; returns (exit code, list of JSON values it printed)."""
    return h.run(h.build_dir / "tests" / "e2e" / "sysprobe" / "sysprobe.exe", *args, locale=locale)


def run_script(h, body, locale=None):
    game = h.game(project=compile_game([("main.vks", "global str s = \"\"\n*SYSTEM_START\n" + body)]))
    engine = game.start(locale=locale)
    label = shown_label(h)
    check_exit(engine, 20, "the run did not end with exit code 0")
    return label


def test_clipboard_text_crosses_between_the_engine_and_other_programs(h):
    for locale in (None, "C.UTF-8"):
        # The engine's text reaches another program as the same characters, read while the engine
        # still runs and owns the clipboard (its error dialog holds it), as a real program would.
        game = h.game(project=compile_game([("main.vks", "global str s = \"\"\n*SYSTEM_START\n"
                                             "setclipboard set text=\"クリップ表示テスト\"\n"
                                             "getclipboard get out=s\ngoto \"CLIP:\" + s\n")]))
        engine = game.start(locale=locale)
        dialog, text = h.error_dialog_text()
        check(missing_label(text) == "CLIP:クリップ表示テスト", f"{locale}: the script read back {text!r}")
        code, values = probe(h, "clipboard-get", locale=locale)
        check(code == 0 and values == ["クリップ表示テスト"], f"{locale}: the clipboard holds {values}")
        close_error_dialog(h, dialog)
        check_exit(engine, 20, f"{locale}: the run did not end with exit code 0")
    for locale in (None, "C.UTF-8"):
        # Another program's text reaches the script as Shift-JIS. The program stays running to
        # the end of the test, as real ones do: under Wine, text whose setter has ended is not
        # always served, and a setter killed mid-test can stall the next clipboard user.
        text = f"外から来た文字 {locale}"
        h.start(str(h.build_dir / "tests" / "e2e" / "sysprobe" / "sysprobe.exe"), "clipboard-set", text, "--hold",
                locale=locale, name="setter", speaks_first=True)
        h.wait_until(lambda: probe(h, "clipboard-get", locale=locale)[1] == [text], timeout=30,
                     message=f"{locale}: the probe did not set the clipboard")
        label = run_script(h, "getclipboard get out=s\ngoto \"CLIP:\" + s\n", locale=locale)
        check(label == "CLIP:" + text, f"{locale}: the script read {label!r}")


def test_registry_values_read_by_scripts(h):
    key = "HKEY_CURRENT_USER\\Software\\VelkorTest"
    for name, kind, value in (("Name", "REG_SZ", "花子"), ("Number", "REG_DWORD", "0x00434241")):
        # Without our pipes: a service the registry tool starts may outlive it.
        r = subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], env=h.env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit(120))
        check(r.returncode == 0, f"could not write the value {name}")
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
    check_exit(engine, 20, "the run did not end with exit code 0")
    check(label == "REG:花子|keep||ABC|", f"the script read {label!r}")
