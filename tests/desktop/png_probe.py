#!/usr/bin/env python3
"""Reads a PNG the viewer wrote (8-bit RGB or RGBA, not interlaced) and answers one question.

  png_probe.py FILE size                       -> "W H"
  png_probe.py FILE opaque                     -> exit 0 when every alpha is 255
  png_probe.py FILE count R G B X0 Y0 X1 Y1    -> pixels of exactly that colour in [X0, X1) x [Y0, Y1)
  png_probe.py FILE near R G B TOL X0 Y0 X1 Y1 -> exit 0 when every pixel there is within TOL of it
  png_probe.py FILE light X0 Y0 X1 Y1          -> pixels whose channels are all above 150
  png_probe.py FILE halves-differ BG_R BG_G BG_B -> exit 0 when both halves hold ink and the ink
                                                  shapes (cropped to their boxes) differ
  png_probe.py FILE tinted R G B X0 Y0 X1 Y1   -> pixels there that are the canvas background blended
                                                  toward that colour by at least a fifth

With "--view MIN_X MIN_Y MAX_X MAX_Y DPI" before the question, coordinates are drawing coordinates,
placed as the viewer fits those extents into its canvas (the image) at that DPI: below the header
band, inside a margin, 0.9 of the room. More questions then exist:

  png_probe.py FILE --view ... line R G B X1 Y1 X2 Y2    -> percent of 101 points along the segment
                                                            with that colour within 2 px
  png_probe.py FILE --view ... circle R G B CX CY RADIUS -> percent of 64 points on the circle with
                                                            that colour within 2 px
  png_probe.py FILE --view ... dashes R G B ANGLE BX BY OX OY ON OFF X1 Y1 ... XN YN
      -> "DASH GAP": a family of dashed lines at ANGLE degrees, one through each point B + k * O,
         each line's dashes (ON long, then OFF of gap) counted from that point. Of the dash middles
         inside the polygon X1 Y1 ... XN YN, at least 3 px from its edges, the percent with that
         colour within 1 px; of the gap middles there, the percent without it within 1 px.
  png_probe.py FILE --view ... ink-near REACH X1 Y1 ... XN YN
      -> pixels below the header band that are not the background and lie within REACH px of the
         open path through the points
  png_probe.py FILE --view ... lit-along REACH X1 Y1 ... XN YN
      -> percent of the points one pixel apart along the open path through the points that have a
         pixel other than the background within REACH px (a dashed line leaves its gaps dark)
  png_probe.py FILE --view ... ink-outside X1 Y1 ... XN YN
      -> pixels below the header band that are not the background and lie more than 2 px outside
         the polygon
"""

import hashlib
import math
import os
import struct
import sys
import zlib


def unfilter(kind, line, prev, channels):
    """Undoes one row's PNG filter (line: the row's filtered bytes, prev: the row above, decoded)."""
    if kind == 0:
        return line
    if kind == 2:
        return bytearray(map(lambda x, b: (x + b) & 255, line, prev))
    out = bytearray(line)
    if kind == 1:
        for x in range(channels, len(out)):
            out[x] = (out[x] + out[x - channels]) & 255
        return out
    for x in range(len(out)):
        a = out[x - channels] if x >= channels else 0
        b = prev[x]
        if kind == 3:
            out[x] = (out[x] + (a + b) // 2) & 255
            continue
        c = prev[x - channels] if x >= channels else 0
        p = a + b - c
        pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        out[x] = (out[x] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
    return out


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    # The checks ask several questions of each picture, one process each: the decoded pixels are
    # kept beside it, under the digest of the file they came from, for the next question.
    digest = hashlib.sha1(data).hexdigest().encode()
    cache = path + ".pixels"
    try:
        with open(cache, "rb") as f:
            header = f.readline().split()
            if len(header) == 4 and header[0] == digest:
                width, height, channels = (int(v) for v in header[1:])
                pixels = f.read()
                stride = width * channels
                if len(pixels) == stride * height:
                    return width, height, channels, [pixels[y * stride:(y + 1) * stride]
                                                     for y in range(height)]
    except (OSError, ValueError):
        pass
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
    prev = bytes(stride)
    for y in range(height):
        i = y * (stride + 1)
        line = unfilter(raw[i], raw[i + 1:i + 1 + stride], prev, channels)
        rows.append(bytes(line))
        prev = line
    try:
        with open(cache + ".tmp", "wb") as f:
            f.write(b"%s %d %d %d\n" % (digest, width, height, channels))
            f.write(b"".join(rows))
        os.replace(cache + ".tmp", cache)
    except OSError:
        pass
    return width, height, channels, rows


BACKGROUND = (9, 19, 33)


def mul_div(a, b, c):
    """Windows MulDiv for positive values: a * b / c rounded half up."""
    return (2 * a * b + c) // (2 * c)


class View:
    """The canvas camera after a fit of the extents (see the viewer's camera)."""

    def __init__(self, extents, dpi, width, height):
        x0, y0, x1, y1 = extents
        band, margin = mul_div(56, dpi, 96), mul_div(16, dpi, 96)
        left, top, right, bottom = margin, band + margin, width - margin, height - margin
        inf = float("inf")
        sx = (right - left) * 0.9 / (x1 - x0) if x1 > x0 else inf
        sy = (bottom - top) * 0.9 / (y1 - y0) if y1 > y0 else inf
        self.scale = 1.0 if max(x1 - x0, y1 - y0) == 0 else min(sx, sy)
        self.cx = (x0 + x1) / 2 + (width / 2 - (left + right) / 2) / self.scale
        self.cy = (y0 + y1) / 2 + ((top + bottom) / 2 - height / 2) / self.scale
        self.width, self.height, self.band = width, height, band

    def screen(self, x, y):
        return (self.width * 0.5 + (x - self.cx) * self.scale,
                self.height * 0.5 - (y - self.cy) * self.scale)

    def box(self, x0, y0, x1, y1):
        (ax, ay), (bx, by) = self.screen(x0, y0), self.screen(x1, y1)
        clip = lambda v, hi: max(0, min(hi, int(v)))
        return (clip(min(ax, bx), self.width), clip(min(ay, by), self.height),
                clip(max(ax, bx) + 1, self.width), clip(max(ay, by) + 1, self.height))


def inside_polygon(x, y, polygon):
    """Even-odd rule."""
    inside = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


def edge_distance(x, y, polygon):
    """The distance from (x, y) to the nearest edge of the polygon."""
    best = math.inf
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        sx, sy = bx - ax, by - ay
        length2 = sx * sx + sy * sy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * sx + (y - ay) * sy) / length2))
        best = min(best, math.hypot(x - (ax + t * sx), y - (ay + t * sy)))
    return best


def tinted(p, colour, bg=BACKGROUND):
    """p lies on the way from the background to the colour (anti-aliased ink), at least a fifth."""
    d = [c - b for c, b in zip(colour, bg)]
    q = [c - b for c, b in zip(p, bg)]
    a = sum(x * y for x, y in zip(d, q)) / sum(x * x for x in d)
    return a >= 0.2 and max(abs(y - a * x) for x, y in zip(d, q)) <= 24


def main():
    argv = sys.argv[1:]
    path = argv.pop(0)
    view = None
    w, h, ch, rows = read_png(path)
    if argv[0] == "--view":
        view = View([float(v) for v in argv[1:5]], int(argv[5]), w, h)
        argv = argv[6:]
    question = argv[0]
    nums = [float(v) for v in argv[1:]]
    args = [int(v) for v in nums]
    px = lambda x, y: tuple(rows[y][x * ch:x * ch + 3])

    def box(values):
        if view is None:
            return [int(v) for v in values]
        return view.box(*values)

    def found_near(colour, sx, sy, reach=2):
        cx, cy = int(round(sx)), int(round(sy))
        return any(0 <= x < w and 0 <= y < h and px(x, y) == colour
                   for y in range(cy - reach, cy + reach + 1) for x in range(cx - reach, cx + reach + 1))

    def screen_polygon(values):
        return [view.screen(values[i], values[i + 1]) for i in range(0, len(values) - 1, 2)]

    if view is not None and question == "line":
        colour, (x1, y1, x2, y2) = tuple(args[:3]), nums[3:]
        hits = 0
        for i in range(101):
            t = i / 100
            hits += found_near(colour, *view.screen(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t))
        print(round(hits * 100 / 101))
        return 0
    if view is not None and question == "circle":
        colour, (cx, cy, radius) = tuple(args[:3]), nums[3:]
        hits = sum(found_near(colour, *view.screen(cx + radius * math.cos(k * math.pi / 32),
                                                    cy + radius * math.sin(k * math.pi / 32)))
                   for k in range(64))
        print(round(hits * 100 / 64))
        return 0
    if view is not None and question == "dashes":
        colour = tuple(args[:3])
        angle, bx, by, ox, oy, on, off = nums[3:10]
        world = nums[10:]
        polygon = screen_polygon(world)
        xs, ys = world[0::2], world[1::2]
        c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        period = on + off
        # The lines and positions along them that can reach the polygon's box.
        corners = [(x, y) for x in (min(xs), max(xs)) for y in (min(ys), max(ys))]
        across = c * oy - s * ox  # the spacing of the lines, signed
        normal = [(-s * x + c * y - (-s * bx + c * by)) / across for x, y in corners]
        dash = [0, 0]
        gap = [0, 0]
        for k in range(math.floor(min(normal)) - 1, math.ceil(max(normal)) + 2):
            fx, fy = bx + k * ox, by + k * oy
            along = [c * (x - fx) + s * (y - fy) for x, y in corners]
            for n in range(math.floor(min(along) / period) - 1, math.ceil(max(along) / period) + 2):
                for middle, tally, want in ((n * period + on / 2, dash, True),
                                            (n * period + on + off / 2, gap, False)):
                    sx, sy = view.screen(fx + middle * c, fy + middle * s)
                    if not inside_polygon(sx, sy, polygon) or edge_distance(sx, sy, polygon) < 3:
                        continue
                    tally[0] += 1
                    tally[1] += found_near(colour, sx, sy, 1) == want
        percent = lambda t: round(t[1] * 100 / t[0]) if t[0] else 0
        print(percent(dash), percent(gap))
        return 0
    if view is not None and question == "ink-near":
        reach, path = nums[0], screen_polygon(nums[1:])
        near = set()
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            sx, sy = bx - ax, by - ay
            length2 = sx * sx + sy * sy
            for y in range(max(view.band, math.floor(min(ay, by) - reach)), min(h, math.ceil(max(ay, by) + reach) + 1)):
                for x in range(max(0, math.floor(min(ax, bx) - reach)), min(w, math.ceil(max(ax, bx) + reach) + 1)):
                    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * sx + (y - ay) * sy) / length2))
                    if math.hypot(x - (ax + t * sx), y - (ay + t * sy)) <= reach:
                        near.add((x, y))
        print(sum(px(x, y) != BACKGROUND for x, y in near))
        return 0
    if view is not None and question == "lit-along":
        reach, path = int(nums[0]), screen_polygon(nums[1:])
        points = lit = 0
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            steps = max(1, math.ceil(math.hypot(bx - ax, by - ay)))
            for i in range(steps):
                x, y = int(round(ax + (bx - ax) * i / steps)), int(round(ay + (by - ay) * i / steps))
                points += 1
                lit += any(0 <= u < w and view.band <= v < h and px(u, v) != BACKGROUND
                           for v in range(y - reach, y + reach + 1) for u in range(x - reach, x + reach + 1))
        print(round(lit * 100 / points) if points else 0)
        return 0
    if view is not None and question == "ink-outside":
        polygon = screen_polygon(nums)
        print(sum(px(x, y) != BACKGROUND and not inside_polygon(x, y, polygon) and
                  edge_distance(x, y, polygon) > 2 for y in range(view.band, h) for x in range(w)))
        return 0
    if question == "tinted":
        colour = tuple(args[:3])
        x0, y0, x1, y1 = box(nums[3:7])
        print(sum(tinted(px(x, y), colour) for y in range(y0, y1) for x in range(x0, x1)))
        return 0
    if view is not None and question in ("count", "near"):
        corners = nums[-4:]
        args = args[:-4] + list(box(corners))
    if question == "size":
        print(w, h)
        return 0
    if question == "opaque":
        return 0 if ch == 3 or all(r[3::4] == b"\xff" * w for r in rows) else 1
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
