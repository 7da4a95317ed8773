#!/usr/bin/env python3
"""Generates core/model/generated/text_advances.h: the advance widths of the face the viewer draws
texts with, read from the font file itself.

The front end asks GDI for "Microsoft YaHei" (or "SimSun" for a Song style); where those faces are
missing, as under Wine on Debian, both are replaced by WenQuanYi Micro Hei (fonts-wqy-microhei), the
face every headless render of this project draws with. This script reads that face's tables
directly (TrueType collection, first face): units per em from 'head', the advance of each glyph
from 'hhea' and 'hmtx', the glyph of each code point from 'cmap', and the cap height as the top of
the glyph of "H" in 'glyf' (the renderer sizes its fonts so that the ink of "H" is the text height).

Output, in font units: ADVANCE_UNITS_PER_EM, ADVANCE_CAP_HEIGHT, ADVANCE_TABLE with the advance of
each code point below U+0400 (0 where the face has no glyph), and ADVANCE_EXCEPTIONS, the code points
from U+0400 to U+FFFF whose glyph does not advance one em (sorted). Every other character of the
face (the ideographs, kana, hangul and full-width forms among them) advances one em; the script
checks that for a CJK ideograph.

Usage: gen_text_advances.py [--font FILE] [--out FILE]
"""

import argparse
import struct
import sys

TABLE_SIZE = 0x400  # Latin, Greek and the symbols below Cyrillic, looked up directly


def read_tables(data, offset):
    tag_count = struct.unpack_from(">H", data, offset + 4)[0]
    tables = {}
    for i in range(tag_count):
        tag, _, table_offset, length = struct.unpack_from(">4sIII", data, offset + 12 + 16 * i)
        tables[tag.decode("latin-1")] = (table_offset, length)
    return tables


def first_face_tables(data):
    if data[:4] == b"ttcf":
        face_offset = struct.unpack_from(">I", data, 12)[0]
        return read_tables(data, face_offset)
    return read_tables(data, 0)


def cmap_format4(data, offset):
    seg_count = struct.unpack_from(">H", data, offset + 6)[0] // 2
    ends = offset + 14
    starts = ends + 2 * seg_count + 2
    deltas = starts + 2 * seg_count
    range_offsets = deltas + 2 * seg_count
    mapping = {}
    for i in range(seg_count):
        end = struct.unpack_from(">H", data, ends + 2 * i)[0]
        start = struct.unpack_from(">H", data, starts + 2 * i)[0]
        delta = struct.unpack_from(">h", data, deltas + 2 * i)[0]
        range_offset = struct.unpack_from(">H", data, range_offsets + 2 * i)[0]
        for cp in range(start, end + 1):
            if cp == 0xFFFF:
                continue
            if range_offset == 0:
                glyph = (cp + delta) & 0xFFFF
            else:
                at = range_offsets + 2 * i + range_offset + 2 * (cp - start)
                glyph = struct.unpack_from(">H", data, at)[0]
                if glyph != 0:
                    glyph = (glyph + delta) & 0xFFFF
            if glyph != 0:
                mapping[cp] = glyph
    return mapping


def unicode_cmap(data, tables):
    base = tables["cmap"][0]
    count = struct.unpack_from(">H", data, base + 2)[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack_from(">HHI", data, base + 4 + 8 * i)
        if (platform, encoding) in ((3, 1), (0, 3)):
            if struct.unpack_from(">H", data, base + offset)[0] == 4:
                return cmap_format4(data, base + offset)
    sys.exit("no Unicode BMP cmap of format 4")


def measure(path):
    with open(path, "rb") as f:
        data = f.read()
    tables = first_face_tables(data)
    head = tables["head"][0]
    units_per_em = struct.unpack_from(">H", data, head + 18)[0]
    long_loca = struct.unpack_from(">h", data, head + 50)[0] == 1
    metric_count = struct.unpack_from(">H", data, tables["hhea"][0] + 34)[0]
    hmtx = tables["hmtx"][0]

    def advance(glyph):
        return struct.unpack_from(">H", data, hmtx + 4 * min(glyph, metric_count - 1))[0]

    cmap = unicode_cmap(data, tables)
    loca = tables["loca"][0]
    glyph_h = cmap[ord("H")]
    if long_loca:
        glyph_offset = struct.unpack_from(">I", data, loca + 4 * glyph_h)[0]
    else:
        glyph_offset = 2 * struct.unpack_from(">H", data, loca + 2 * glyph_h)[0]
    cap_height = struct.unpack_from(">h", data, tables["glyf"][0] + glyph_offset + 8)[0]
    advances = [advance(cmap[cp]) if cp in cmap else 0 for cp in range(TABLE_SIZE)]
    exceptions = [(cp, advance(glyph)) for cp, glyph in sorted(cmap.items())
                  if TABLE_SIZE <= cp <= 0xFFFF and advance(glyph) != units_per_em]
    wide = advance(cmap[0x4E2D])  # a CJK ideograph
    return units_per_em, cap_height, advances, exceptions, wide


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", default="/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
    parser.add_argument("--out", default="core/model/generated/text_advances.h")
    args = parser.parse_args()
    units_per_em, cap_height, advances, exceptions, wide = measure(args.font)
    if wide != units_per_em:
        sys.exit(f"a CJK ideograph advances {wide} units, not one em of {units_per_em}")
    lines = [
        "// Generated by tools/gen_text_advances/gen_text_advances.py from wqy-microhei.ttc (first face,",
        "// WenQuanYi Micro Hei). Do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace cad {",
        "",
        "// Font units of one em, and the height of the glyph of \"H\" in them.",
        f"inline constexpr std::uint16_t ADVANCE_UNITS_PER_EM = {units_per_em};",
        f"inline constexpr std::uint16_t ADVANCE_CAP_HEIGHT = {cap_height};",
        "",
        "// The advance of each code point below U+0400; 0 where the face has no glyph.",
        f"inline constexpr std::array<std::uint16_t, {len(advances)}> ADVANCE_TABLE{{",
    ]
    for row in range(0, len(advances), 8):
        values = ", ".join(f"{v:4d}" for v in advances[row:row + 8])
        lines.append(f"    {values},  // U+{row:04X}")
    lines += [
        "};",
        "",
        "struct AdvanceException {",
        "    char16_t code;",
        "    std::uint16_t advance;",
        "};",
        "",
        "// The code points from U+0400 to U+FFFF whose advance is not one em, in ascending order.",
        f"inline constexpr std::array<AdvanceException, {len(exceptions)}> ADVANCE_EXCEPTIONS{{{{",
    ]
    for row in range(0, len(exceptions), 6):
        values = " ".join(f"{{0x{cp:04X}, {a:4d}}}," for cp, a in exceptions[row:row + 6])
        lines.append(f"    {values}")
    lines += ["}};", "", "}  // namespace cad", ""]
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
