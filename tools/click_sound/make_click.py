#!/usr/bin/env python3
"""Writes the built-in click sound, assets/sounds/click.wav: a soft wooden
"tock" of about 60 ms, 16-bit mono at 44.1 kHz. Two damped partials with a
short noise burst for the attack; deterministic, so the file is
reproducible byte for byte.

    python3 tools/click_sound/make_click.py [output.wav]
"""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
LENGTH_S = 0.06


def samples():
    noise = random.Random(47)
    count = int(RATE * LENGTH_S)
    for n in range(count):
        t = n / RATE
        body = 0.55 * math.sin(2 * math.pi * 1250 * t) * math.exp(-t * 90)
        body += 0.25 * math.sin(2 * math.pi * 2900 * t) * math.exp(-t * 160)
        attack = 0.35 * (noise.random() * 2 - 1) * math.exp(-t * 900)
        # A 2 ms fade-in and fade-out keep the edges free of pops.
        edge = min(1.0, n / (RATE * 0.002), (count - n) / (RATE * 0.002))
        yield max(-1.0, min(1.0, (body + attack) * edge))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else (
        Path(__file__).resolve().parents[2] / "assets" / "sounds" / "click.wav")
    out.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(out), "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", int(s * 32000)) for s in samples()))


if __name__ == "__main__":
    main()
