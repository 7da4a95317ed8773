#!/usr/bin/env python3
"""Generates core/platform/generated/unicode_tables.h from the Unicode Character Database.

Inputs (Debian's unicode-data package, /usr/share/unicode by default):
  UnicodeData.txt             simple upper and lower case mappings
  SpecialCasing.txt           unconditional full case mappings
  PropList.txt                White_Space
  DerivedCoreProperties.txt   Cased and Case_Ignorable (the Final_Sigma context)

Output: compact constexpr tables.
  - CASE_STAGE1 / CASE_STAGE2: a two-level table mapping a code point to an index into CASE_INFO;
    code points at or above CASE_TABLE_LIMIT all have CASE_INFO[0] (no mapping, no properties).
  - CASE_INFO: per distinct (upper delta, lower delta, upper special, lower special, flags).
    A delta applies when the full mapping is one code point; a non-zero special index selects a
    multi-code-point mapping in CASE_SPECIAL instead.
  - WHITE_SPACE_RANGES: the White_Space property as sorted inclusive ranges.

Usage: gen_unicode.py [--ucd DIR] [--out FILE]
"""

import argparse
import os
import re
import sys

UNICODE_VERSION = "15.0.0"
MAX_CP = 0x10FFFF
SHIFT = 7  # code points per stage-2 block: 1 << SHIFT
FLAG_CASED = 1
FLAG_CASE_IGNORABLE = 2


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def check_version(path):
    """The derived files name their version on the first line (UnicodeData.txt does not)."""
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    if UNICODE_VERSION not in first:
        sys.exit(f"{path}: expected version {UNICODE_VERSION}, first line is {first.strip()!r}")


def parse_unicode_data(path):
    upper, lower = {}, {}
    for line in read_lines(path):
        fields = line.split(";")
        cp = int(fields[0], 16)
        if fields[12]:
            upper[cp] = [int(fields[12], 16)]
        if fields[13]:
            lower[cp] = [int(fields[13], 16)]
    return upper, lower


def parse_special_casing(path):
    upper, lower = {}, {}
    for line in read_lines(path):
        fields = [f.strip() for f in line.split(";")]
        # code; lower; title; upper; [condition list;]
        condition = fields[4] if len(fields) > 4 else ""
        if condition:
            continue  # conditional mappings (Final_Sigma, language-specific) are handled in code
        cp = int(fields[0], 16)
        lower[cp] = [int(x, 16) for x in fields[1].split()]
        upper[cp] = [int(x, 16) for x in fields[3].split()]
    return upper, lower


def parse_property(path, wanted):
    cps = set()
    for line in read_lines(path):
        rng, prop = [f.strip() for f in line.split(";")[:2]]
        if prop != wanted:
            continue
        if ".." in rng:
            a, b = rng.split("..")
            cps.update(range(int(a, 16), int(b, 16) + 1))
        else:
            cps.add(int(rng, 16))
    if not cps:
        sys.exit(f"{path}: property {wanted} not found")
    return cps


def to_ranges(cps):
    ranges = []
    for cp in sorted(cps):
        if ranges and ranges[-1][1] + 1 == cp:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def c_type_for(max_value):
    if max_value < 1 << 8:
        return "std::uint8_t"
    if max_value < 1 << 16:
        return "std::uint16_t"
    return "std::uint32_t"


def emit_array(out, c_type, name, values, per_line=16):
    out.append(f"inline constexpr {c_type} {name}[{len(values)}] = {{")
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    out.append("};")
    out.append("")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "core", "platform", "generated", "unicode_tables.h")
    ap = argparse.ArgumentParser()
    ap.add_argument("--ucd", default="/usr/share/unicode")
    ap.add_argument("--out", default=default_out)
    args = ap.parse_args()

    path = lambda name: os.path.join(args.ucd, name)
    for name in ("SpecialCasing.txt", "PropList.txt", "DerivedCoreProperties.txt"):
        check_version(path(name))

    upper, lower = parse_unicode_data(path("UnicodeData.txt"))
    special_upper, special_lower = parse_special_casing(path("SpecialCasing.txt"))
    upper.update(special_upper)
    lower.update(special_lower)
    white_space = parse_property(path("PropList.txt"), "White_Space")
    cased = parse_property(path("DerivedCoreProperties.txt"), "Cased")
    case_ignorable = parse_property(path("DerivedCoreProperties.txt"), "Case_Ignorable")

    full_upper = lambda cp: upper.get(cp, [cp])
    full_lower = lambda cp: lower.get(cp, [cp])

    # Properties the code and the fuzz target rely on.
    if len(white_space) != 25 or 0x200B in white_space or 0xFEFF in white_space:
        sys.exit("unexpected White_Space set")
    if max(white_space) > 0xFFFF or any(0x80 <= cp < 0x85 or 0x85 < cp < 0xA0 for cp in white_space):
        sys.exit("White_Space outside the ranges the trimming code expects")
    for table, fn in ((upper, full_upper), (lower, full_lower)):
        for cp, seq in table.items():
            if len(seq) > 3:
                sys.exit(f"U+{cp:04X}: mapping longer than three code points")
            for x in seq:
                if fn(x) != [x]:
                    sys.exit(f"U+{cp:04X}: case mapping is not idempotent")
                if 0xD800 <= x <= 0xDFFF or x > MAX_CP:
                    sys.exit(f"U+{cp:04X}: mapping to a non-scalar value")
            utf8_in = len(chr(cp).encode("utf-8"))
            utf8_out = sum(len(chr(x).encode("utf-8")) for x in seq)
            if utf8_out > 3 * utf8_in:
                sys.exit(f"U+{cp:04X}: mapping grows more than threefold in UTF-8")
    # Final sigma is applied to U+03A3 only; its unconditional lower mapping must be U+03C3.
    if full_lower(0x3A3) != [0x3C3] or 0x3A3 not in cased or 0x3C2 not in cased:
        sys.exit("unexpected sigma properties")

    specials = [(0, 0, 0, 0)]  # index 0: none
    special_index = {}

    def special_of(seq):
        key = tuple(seq) + (0,) * (3 - len(seq)) + (len(seq),)
        if key not in special_index:
            special_index[key] = len(specials)
            specials.append(key)
        return special_index[key]

    infos = [(0, 0, 0, 0, 0)]
    info_index = {infos[0]: 0}
    per_cp = [0] * (MAX_CP + 1)
    interesting = set(upper) | set(lower) | cased | case_ignorable
    for cp in sorted(interesting):
        up, lo = full_upper(cp), full_lower(cp)
        up_delta = up[0] - cp if len(up) == 1 else 0
        lo_delta = lo[0] - cp if len(lo) == 1 else 0
        up_special = special_of(up) if len(up) != 1 else 0
        lo_special = special_of(lo) if len(lo) != 1 else 0
        flags = (FLAG_CASED if cp in cased else 0) | (FLAG_CASE_IGNORABLE if cp in case_ignorable else 0)
        key = (up_delta, lo_delta, up_special, lo_special, flags)
        if key not in info_index:
            info_index[key] = len(infos)
            infos.append(key)
        per_cp[cp] = info_index[key]

    block_size = 1 << SHIFT
    limit = (max(cp for cp in range(MAX_CP + 1) if per_cp[cp]) // block_size + 1) * block_size
    blocks = {}
    stage1, stage2 = [], []
    for start in range(0, limit, block_size):
        block = tuple(per_cp[start:start + block_size])
        if block not in blocks:
            blocks[block] = len(blocks)
            stage2.extend(block)
        stage1.append(blocks[block])

    out = []
    out.append(f"// Generated by tools/gen_unicode/gen_unicode.py from Unicode {UNICODE_VERSION} "
               "(UnicodeData.txt, SpecialCasing.txt, PropList.txt, DerivedCoreProperties.txt). Do not edit.")
    out.append("#pragma once")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace cad::platform::unicode_tables {")
    out.append("")
    out.append(f'inline constexpr char UNICODE_VERSION[] = "{UNICODE_VERSION}";')
    out.append("")
    out.append("struct CodePointRange {")
    out.append("    char32_t first;")
    out.append("    char32_t last;")
    out.append("};")
    out.append("")
    out.append("inline constexpr CodePointRange WHITE_SPACE_RANGES[] = {")
    for a, b in to_ranges(white_space):
        out.append(f"    {{0x{a:04X}, 0x{b:04X}}},")
    out.append("};")
    out.append("")
    out.append(f"inline constexpr std::uint8_t FLAG_CASED = {FLAG_CASED};")
    out.append(f"inline constexpr std::uint8_t FLAG_CASE_IGNORABLE = {FLAG_CASE_IGNORABLE};")
    out.append("")
    out.append("// A full case mapping of more than one code point.")
    out.append("struct SpecialMapping {")
    out.append("    char32_t code_points[3];")
    out.append("    std::uint8_t length;")
    out.append("};")
    out.append("")
    out.append("inline constexpr SpecialMapping CASE_SPECIAL[] = {")
    for s in specials:
        out.append("    {{" + ", ".join(f"0x{x:04X}" for x in s[:3]) + f"}}, {s[3]}}},")
    out.append("};")
    out.append("")
    out.append("// Deltas apply when the special index is 0.")
    out.append("struct CaseInfo {")
    out.append("    std::int32_t upper_delta;")
    out.append("    std::int32_t lower_delta;")
    out.append(f"    {c_type_for(len(specials))} upper_special;")
    out.append(f"    {c_type_for(len(specials))} lower_special;")
    out.append("    std::uint8_t flags;")
    out.append("};")
    out.append("")
    out.append("inline constexpr CaseInfo CASE_INFO[] = {")
    for i in infos:
        out.append(f"    {{{i[0]}, {i[1]}, {i[2]}, {i[3]}, {i[4]}}},")
    out.append("};")
    out.append("")
    out.append(f"inline constexpr unsigned CASE_SHIFT = {SHIFT};")
    out.append(f"inline constexpr char32_t CASE_TABLE_LIMIT = 0x{limit:X};")
    out.append("")
    emit_array(out, c_type_for(len(blocks)), "CASE_STAGE1", stage1, 32)
    emit_array(out, c_type_for(len(infos)), "CASE_STAGE2", stage2, 32)
    out.append("}  // namespace cad::platform::unicode_tables")
    out.append("")

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    print(f"{args.out}: {len(infos)} case infos, {len(specials) - 1} special mappings, "
          f"{len(blocks)} blocks, stage1 {len(stage1)}, stage2 {len(stage2)}")


if __name__ == "__main__":
    main()
