#!/usr/bin/env python3
"""Writes desktop/resources/brenlow.ico: seven PNG-compressed images of 16 to 256 pixels.

The picture: a dark rounded tile with a cyan drawing sheet, a title block and two wires.
Run from anywhere: python3 tools/make_icon/make_icon.py
"""
import math
import os
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
TILE = (15, 30, 49)
EDGE = (38, 117, 135)
CYAN = (61, 212, 224)
WHITE = (229, 240, 249)


def coverage_rounded_rect(x, y, x0, y0, x1, y1, r):
    """Signed-distance coverage of a pixel centre for a rounded rectangle (1 inside, 0 outside)."""
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    d = math.hypot(x - cx, y - cy) - r
    return min(max(0.5 - d, 0.0), 1.0)


def coverage_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else min(max(((x - ax) * dx + (y - ay) * dy) / length2, 0.0), 1.0)
    d = math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - half_width
    return min(max(0.5 - d, 0.0), 1.0)


def render(n):
    s = n / 256.0
    stroke = max(0.75, 7.0 * s)
    rows = []
    for py in range(n):
        row = bytearray([0])  # filter: none
        for px in range(n):
            x, y = px + 0.5, py + 0.5
            alpha = coverage_rounded_rect(x, y, 4 * s, 4 * s, 252 * s, 252 * s, 44 * s)
            colour = list(TILE)
            # Tile edge.
            inner = coverage_rounded_rect(x, y, 4 * s + stroke, 4 * s + stroke, 252 * s - stroke,
                                          252 * s - stroke, 44 * s - stroke)
            colour = mix(TILE, EDGE, inner)
            # Drawing sheet outline, title block and wires.
            lines = [
                (56, 60, 200, 60), (200, 60, 200, 196), (200, 196, 56, 196), (56, 196, 56, 60),
                (140, 196, 140, 164), (140, 164, 200, 164),
            ]
            ink = 0.0
            for ax, ay, bx, by in lines:
                ink = max(ink, coverage_segment(x, y, ax * s, ay * s, bx * s, by * s, stroke / 2))
            colour = mix(CYAN, colour, ink)
            wires = [(80, 92, 176, 92), (80, 124, 120, 124), (120, 124, 120, 148)]
            ink = 0.0
            for ax, ay, bx, by in wires:
                ink = max(ink, coverage_segment(x, y, ax * s, ay * s, bx * s, by * s, stroke / 2))
            colour = mix(WHITE, colour, ink)
            row += bytes(colour) + bytes([int(round(alpha * 255))])
        rows.append(bytes(row))
    return png(n, b"".join(rows))


def mix(a, b, t):
    return [int(round(a[i] * t + b[i] * (1 - t))) for i in range(3)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(n, raw):
    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    images = [render(n) for n in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        side = 0 if n == 256 else n
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "desktop", "resources", "brenlow.ico")
    with open(target, "wb") as f:
        f.write(out)
    print(target, len(out), "bytes")


if __name__ == "__main__":
    main()
