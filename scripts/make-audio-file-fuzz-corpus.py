#!/usr/bin/env python3
"""Writes the seed corpus of the audio file reader's fuzz target: tiny WAV, AIFF and CAF files of a few
frames, one of each sample type the reader knows, plus a few damaged ones."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "AudioFileReaderFuzz")
os.makedirs(out, exist_ok=True)


def wav(channels, rate, bits, data, tag=1):
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ieee_extended(value):
    # 80-bit float for an AIFF sample rate (whole positive numbers only).
    exponent = value.bit_length() - 1
    mantissa = value << (63 - exponent)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def aiff(channels, rate, bits, frames, data):
    comm = struct.pack(">hIh", channels, frames, bits) + ieee_extended(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def caf(channels, rate, bits, data, is_float=False):
    flags = (1 if is_float else 0) | (0 if is_float else 0)  # big-endian data
    desc = struct.pack(">dIIIIII", rate, 0x6C70636D, flags, channels * bits // 8, 1, channels, bits)
    return (b"caff" + struct.pack(">HH", 1, 0) + b"desc" + struct.pack(">q", len(desc)) + desc
            + b"data" + struct.pack(">q", len(data) + 4) + struct.pack(">I", 0) + data)


seeds = {
    "wav-16-mono": wav(1, 8000, 16, struct.pack("<4h", 0, 16384, -16384, 32767)),
    "wav-8-stereo": wav(2, 8000, 8, bytes([128, 0, 255, 128])),
    "wav-24-mono": wav(1, 48000, 24, bytes([0, 0, 64, 0, 0, 192])),
    "wav-float-stereo": wav(2, 44100, 32, struct.pack("<4f", 0.5, -0.5, 1.0, -1.0), tag=3),
    "wav-truncated": wav(1, 8000, 16, struct.pack("<4h", 1, 2, 3, 4))[:-3],
    "aiff-16-mono": aiff(1, 44100, 16, 3, struct.pack(">3h", 1000, -1000, 0)),
    "aiff-24-stereo": aiff(2, 48000, 24, 1, bytes([1, 2, 3, 4, 5, 6])),
    "caf-16-mono": caf(1, 44100.0, 16, struct.pack(">3h", 5, -5, 0)),
    "caf-float-mono": caf(1, 48000.0, 32, struct.pack(">2f", 0.25, -0.25), is_float=True),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
