#!/usr/bin/env python3
"""Cuts seed inputs for the fuzz targets of tests/fuzz from the corpus drawings.

    cut_fuzz_seeds.py CORPUS_FOLDER OUT_FOLDER

Writes OUT_FOLDER/<target>/<n> for every target it knows a seed form of. Whole-file targets get
small seeds (the first records of each file, or the smallest files), so that they run fast:

  fuzz_dxf_ascii, fuzz_preview_scene   the HEADER variables and the first records of ENTITIES, BLOCKS,
                                       TABLES and OBJECTS of each ASCII DXF, as small files
  fuzz_dxf_binary                      the first 4 KiB after the sentinel of each binary DXF
  fuzz_dxf_entities                    a few records of each entity kind (ASCII pairs)
  fuzz_dxf_objects                     a few records of each object kind (ASCII pairs)
  fuzz_dxf_multileader                 MULTILEADER records
  fuzz_mtext, fuzz_mtext_text_codes,   MTEXT contents and TEXT values
  fuzz_unicode_case, fuzz_text_codecs
  fuzz_dwg_container                   the DWG files under 64 KiB, taken as the file itself
  fuzz_dwg_sections                    AC15 header, classes and object-map sections
  fuzz_dwg_object_record               AC15 object records from the object map's offsets
  fuzz_dwg_container_codecs            AC18 compressed page maps
  fuzz_dwg_assoc_dynamic_block_records AC1012 to AC15 object records of the associative, dynamic-block
                                       and solid-history classes, each after its class's DXF name
fuzz_nurbs and fuzz_hatch_fill decode their own byte formats and start from nothing, as do
fuzz_psd_reader and fuzz_image_decoder (pictures).
"""
import os
import re
import struct
import sys

LIMIT = 64 * 1024


def pairs_of(text):
    lines = text.split("\n")
    out = []
    for i in range(0, len(lines) - 1, 2):
        out.append((lines[i].strip(), lines[i + 1].rstrip("\r")))
    return out


def records(pairs, start, end):
    """The records (lists of pairs, each starting with a code-0 pair) of pairs[start:end]."""
    recs = []
    for code, value in pairs[start:end]:
        if code == "0":
            recs.append([])
        if recs:
            recs[-1].append((code, value))
    return recs


def text_of(pairs):
    return "".join(f"{code:>3}\n{value}\n" for code, value in pairs)


def sections(pairs):
    out = {}
    i = 0
    while i < len(pairs):
        if pairs[i] == ("0", "SECTION") and i + 1 < len(pairs):
            name = pairs[i + 1][1].strip()
            j = i + 2
            while j < len(pairs) and pairs[j] != ("0", "ENDSEC"):
                j += 1
            out.setdefault(name, (i + 2, j))
            i = j
        i += 1
    return out


class Seeds:
    def __init__(self, root):
        self.root = root
        self.count = {}

    def put(self, target, data):
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        if not data or len(data) > LIMIT:
            return
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        n = self.count.get(target, 0)
        if n >= 400:
            return
        self.count[target] = n + 1
        with open(os.path.join(folder, f"seed{n:04d}"), "wb") as f:
            f.write(data)


def ascii_dxf(path, seeds):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8", "surrogateescape").replace("\r\n", "\n")
    pairs = pairs_of(text)
    found = sections(pairs)
    # Small whole files: the header and the first records of each section.
    parts = []
    for name in ("HEADER", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"):
        if name not in found:
            continue
        start, end = found[name]
        keep = pairs[start:end] if name == "HEADER" else [p for r in records(pairs, start, end)[:12] for p in r]
        parts.append([("0", "SECTION"), ("2", name)] + keep + [("0", "ENDSEC")])
    for k in range(len(parts)):
        small = text_of([p for part in parts[k:k + 2] for p in part] + [("0", "EOF")])
        seeds.put("fuzz_dxf_ascii", small)
        seeds.put("fuzz_preview_scene", small)
    for section, target in (("ENTITIES", "fuzz_dxf_entities"), ("BLOCKS", "fuzz_dxf_entities"),
                            ("OBJECTS", "fuzz_dxf_objects")):
        if section not in found:
            continue
        by_kind = {}
        for rec in records(pairs, *found[section]):
            by_kind.setdefault(rec[0][1], []).append(rec)
        for kind, recs in by_kind.items():
            seeds.put(target, text_of([p for r in recs[:4] for p in r] + [("0", "ENDSEC")]))
            if kind == "MULTILEADER":
                for r in recs[:4]:
                    seeds.put("fuzz_dxf_multileader", text_of(r[1:] + [("0", "ENDSEC")]))
            if kind in ("MTEXT", "TEXT", "ATTRIB", "ATTDEF"):
                for r in recs[:6]:
                    value = "".join(v for c, v in r if c in ("1", "3"))
                    if value:
                        seeds.put("fuzz_mtext" if kind == "MTEXT" else "fuzz_mtext_text_codes", value)
                        seeds.put("fuzz_unicode_case", value)
                        seeds.put("fuzz_text_codecs", bytes([len(value) % 32]) + value.encode("utf-8", "surrogateescape"))


def binary_dxf(path, seeds):
    with open(path, "rb") as f:
        data = f.read()
    seeds.put("fuzz_dxf_binary", data[22:22 + 4096])


def dwg(path, seeds):
    with open(path, "rb") as f:
        data = f.read()
    version = data[:6].decode("latin-1", "replace")
    if len(data) < LIMIT:
        seeds.put("fuzz_dwg_container", b"\x03" + data)
    if version == "AC1015" and len(data) > 0x19 + 27:
        count = struct.unpack_from("<i", data, 0x15)[0]
        locators = {}
        for i in range(min(max(count, 0), 6)):
            number, seeker, size = struct.unpack_from("<Bii", data, 0x19 + 9 * i)
            locators[number] = (seeker, size)
        for number, (seeker, size) in locators.items():
            if number in (0, 1, 2) and 0 <= seeker < len(data) and 0 < size:
                body = data[seeker:seeker + min(size, LIMIT - 2)]
                # Version AC1015 (3), an odd second byte: the section brings its own sentinel.
                seeds.put("fuzz_dwg_sections", bytes([3, 1]) + body)
        if 2 in locators:
            seeker, size = locators[2]
            offsets = object_map_offsets(data, seeker, size)
            for mode in range(4):
                for offset in offsets[1:4]:
                    seeds.put("fuzz_dwg_object_record", bytes([2 + mode * 8, 0]) + data[offset:offset + 4096])
    if version in ("AC1012", "AC1014", "AC1015") and len(data) > 0x19 + 27:
        class_records(data, version, seeds)
    if version in ("AC1018", "AC1024", "AC1027", "AC1032") and len(data) > 0x100:
        s, mask = 1, bytearray()
        for _ in range(0x6C):
            s = (s * 214013 + 2531011) & 0xFFFFFFFF
            mask.append((s >> 16) & 0xFF)
        inner = bytes(a ^ b for a, b in zip(data[0x80:0xEC], mask))
        at = struct.unpack_from("<Q", inner, 0x54)[0] + 0x100
        if at + 20 <= len(data):
            decompressed, compressed = struct.unpack_from("<iI", data, at + 4)
            wanted = min(max(decompressed, 16), 0xFFF * 16) // 16 + 1
            body = data[at + 20:at + 20 + min(compressed, LIMIT - 3)]
            seeds.put("fuzz_dwg_container_codecs", bytes([0, (wanted >> 4) & 0xFF, wanted & 0x0F]) + body)


class Bits:
    """The bit-coded values of R13 to R2000 sections, most significant bit first."""

    def __init__(self, data, at):
        self.data, self.bit = data, at * 8

    def read(self, n):
        value = 0
        for _ in range(n):
            byte = self.data[self.bit >> 3]
            value = (value << 1) | ((byte >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        return value

    def bitshort(self):
        code = self.read(2)
        if code == 0:
            low = self.read(8)
            return low | (self.read(8) << 8)
        return (self.read(8), 0, 256)[code - 1] if code == 1 else (0 if code == 2 else 256)

    def text(self):
        return bytes(self.read(8) for _ in range(self.bitshort())).decode("latin-1").rstrip("\0")


# DXF names of the classes whose records the associative, dynamic-block and solid-history readers read.
CLASS_RECORD_NAMES = re.compile(r"(ACDB)?ASSOC|ACDBDIMASSOC|ACDBPERSSUBENTMANAGER|BLOCK[A-Z]|ACDB_?BLOCK|"
                                r"ACDB_DYNAMICBLOCK|DYNAMICBLOCK|ACSH_|ACAD_EVALUATION_GRAPH")


def class_records(data, version, seeds):
    """Object records of the wanted classes: the version byte, the class's DXF name, a zero byte and
    the record (its size, data and check word)."""
    count = struct.unpack_from("<i", data, 0x15)[0]
    locators = {}
    for i in range(min(max(count, 0), 6)):
        number, seeker, size = struct.unpack_from("<Bii", data, 0x19 + 9 * i)
        locators[number] = (seeker, size)
    if 1 not in locators or 2 not in locators:
        return
    seeker, _ = locators[1]
    size = struct.unpack_from("<I", data, seeker + 16)[0]
    bits, end = Bits(data, seeker + 20), (seeker + 20 + size) * 8
    names = {}
    while bits.bit + 8 < end:
        number = bits.bitshort()
        bits.bitshort()
        bits.text()
        bits.text()
        dxf_name = bits.text()
        bits.read(1)
        bits.bitshort()
        names[number] = dxf_name
    wanted = {n: name for n, name in names.items() if CLASS_RECORD_NAMES.match(name.upper())}
    if not wanted:
        return
    seeker, size = locators[2]
    version_byte = {"AC1012": 0, "AC1014": 1, "AC1015": 2}[version]
    for offset in object_map_offsets(data, seeker, size, limit=1 << 20):
        length, at = 0, offset
        for shift in (0, 15, 30):
            word = struct.unpack_from("<H", data, at)[0]
            at += 2
            length |= (word & 0x7FFF) << shift
            if not word & 0x8000:
                break
        if at + length + 2 > len(data):
            continue
        type_code = Bits(data, at).bitshort()
        if type_code in wanted:
            name = wanted[type_code].encode("latin-1")
            seeds.put("fuzz_dwg_assoc_dynamic_block_records",
                      bytes([version_byte]) + name + b"\0" + data[offset:at + length + 2])


def modular_char(data, at):
    value, shift = 0, 0
    while at < len(data) and shift < 64:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            if byte & 0x40:
                value = -(value & ~(0x40 << (shift - 7)))
            return value, at
    return value, at


def object_map_offsets(data, seeker, size, limit=16):
    """Absolute offsets of the object records that the AC15 object map lists (the first `limit`)."""
    offsets, at = [], seeker
    while at + 2 <= min(len(data), seeker + size) and len(offsets) < limit:
        length = struct.unpack_from(">H", data, at)[0]
        if length <= 2:
            break
        # Each page counts its offsets from 0.
        end, pos, last = at + length, at + 2, 0
        while pos < end and len(offsets) < limit:
            _, pos = modular_char(data, pos)
            delta, pos = modular_char(data, pos)
            last += delta
            if 0 <= last < len(data):
                offsets.append(last)
        at = end + 2
    return offsets


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    corpus, out = argv
    seeds = Seeds(out)
    for folder, _, names in os.walk(corpus):
        for name in sorted(names):
            path = os.path.join(folder, name)
            low = name.lower()
            try:
                if low.endswith(".dxf"):
                    ascii_dxf(path, seeds)
                elif low.endswith(".dxfb"):
                    binary_dxf(path, seeds)
                elif low.endswith(".dwg"):
                    dwg(path, seeds)
            except (OSError, struct.error, ValueError, IndexError) as error:
                print(f"{path}: skipped ({error})", file=sys.stderr)
    for target, n in sorted(seeds.count.items()):
        print(f"{target}: {n} seeds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
