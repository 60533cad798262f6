"""Message boxes and the input dialog under Wine, answered as a player answers them: the answer
each button gives the script, the box's owner, and the input dialog's text and length limit."""

from harness import MESSAGE_BOX_CLASS, check, check_exit, compile_game

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
INPUT_EDIT = 1000

# Each answer goes into the main window's title before the next box opens.
BOXES = """global int a
global str s
*SYSTEM_START
    wait frames=1
    loop 3
        messagebox caption="質問" text="続けますか" yesnocancel defbutton=2 icon=2 out=a
        window window=0 title="answer " + str(a)
    end
    messagebox caption="確認" text="よろしいですか" okcancel out=a
    window window=0 title="answer " + str(a)
    messagebox inputbox caption="名前" text="名前を入力してください" default="既定" maxlength=6 out=a input=s
    window window=0 title="input " + str(a) + " [" + s + "]"
    wait frames=2147483647
"""


def wait_box(h, title, before):
    return h.wait_until(lambda: next((w for w in h.windows() if w["class"] == MESSAGE_BOX_CLASS and w["visible"]
                                      and w["title"] == title and w["hwnd"] not in before), None),
                        timeout=30, message=f"no box {title!r}")


def title_becomes(h, window, want):
    h.wait_until(lambda: h.driver("text", window["hwnd"])[1] == [want], message=f"the title never became {want!r}")


def test_boxes_answered_give_the_script_their_buttons_and_the_input_its_text(h):
    game = h.game(project=compile_game([("main.vks", BOXES)], title="boxes"))
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    seen = set()
    for button, result in ((IDYES, 1), (IDNO, 2), (IDCANCEL, 3)):
        box = wait_box(h, "質問", seen)
        seen.add(box["hwnd"])
        check(h.state(box["hwnd"])["owner"] == window["hwnd"], "the box is not owned by the main window")
        texts = {c["id"]: c["text"] for c in h.controls(box["hwnd"])}
        check("続けますか" in texts.values(), f"the box reads {texts!r}")
        h.click(box["hwnd"], control_id=button)
        title_becomes(h, window, f"answer {result}")

    # Closing an OK/Cancel box answers Cancel.
    box = wait_box(h, "確認", seen)
    check(h.driver("close", box["hwnd"])[0] == 0, "the box could not be closed")
    title_becomes(h, window, "answer 2")

    dialog = wait_box(h, "名前", seen)
    controls = {c["id"]: c for c in h.controls(dialog["hwnd"])}
    check(controls[INPUT_EDIT]["text"] == "既定", f"the input starts as {controls[INPUT_EDIT]['text']!r}")
    check("名前を入力してください" in [c["text"] for c in controls.values()], "the dialog's message is missing")
    check(IDCANCEL not in controls, "the input dialog has a cancel button")
    # Six bytes of Shift-JIS hold three of these characters.
    check(h.driver("settext", dialog["hwnd"], INPUT_EDIT, "あいうえお")[0] == 0, "the text could not be typed")
    h.click(dialog["hwnd"], control_id=IDOK)
    title_becomes(h, window, "input 1 [あいう]")
    check(not h.error_dialogs(), "an error was reported")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")
