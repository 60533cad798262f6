"""Sound under Wine: a game streams looping music and plays an effect over it through
DirectSound, then ends itself; no sound error stops it and it exits cleanly."""

import math
import struct
import sys

from harness import REPO, check, compile_game
from pictures import read_save, saved_values

sys.path.insert(0, str(REPO / "tools"))
import demo  # noqa: E402


def tone_wav(seconds, hz, rate=44100):
    """A stereo 16-bit PCM tone."""
    frames = int(seconds * rate)
    samples = bytearray()
    for i in range(frames):
        v = int(8000 * math.sin(2 * math.pi * hz * i / rate))
        samples += struct.pack("<hh", v, v)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


GAME = """
global int playing
global int loaded
*SYSTEM_START
    sound path="bgm" file="bgm.wav" loops=0 loopstart=200 play=1 fade=300 volume=200
    wait frames=60
    sound path="se" file="se.wav" play=1 pan=128
    wait frames=60
    soundstatus path="bgm" out=playing playing
    soundstatus path="se" out=loaded loaded
    sound path="bgm" play=0 fade=200
    wait frames=30
    deletesound path="bgm"
    if playing == 1 && loaded == 1
        endprogram
    end
    wait frames=999999
"""


def test_music_and_effect_play_and_the_game_ends_cleanly(h):
    game = h.game(project=compile_game([("main.vks", GAME)], sound=1, show=1, title="sound"))
    (game.dir / "bgm.wav").write_bytes(tone_wav(1.5, 440))
    (game.dir / "se.wav").write_bytes(tone_wav(0.3, 880))
    engine = game.start()
    # A sound error would hold the run in its box, and a script that saw no playing sound
    # never ends.
    code = engine.wait(timeout=40)
    check(code == 0, f"the game ended with exit code {code}")
    check(not h.error_dialogs(), "the game reported an error")


# The demo's own sounds, named as its script names them (no extension): the music is found, plays
# and comes round again, and the click plays once each time it is started.
DEMO_SOUNDS = """
global int seen[6] = 0
*SYSTEM_START
    sound path="bgm" file="music" loops=0 volume=192 play=1 fade=500
    sound path="se" file="click" loops=1
    soundstatus path="bgm" out=seen[0] playing
    soundstatus path="se" out=seen[1] loaded
    soundstatus path="bgm" out=seen[2] length
    sound path="se" play=1
    soundstatus path="se" out=seen[3] playing
    wait frames=30
    sound path="se" play=1
    soundstatus path="se" out=seen[4] playing
    wait frames=300
    soundstatus path="bgm" out=seen[5] loopsdone
    writesave slot=1 var=seen[] file="sounds"
    endprogram
"""


def test_the_demo_music_loops_and_its_click_plays_again(h):
    files = compile_game([("main.vks", DEMO_SOUNDS)], sound=1, title="sound")
    files.update({name: data for name, data in demo.assets().items() if name in ("music.ogg", "click.wav")})
    game = h.game(project=files)
    engine = game.start()
    code = engine.wait(timeout=60)
    check(code == 0, f"the game ended with exit code {code}")
    check(not h.error_dialogs(), "the game reported an error")
    playing, loaded, length, click, again, loops = saved_values(read_save(game.dir / "save" / "sounds.sd")[1][1])
    check((playing, loaded, click, again) == (1, 1, 1, 1), f"music {playing}, click {loaded} {click} {again}")
    # Four seconds of music; five seconds of waiting at 60 frames a second have come round once.
    check(length == 4000, f"the music lasts {length} ms")
    check(loops >= 1, f"the music came round {loops} times")
