#!/usr/bin/env python3
"""Writes the built-in agent link sounds, assets/sounds/agent/start.wav,
done.wav and error.wav, 16-bit mono at 44.1 kHz:

- start: two quick rising notes, a light "let's go";
- done: a soft three-note major chime that rings out;
- error: two low falling notes with a slightly rough edge.

Each note is a sine with one quieter overtone and a short attack and decay,
so the sounds stay gentle at the default volume. Nothing is random: the
files are reproducible byte for byte.

    python3 tools/click_sound/make_agent_sounds.py [output-folder]
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 44100

# (frequency in Hz, start in s, length in s, loudness) per note.
SOUNDS = {
    "start": [(880.0, 0.0, 0.09, 0.70), (1318.5, 0.08, 0.16, 0.70)],
    "done": [(1046.5, 0.0, 0.22, 0.62), (1318.5, 0.10, 0.26, 0.60), (1568.0, 0.20, 0.40, 0.56)],
    "error": [(392.0, 0.0, 0.16, 0.75), (293.7, 0.15, 0.26, 0.75)],
}
# A rougher overtone makes the error sound read as a warning.
OVERTONE = {"start": (2, 0.20), "done": (2, 0.15), "error": (3, 0.35)}


def note(t, freq, length, loud, overtone):
    if t < 0 or t >= length:
        return 0.0
    # 5 ms attack, then an exponential decay that reaches silence at the end.
    attack = min(1.0, t / 0.005)
    decay = math.exp(-4.0 * t / length) * min(1.0, (length - t) / 0.01)
    factor, weight = overtone
    wave_value = math.sin(2 * math.pi * freq * t)
    wave_value += weight * math.sin(2 * math.pi * freq * factor * t)
    return loud * attack * decay * wave_value / (1.0 + weight)


def samples(name):
    notes = SOUNDS[name]
    total = max(start + length for _, start, length, _ in notes)
    count = int(RATE * total)
    for n in range(count):
        t = n / RATE
        value = sum(note(t - start, freq, length, loud, OVERTONE[name])
                    for freq, start, length, loud in notes)
        yield max(-1.0, min(1.0, value))


def main():
    out_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else (
        Path(__file__).resolve().parents[2] / "assets" / "sounds" / "agent")
    out_dir.mkdir(parents=True, exist_ok=True)
    for name in SOUNDS:
        with wave.open(str(out_dir / (name + ".wav")), "wb") as wav:
            wav.setnchannels(1)
            wav.setsampwidth(2)
            wav.setframerate(RATE)
            wav.writeframes(b"".join(struct.pack("<h", int(s * 32000)) for s in samples(name)))


if __name__ == "__main__":
    main()
