#!/usr/bin/env python3
"""pdf_overlap.py PNG DPI MIN_X MIN_Y MAX_X MAX_Y PPM: how far the lit pixels of a layout's PNG render
(the viewer's canvas at DPI, fitted to the extents) and of its PDF page rasterised by pdftoppm (a PPM
file) agree. Each picture is cropped to the box of its lit pixels (the PNG within the drawing's
extents, below the header band), both are scaled to the same size, and each lit pixel counts as
matched when the other picture has a lit pixel within one pixel. Prints the smaller of the two
matched shares in percent."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_probe  # noqa: E402


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6":
        raise ValueError("not a binary PPM")
    width, height, top = int(parts[1]), int(parts[2]), int(parts[3])
    pixels = parts[4]
    if top != 255 or len(pixels) < width * height * 3:
        raise ValueError("unexpected PPM")
    return width, height, pixels


def lit_box(lit, width, height, box):
    x0, y0, x1, y1 = box
    xs = [x for y in range(y0, y1) for x in range(x0, x1) if lit[y * width + x]]
    ys = [y for y in range(y0, y1) for x in range(x0, x1) if lit[y * width + x]]
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def resample(lit, width, box, out_w, out_h):
    x0, y0, x1, y1 = box
    out = bytearray(out_w * out_h)
    for oy in range(out_h):
        sy0 = y0 + (y1 - y0) * oy // out_h
        sy1 = max(sy0 + 1, y0 + (y1 - y0) * (oy + 1) // out_h)
        for ox in range(out_w):
            sx0 = x0 + (x1 - x0) * ox // out_w
            sx1 = max(sx0 + 1, x0 + (x1 - x0) * (ox + 1) // out_w)
            out[oy * out_w + ox] = any(lit[y * width + x] for y in range(sy0, sy1) for x in range(sx0, sx1))
    return out


def matched(a, b, w, h):
    total = hits = 0
    for y in range(h):
        for x in range(w):
            if not a[y * w + x]:
                continue
            total += 1
            if any(b[yy * w + xx] for yy in range(max(0, y - 1), min(h, y + 2))
                   for xx in range(max(0, x - 1), min(w, x + 2))):
                hits += 1
    return 100.0 * hits / total if total else 0.0


def main(argv):
    if len(argv) != 8:
        print(__doc__, file=sys.stderr)
        return 2
    png, dpi = argv[1], int(argv[2])
    extents = tuple(float(v) for v in argv[3:7])
    width, height, channels, rows = png_probe.read_png(png)
    bg = png_probe.BACKGROUND
    png_lit = bytearray(width * height)
    for y in range(height):
        row = rows[y]
        for x in range(width):
            p = row[x * channels:x * channels + 3]
            png_lit[y * width + x] = max(abs(p[0] - bg[0]), abs(p[1] - bg[1]), abs(p[2] - bg[2])) > 60
    view = png_probe.View(extents, dpi, width, height)
    x0, y0, x1, y1 = view.box(*extents)
    png_box = lit_box(png_lit, width, height, (max(0, x0 - 2), max(view.band, y0 - 2), min(width, x1 + 2),
                                               min(height, y1 + 2)))
    pw, ph, pixels = read_ppm(argv[7])
    pdf_lit = bytearray(pw * ph)
    for i in range(pw * ph):
        pdf_lit[i] = min(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]) < 160
    pdf_box = lit_box(pdf_lit, pw, ph, (0, 0, pw, ph))
    if png_box is None or pdf_box is None:
        print(0)
        return 0
    out_w = min(png_box[2] - png_box[0], pdf_box[2] - pdf_box[0], 600)
    out_h = max(1, round(out_w * (png_box[3] - png_box[1]) / max(1, png_box[2] - png_box[0])))
    a = resample(png_lit, width, png_box, out_w, out_h)
    b = resample(pdf_lit, pw, pdf_box, out_w, out_h)
    print(round(min(matched(a, b, out_w, out_h), matched(b, a, out_w, out_h)), 1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
