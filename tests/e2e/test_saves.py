"""Save files as a player keeps them: a game killed while it writes a large save leaves the save
it wrote before whole, and its next start loads it."""

import time

from harness import check, check_exit, compile_game, limit
from pictures import read_save, saved_values

BIG = 262144
LARGE_SLOTS = 40
KNOWN = [11, 22, 33, 44]
WORDS = ["まえのセーブ", "known"]


def big_values():
    return [(i * 2654435761) % 2**32 for i in range(1, BIG + 1)]


# "write": saves the known values, then writes the same large save (40 slots of a 2 MB array)
# over and over. "check": loads the save back and writes what it loaded into another file.
GAME = f"""
global int known[4] = 0
global str words[2] = ""
global int big[{BIG}] = 0
*SYSTEM_START
    if sys_arg[1] == "write"
        known[0] = {KNOWN[0]}
        known[1] = {KNOWN[1]}
        known[2] = {KNOWN[2]}
        known[3] = {KNOWN[3]}
        words[0] = "{WORDS[0]}"
        words[1] = "{WORDS[1]}"
        writesave slot=1 var=known[]
        writesave slot=2 var=words[] file="kill"
        loop {BIG}
            big[sys_loopcount - 1] = sys_loopcount * 2654435761 % 4294967296
        end
        loop
            loop {LARGE_SLOTS}
                writesave slot=sys_loopcount + 2 var=big[]
            end
            writesave file="kill"
            wait frames=1
        end
    end
    loadsave file="kill" slot=1 var=known[]
    loadsave file="kill" slot=2 var=words[]
    loadsave file="kill" slot={LARGE_SLOTS + 2} var=big[]
    writesave slot=1 var=known[]
    writesave slot=2 var=words[]
    writesave slot=3 var=big[] file="seen"
    endprogram
"""


def test_a_game_killed_while_it_writes_a_large_save_keeps_the_save_before(h):
    game = h.game(project=compile_game([("main.vks", GAME)], title="saves"))
    folder = game.dir / "save"
    save = folder / "kill.sd"
    engine = game.start("write")

    def large_save_done():
        return save.exists() and save.stat().st_size > 16 * 1024 * 1024

    # One large save whole first, so that the one cut off replaces a large save.
    h.wait_until(large_save_done, timeout=120, message="the large save")
    whole = save.stat().st_size

    # Killed as soon as the next write is under way beside the save, early in it: the write goes on
    # while the kill is on its way, and a test process kept from the processor for a while on a
    # loaded machine sends it late.
    def writing(below):
        return [p for p in folder.iterdir() if p.name != save.name and 0 < p.stat().st_size < below]

    deadline = time.monotonic() + limit(60)
    while not writing(whole // 8):
        check(time.monotonic() < deadline and engine.running(), "the game wrote no second large save")
        time.sleep(0.002)
    engine.popen.kill()
    engine.popen.wait()
    # The kill came before the write's end: the new save lies beside the old one, cut off.
    check(writing(whole), "the write ended before the kill")

    entries = read_save(save)
    check(sorted(entries) == list(range(1, LARGE_SLOTS + 3)), f"the save holds slots {sorted(entries)}")
    check(saved_values(entries[1][1]) == KNOWN, f"known values {saved_values(entries[1][1])}")
    check(saved_values(entries[2][1]) == WORDS, f"words {saved_values(entries[2][1])}")

    # The next start loads it as it was.
    engine = game.start("check")
    check_exit(engine, 60, "the check did not end with exit code 0")
    check(not h.error_dialogs(), "the check reported an error")
    seen = read_save(folder / "seen.sd")
    check(saved_values(seen[1][1]) == KNOWN, f"loaded known values {saved_values(seen[1][1])}")
    check(saved_values(seen[2][1]) == WORDS, f"loaded words {saved_values(seen[2][1])}")
    check(saved_values(seen[3][1]) == big_values(), "the loaded large array differs")
