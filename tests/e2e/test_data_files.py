"""Where a game's data comes from: a pack behind the engine, packs beside it, or the compiler."""

import shutil

from harness import check, check_exit, compile_game, default_game, shown_label, windows_path, write_files, write_pack
from pictures import bmp

# What the stand-in compiler hands over as it stands, for the probe to print.
RAW_FILES = {"vkbin/vkcfg.vkb": b"compiled configuration", "bg/title.png": b"PNG picture"}


def project_files():
    """A game that boots: the compiled default game and a picture."""
    return {**default_game(), "bg/title.png": b"PNG picture"}


def licence_dialogs(h):
    return [w for w in h.windows() if w["title"] == "License Information"]


def compiler_project(game, files=None, **config):
    """A project folder beside the game holding compiled files (by default a game that boots),
    and the stand-in compiler set up to hand them over and report that folder. The compiler
    leaves a marker file when it runs."""
    project = game.dir.parent / (game.dir.name + "-project")
    write_files(project / "out", files if files is not None else project_files())
    game.install_compiler(files=windows_path(project / "out"), project=windows_path(project),
                          marker=windows_path(game.dir / "compiler-ran"), **config)
    return project


def test_appended_archive_makes_the_game_packaged_without_the_compiler(h):
    game = h.game(project=None)
    game.package(project_files())
    compiler_project(game)  # a compiler that would hand over a project: it must not be started
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    check(not (game.dir / "compiler-ran").exists(), "the compiler was started")
    check(not licence_dialogs(h), "the licence dialog was shown")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_no_packs_and_no_compiler_show_the_licence_dialog(h):
    game = h.game(project=None)
    engine = game.start()
    dialog = h.find_window(title="License Information")
    text = {c["id"]: c["text"] for c in h.controls(dialog["hwnd"])}.get(1032, "")
    check("zlib" in text, "the dialog does not show the licence notice")
    check(not [w for w in h.windows() if w["class"] == game.window_class], "the engine opened its main window")
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_compiled_project_boots(h):
    game = h.game(project=None)
    compiler_project(game)
    engine = game.start()
    window = h.find_window(cls=game.window_class)
    check((game.dir / "compiler-ran").exists(), "the compiler was not started")
    check(not licence_dialogs(h), "the licence dialog was shown")
    h.close(window["hwnd"])
    check_exit(engine, 20, "the run did not end with exit code 0")


def test_compiler_hand_over_gives_the_files_and_the_project_folder(h):
    """The engine's data-file start-up alone (bridgeprobe), which prints what it received."""
    game = h.game(project=None, files=())
    shutil.copy2(h.build_dir / "tests" / "e2e" / "fakecompiler" / "bridgeprobe.exe", game.dir / "bridgeprobe.exe")
    project = compiler_project(game, RAW_FILES)
    probe = h.start(game.windows_dir + "\\bridgeprobe.exe", cwd=game.dir)
    check_exit(probe, 60, f"the probe failed: {probe.log()}")
    lines = probe.log().splitlines()
    expected = [
        "packaged=0 compiler=0 files=2",
        "file bg\\title.png 11",
        "file vkbin\\vkcfg.vkb 22",
        f"project={windows_path(project)}",
        f"current={windows_path(project)}",
        "vkcfg=0 kind=3 compiled configuration",
    ]
    for line in expected:
        check(line in lines, f"{line!r} not in the probe's output {lines}")


def test_failed_compilations_end_the_run_without_a_dialog(h):
    for behaviour, result in (("normal", 0), ("exit-before-ready", 1), ("empty-block", 0)):
        game = h.game(project=None)
        compiler_project(game, behaviour=behaviour, result=result)
        engine = game.start()
        # A dialog or message box would keep the run waiting for the player.
        check_exit(engine, 30, f"{behaviour}/{result}: the run did not end by itself with code 0")
        check((game.dir / "compiler-ran").exists(), f"{behaviour}: the compiler was not started")


def test_packs_whose_names_have_no_shift_jis_form_are_skipped(h):
    """A pack file name that does not convert exactly to Shift-JIS is not the game's: the listing
    skips it, so neither a best-fit name ("cafe.vkp", which lies beside it and would be counted
    twice) nor a file that cannot be opened stops the start. The game reads its picture from
    cafe.vkp, which is listed once."""
    script = ("global int w\n*SYSTEM_START\n"
              "layer path=\"x\" file=\"extra.bmp\" priority=1\n"
              "layerinfo path=\"x\" out=w width\n"
              "goto \"W:\" + str(w)\n")
    # é has only a best-fit form in code page 932, ☃ none. One game each: with all three beside
    # one engine, the test driver started at once hung under Wine (the game itself started).
    for stray in ("café.vkp", "snow☃.vkp"):
        game = h.game(project=compile_game([("main.vks", script)]))
        for name in ("cafe.vkp", stray):
            write_pack(game.dir / name, {"extra.bmp": bmp(5, 1, [[(1, 2, 3)] * 5])})
        engine = game.start()
        label = shown_label(h)
        check(label == "W:5", f"beside {stray}: the script read {label!r}")
        check_exit(engine, 20, f"beside {stray}: the run did not end with exit code 0")
