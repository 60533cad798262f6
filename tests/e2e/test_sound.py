"""Sound under Wine: a game streams looping music and plays an effect over it through
DirectSound, then ends itself; no sound error stops it and it exits cleanly."""

import math
import struct

from harness import check, compile_game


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
