#!/usr/bin/env python3
"""Reads a PNG the viewer wrote (8-bit RGB or RGBA, not interlaced) and answers one question.

  png_probe.py FILE size                       -> "W H"
  png_probe.py FILE opaque                     -> exit 0 when every alpha is 255
  png_probe.py FILE count R G B X0 Y0 X1 Y1    -> pixels of exactly that colour in [X0, X1) x [Y0, Y1)
  png_probe.py FILE near R G B TOL X0 Y0 X1 Y1 -> exit 0 when every pixel there is within TOL of it
  png_probe.py FILE light X0 Y0 X1 Y1          -> pixels whose channels are all above 150
  png_probe.py FILE halves-differ BG_R BG_G BG_B -> exit 0 when both halves hold ink and the ink
                                                  shapes (cropped to their boxes) differ
"""

import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos = 8
    idat = b""
    width = height = channels = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6), "unsupported PNG"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    prev = bytearray(stride)
    i = 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def main():
    path, question = sys.argv[1], sys.argv[2]
    args = [int(v) for v in sys.argv[3:]]
    w, h, ch, rows = read_png(path)
    px = lambda x, y: tuple(rows[y][x * ch:x * ch + 3])
    if question == "size":
        print(w, h)
        return 0
    if question == "opaque":
        return 0 if ch == 3 or all(r[x] == 255 for r in rows for x in range(3, len(r), 4)) else 1
    if question == "count":
        r, g, b, x0, y0, x1, y1 = args
        print(sum(px(x, y) == (r, g, b) for y in range(y0, y1) for x in range(x0, x1)))
        return 0
    if question == "near":
        r, g, b, tol, x0, y0, x1, y1 = args
        ok = all(max(abs(p - q) for p, q in zip(px(x, y), (r, g, b))) <= tol
                 for y in range(y0, y1) for x in range(x0, x1))
        return 0 if ok else 1
    if question == "light":
        x0, y0, x1, y1 = args
        print(sum(min(px(x, y)) > 150 for y in range(y0, y1) for x in range(x0, x1)))
        return 0
    if question == "halves-differ":
        bg = tuple(args[:3])
        top = (56 * h) // 828  # below the header band
        shapes = []
        for x0, x1 in ((0, w // 2), (w // 2, w)):
            ink = {(x, y) for y in range(top, h) for x in range(x0, x1) if px(x, y) != bg}
            if not ink:
                return 1
            mx = min(x for x, _ in ink)
            my = min(y for _, y in ink)
            shapes.append({(x - mx, y - my) for x, y in ink})
        return 0 if shapes[0] != shapes[1] else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
