#!/usr/bin/env python3
"""Small WAV helpers for the cross-platform test (standard library only).

  wav-tool.py make <out.wav>                     a 1.5 s stereo 24-bit 48 kHz test programme
  wav-tool.py impulse <out.wav>                  a 0.1 s stereo 24-bit 48 kHz decaying impulse response
  wav-tool.py same <a.wav> <b.wav> <tolerance>   exit 1 unless every sample differs by <= tolerance
  wav-tool.py params <report>                    id=value settings away from the defaults, read
                                                 from a `qor-render --info` report
"""
import math
import re
import struct
import sys


def write_pcm24(path, rate, samples):
    """Stereo 24-bit WAV from (left, right) pairs in -1..1."""
    frames = bytearray()
    for pair in samples:
        for v in pair:
            frames += struct.pack("<i", int(round(v * 8388607)))[:3]
    # WAVE_FORMAT_EXTENSIBLE, as 24-bit PCM should be written.
    pcm = bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, 2, rate, rate * 6, 6, 24, 22, 24, 3) + pcm
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(frames)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(frames)) + bytes(frames))


def make(path):
    rate = 48000

    def frame(i):
        t = i / rate
        swell = 0.5 - 0.5 * math.cos(2 * math.pi * t / 1.5)
        left = 0.9 * swell * (0.6 * math.sin(2 * math.pi * 50 * t) + 0.3 * math.sin(2 * math.pi * 700 * t)
                              + 0.1 * math.sin(2 * math.pi * 6000 * t))
        right = 0.5 * math.sin(2 * math.pi * 220 * t + 0.3) * (1 - swell)
        return left, right

    write_pcm24(path, rate, (frame(i) for i in range(72000)))


def impulse(path):
    state, samples = 12345, []
    for i in range(4800):
        state = (state * 1103515245 + 12345) % 2**31
        noise = state / 2**30 - 1.0
        decay = math.exp(-i / 600.0)
        samples.append((0.8 * noise * decay if i else 0.9, 0.6 * noise * decay * math.cos(i / 7.0)))
    write_pcm24(path, 48000, samples)


def read_float_wav(path):
    """Samples of a 32-bit float WAV, as qor-render writes it."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[5] != 32 or fmt[0] not in (3, 0xFFFE):
        raise SystemExit(f"{path}: not a 32-bit float WAV")
    return fmt[1], struct.unpack(f"<{len(samples) // 4}f", samples)


def same(a, b, tolerance):
    channels_a, x = read_float_wav(a)
    channels_b, y = read_float_wav(b)
    if channels_a != channels_b or len(x) != len(y):
        print(f"{a} and {b} differ in shape: {channels_a}x{len(x)} vs {channels_b}x{len(y)}")
        return 1
    worst, where = 0.0, 0
    for i, (p, q) in enumerate(zip(x, y)):
        if abs(p - q) > worst:
            worst, where = abs(p - q), i
    peak = max(abs(v) for v in x) if x else 0.0
    print(f"largest difference {worst:.3g} (sample {where // channels_a}, channel {where % channels_a}), "
          f"signal peak {peak:.3g}, tolerance {float(tolerance):.3g}")
    if peak == 0.0:
        print("the render is silent")
        return 1
    return 0 if worst <= float(tolerance) else 1


def params(report):
    """Each catalog parameter set to its range midpoint (bypass and the host's own
    controller parameters left alone), so state and audio depend on every setting."""
    settings = []
    for line in open(report):
        m = re.match(r"parameter \d+ \(([^)]+)\): .*, middle (.*), steps", line)
        if m and m.group(1) not in ("bypass", "?"):
            settings.append(f"{m.group(1)}={m.group(2)}")
    if not settings:
        raise SystemExit(f"{report}: no parameters found")
    print(" ".join(settings))
    return 0


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command in ("make", "impulse"):
        {"make": make, "impulse": impulse}[command](*args)
    else:
        sys.exit({"same": same, "params": params}[command](*args))
