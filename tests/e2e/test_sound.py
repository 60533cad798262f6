"""Sound under Wine: a game streams looping music and plays an effect over it through
DirectSound, then ends itself; no sound error stops it and it exits cleanly. The mix, captured
through ALSA, carries the volume, pan and frequency that scripts set. A sound file the sound
thread cannot play shows its numbered box, and the run ends."""

import math
import struct
import sys

from harness import IDOK, REPO, SOUND_ERROR_CAPTION, check, check_exit, compile_game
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
    check_exit(engine, 40, "the game did not end with exit code 0")
    check(not h.error_dialogs(), "the game reported an error")


# Each segment: one sound with its settings, played and stopped, then silence. The settings are
# given before play starts, as a script would.
LEVEL_SEGMENTS = (
    ("ref", ""),
    ("vol128", " volume=128"),
    ("pan128", " pan=128"),
    ("pan384", " pan=384"),
    ("freq512", " freq=512"),
    ("freq0", " freq=0"),
)
LEVEL_GAME = "*SYSTEM_START\n    wait frames=20\n" + "".join(
    f'    sound path="{name}" file="tone.wav"{settings}\n'
    f'    sound path="{name}" play=1\n    wait frames=25\n'
    f'    sound path="{name}" play=0\n    wait frames=25\n'
    for name, settings in LEVEL_SEGMENTS) + "    wait frames=20\n    endprogram\n"


def capture_segments(raw, rate=44100, block_ms=10, quiet=40, held=8):
    """The sounding stretches of a 16-bit stereo capture, each as a list of (left, right) blocks.
    A block sounds when it is not quiet and holds no run of `held` silent frames, and a stretch
    keeps the blocks inside its ends: silence that the platform's mixer put into a sound when it
    was late, or a level change, ends a stretch and is never measured; a stretch of two blocks
    or less is too short to measure and is left out."""
    count = len(raw) // 4
    samples = struct.unpack(f"<{count * 2}h", raw[:count * 4])
    block = rate * block_ms // 1000
    segments, current = [], []

    def close():
        if len(current) > 2:
            segments.append(current[1:-1])
        current.clear()
    for at in range(0, count - block + 1, block):
        left = samples[2 * at:2 * (at + block):2]
        right = samples[2 * at + 1:2 * (at + block):2]
        run = longest = 0
        for a, b in zip(left, right):
            run = run + 1 if a == 0 and b == 0 else 0
            longest = max(longest, run)
        if max(max(map(abs, left)), max(map(abs, right))) > quiet and longest < held:
            current.append((left, right))
        else:
            close()
    close()
    return segments


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values))


def crossings_per_sample(values):
    return sum(1 for a, b in zip(values, values[1:]) if (a < 0) != (b < 0)) / len(values)


def measure(blocks):
    """Left and right level and the left channel's zero crossings per sample of the blocks, taken
    as one run (a crossing between two blocks counts; a tone's period need not divide a block)."""
    left = [v for block in blocks for v in block[0]]
    return rms(left), rms([v for block in blocks for v in block[1]]), crossings_per_sample(left)


def same_sound(a, b):
    """Two runs of blocks that sound the same: within 1.5 dB on each side, and within 5 % in pitch
    plus the two crossings a short run may gain or lose at its ends (the sounds of the test differ
    by 12 dB on a side or by half the pitch)."""
    ma, mb = measure(a), measure(b)
    shorter = min(len(a), len(b)) * len(a[0][0])
    return all(abs(20 * math.log10(max(x, 1e-9) / max(y, 1e-9))) <= 1.5 for x, y in zip(ma[:2], mb[:2])) and \
        abs(ma[2] - mb[2]) <= 0.05 * max(ma[2], mb[2]) + 2 / shorter


def capture_sounds(raw):
    """The sounds of a capture, each the blocks of its stretches: neighbouring stretches that
    measure the same are one sound that the platform's mixer broke up. The mixer is not paced in
    real time here (ALSA's file over its null device) and, when late, puts silence into what it
    plays, so only what the engine set is judged: levels and pitch, never lengths or onsets."""
    sounds = []
    for blocks in capture_segments(raw):
        if sounds and same_sound(sounds[-1], blocks):
            sounds[-1] = sounds[-1] + blocks
        else:
            sounds.append(blocks)
    return sounds


def test_volume_pan_and_frequency_reach_the_mix(h):
    capture = h.root / "capture.raw"
    asoundrc = h.home / ".asoundrc"
    kept = asoundrc.read_text()
    # ALSA converts whatever Wine mixes to one known form and writes it to a file.
    asoundrc.write_text('pcm.!default { type plug slave { pcm "cap" format S16_LE rate 44100 channels 2 } }\n'
                        f'pcm.cap {{ type file slave.pcm "null" file "{capture}" format "raw" }}\n'
                        "ctl.!default { type hw card 0 }\n")
    h.after_test(lambda: asoundrc.write_text(kept))
    game = h.game(project=compile_game([("main.vks", LEVEL_GAME)], sound=1, show=1, title="levels"))
    (game.dir / "tone.wav").write_bytes(tone_wav(2.0, 1000))
    engine = game.start()
    engine.wait(timeout=60)
    check_exit(engine, 60, "the game did not end with exit code 0")
    check(not h.error_dialogs(), "the game reported an error")
    sounds = capture_sounds(capture.read_bytes())
    check(len(sounds) == len(LEVEL_SEGMENTS),
          f"{len(sounds)} sounds heard for {len(LEVEL_SEGMENTS)} played (the mix must be silent between and after them)")
    measured = {name: measure(blocks) for (name, _), blocks in zip(LEVEL_SEGMENTS, sounds)}
    ref_left, ref_right, ref_pitch = measured["ref"]

    def db(value, reference):
        return 20 * math.log10(max(value, 1e-9) / reference)

    expectations = (
        # Wine's volume law gives -12.08 dB for the -12.04 asked.
        ("volume 128, left", db(measured["vol128"][0], ref_left), -12.04),
        ("volume 128, right", db(measured["vol128"][1], ref_right), -12.04),
        ("pan 128, left", db(measured["pan128"][0], ref_left), 0.0),
        ("pan 128, right", db(measured["pan128"][1], ref_right), -12.04),
        ("pan 384, left", db(measured["pan384"][0], ref_left), -12.04),
        ("pan 384, right", db(measured["pan384"][1], ref_right), 0.0),
    )
    for what, value, wanted in expectations:
        check(abs(value - wanted) <= 0.3, f"{what}: {value:.2f} dB, wanted {wanted} dB ({measured})")
    for name, ratio in (("freq512", 1.5), ("freq0", 0.5)):
        got = measured[name][2] / ref_pitch
        check(abs(got - ratio) <= 0.02, f"{name}: pitch ratio {got:.3f}, wanted {ratio} ({measured})")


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
    check_exit(engine, 60, "the game did not end with exit code 0")
    check(not h.error_dialogs(), "the game reported an error")
    playing, loaded, length, click, again, loops = saved_values(read_save(game.dir / "save" / "sounds.sd")[1][1])
    check((playing, loaded, click, again) == (1, 1, 1, 1), f"music {playing}, click {loaded} {click} {again}")
    # Four seconds of music; five seconds of waiting at 60 frames a second have come round once.
    check(length == 4000, f"the music lasts {length} ms")
    check(loops >= 1, f"the music came round {loops} times")


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def with_last_granule(ogg, granule):
    """The Ogg stream with the granule position of its last page (its length in samples)
    replaced, the page's checksum made right again."""
    ogg = bytearray(ogg)
    last = ogg.rfind(b"OggS")
    ogg[last + 6:last + 14] = struct.pack("<q", granule)
    end = last + 27 + ogg[last + 26] + sum(ogg[last + 27:last + 27 + ogg[last + 26]])
    ogg[last + 22:last + 26] = bytes(4)
    ogg[last + 22:last + 26] = struct.pack("<I", ogg_crc(ogg[last:end]))
    return bytes(ogg)


def damaged_sounds():
    """Files that resolve as sounds and that the sound thread refuses as it loads them, each with
    the number its box gives."""
    tone = tone_wav(0.2, 440)
    no_format = tone[:12] + b"junk" + tone[16:]
    no_rate = tone[:24] + struct.pack("<I", 0) + tone[28:]
    endless = with_last_granule(demo.assets()["music.ogg"], 2 ** 63 - 1000)
    return (("no-format.wav", no_format, 10060), ("no-rate.wav", no_rate, 10200), ("endless.ogg", endless, 1050))


DAMAGED_GAME = """
*SYSTEM_START
    sound path="a" file="{name}"
    window window=0 title="went on"
    wait frames=999999
"""


def test_a_damaged_sound_file_shows_its_numbered_box_and_the_run_ends(h):
    # The script runs on the main thread, which waits for the load while the sound thread hands
    # it the box.
    for name, data, number in damaged_sounds():
        game = h.game(project=compile_game([("main.vks", DAMAGED_GAME.format(name=name))], sound=1, title="damaged"))
        (game.dir / name).write_bytes(data)
        engine = game.start()

        def sound_box():
            check(engine.running(), f"{name}: the run ended without the box")
            return next((w for w in h.message_boxes() if w["title"] == SOUND_ERROR_CAPTION), None)
        box = h.wait_until(sound_box, timeout=30, message=f"{name}: no sound error box")
        text = " ".join(c["text"] for c in h.controls(box["hwnd"]))
        check(f"エラー番号：{number}" in text, f"{name}: the box says {text!r}")
        h.click(box["hwnd"], control_id=IDOK)
        check_exit(engine, 30, f"{name}: the run did not end after the box")
        check(not h.message_boxes(), f"{name}: another box after the sound error's")
