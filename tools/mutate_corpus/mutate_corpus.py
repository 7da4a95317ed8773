#!/usr/bin/env python3
"""A seeded campaign of damaged copies of real drawings, run through bench/drawing_bench.

For every given file and seed it writes damaged copies ("mutants") and runs
`drawing_bench --stage read` (for DXF also `--stage read --lenient`, the read the preview uses) and
`drawing_bench --stage open` on each, then `--stage open --layout NAME` for every other layout the
open lists (at most 8; each such open is classified as an open of its own, against the same layout
of the unmutated file), under a timeout and a memory cap. A mutant is written to a folder that holds
links to the other files beside its source (the pictures a drawing names), so that it finds what its
source finds. Each open is counted as told (a scene notification, or a read summary that flags the
read's notes or damaged content), quiet or failed, for the drawing as it opens and for its other
layouts ("opens" in the summary). It reports:

  crash        the harness died (a signal, a non-zero exit, a sanitizer report, no JSON line)
  hang         a run passed the timeout
  memory       a run's peak resident memory passed 64 x file size + 256 MiB
  extents      an open succeeded with extents that are not finite or whose width or height is not
  silent-loss  a read or open succeeded, lost more than 10 % of the unmutated file's entities
               (read) or segments, curves and texts (open), and noted nothing about it (an open
               notes a loss by a scene notification or by its read summary's flags of a lenient
               read's notes or of recovered or skipped records)
and lists, apart from the findings, opens that lost that much where only the lenient read noted it
(reader-noted-loss: the snapshot carries no word of it).

Mutations (chosen at random per mutant, from the seed):
  truncate   a cut at a structural point: DWG file header, AC15 locators and the sections they
             name, the AC18 inner header and page map, masked AC18 data page headers, AC21 pages;
             DXF section starts and ends and pair boundaries (binary DXF: SECTION/ENDSEC records)
  bitflip    1 to 16 random bit flips
  zeroblock  one 4 KiB block set to zero
  dxfedit    (ASCII DXF) an ENDSEC or the EOF deleted, a SECTION repeated, a count set to
             2^31 - 1, a coordinate set to 1e308, -1e308, nan, inf or -inf
  ac15edit   (AC1012 to AC1015) an object-map entry's handle or offset delta changed, its page's
             CRC recomputed, or a record's size changed, its check word written after the new end:
             the checks pass and the bytes reach the decoders
  midfile    (AC1018 to AC1032) 1 to 4 bit flips or a zeroed run of 16, 256 or 4096 bytes inside
             a data page's payload (AC1021: in the middle half of the file)
  dxfname    (ASCII DXF) one bit flipped in the name of an entity record of ENTITIES or of a block
             (never into a line end); besides the findings above, a mutant whose open neither flags
             damage in its read summary nor has a read that notes anything is a finding
             (silent-name), and the summary counts the mutants by what told of the name
  kindedit   (ASCII DXF) one value of a record of the kinds drawn beside lines, arcs and texts
             (dimensions, leaders, multileaders, points, infinite lines, solids, multilines,
             meshes, pictures, wipeouts, tolerances) or of the tables and objects they and the
             layouts lean on (linetypes, block records, layouts, viewports, styles) set by its
             group code's type: a count or flag to -1, 0 or a limit, a real to nan, inf or 1e308,
             a name to "*Paper_Space" or "", a path to a kernel, network or device file, a handle
             to 0
  recordcut  (AC1012 to AC1015, AC1018, AC1024 to AC1032) a record's size cut short, a valid check
             word written at its new end
  mapshare   (the same versions) an object-map entry given the offset of the entry before it, the
             next entry compensated, the map page's check recomputed
  pastend    (the same versions) the last record's size made to reach 1 or 2 bytes past the end of
             the objects, so that its check word cannot be read
             In AC1018-layout files these three change only bytes that a page holds as literals, and
             recompute the pages' checksums. Their damage is certain: an open that neither fails nor
             flags a damaged load (read summary bit 1) is a finding (untold-damage), and the summary
             counts per edit the mutants made and told ("framing_edits").

With --compare-threads every DWG mutant is also read with --threads 1 and --threads 8, and a
difference between the two reads (timings aside) is a finding (threads-differ).

Usage:
  mutate_corpus.py --bench build/native/bench/drawing_bench [--seeds 1,2,3,4] [--mutants 12]
                   [--jobs 3] [--threads N] [--timeout 60] [--out DIR] [--time-limit SECONDS] [--progress]
                   [--compare-threads] [--kinds KIND,...]
                   FILE|FOLDER...
  mutate_corpus.py --self-test --bench PATH [FILE...]

A folder stands for every .dwg, .dxf and .dxfb file below it, sorted; files run in the order given (with --time-limit, put first the ones that matter most). Mutants of runs with findings are kept
in --out (default mutate_corpus in the system's temporary folder) with a JSON line each in findings.jsonl; the summary goes to
standard output. The exit status is 0 whatever was found (1 for a usage error or a failed
self-test), so that a campaign is judged by its report. Under a sanitizer build pass --asan: the
address-space cap is left off (the sanitizer reserves its shadow memory) and reports are detected
in the output.
"""
import argparse
import array
import concurrent.futures
import hashlib
import json
import math
import os
import random
import re
import resource
import struct
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
LOSS_SHARE = 0.10
# Kinds that are listed, not counted as findings.
INFO_KINDS = {"reader-noted-loss"}


# --- Structural points -----------------------------------------------------------------------

def dwg_version(data):
    return data[:6].decode("latin-1", "replace")


def ac18_mask():
    s = 1
    out = bytearray()
    for _ in range(0x6C):
        s = (s * 214013 + 2531011) & 0xFFFFFFFF
        out.append((s >> 16) & 0xFF)
    return bytes(out)


def dwg_points(data):
    """Offsets where a cut ends the file at a boundary the reader must notice."""
    n = len(data)
    points = {6, 0x0D, 0x15, 0x19, 0x80, 0xEC, 0x100}
    version = dwg_version(data)
    if version in ("AC1012", "AC1014", "AC1015") and n >= 0x19:
        count = struct.unpack_from("<i", data, 0x15)[0]
        for i in range(max(0, min(count, 16))):
            at = 0x19 + 9 * i
            points.add(at)
            if at + 9 > n:
                break
            _, seeker, size = struct.unpack_from("<Bii", data, at)
            for p in (seeker, seeker + 1, seeker + 16, seeker + 18, seeker + size // 2, seeker + size - 1,
                      seeker + size):
                points.add(p)
    elif version in ("AC1018", "AC1024", "AC1027", "AC1032") and n >= 0xEC:
        inner = bytes(a ^ b for a, b in zip(data[0x80:0xEC], ac18_mask()))
        page_map = struct.unpack_from("<Q", inner, 0x54)[0] + 0x100
        for p in (page_map, page_map + 20, page_map + 64):
            points.add(p)
        # Data pages: a masked page-type word in front of each page.
        for at in range(0x100, n - 32, 32):
            word = struct.unpack_from("<I", data, at)[0]
            if word ^ ((at & 0xFFFFFFFF) ^ 0x4164536B) == 0x4163043B:
                points.update((at, at + 8, at + 32, at + 64))
    elif version == "AC1021":
        points.update(0x480 + k * 0x400 for k in range(8))
    return sorted(p for p in points if 0 < p < n)


def dxf_points(data):
    points = set()
    if data.startswith(b"AutoCAD Binary DXF"):
        points.add(22)
        for word in (b"SECTION\0", b"ENDSEC\0", b"EOF\0"):
            for m in re.finditer(re.escape(word), data):
                points.update((m.start() - 1, m.start() + len(word)))
        return sorted(p for p in points if 0 < p < len(data))
    lines = line_starts(data)
    for i in range(0, len(lines) - 1, 2):
        value = data[lines[i + 1]:lines[i + 2] if i + 2 < len(lines) else len(data)].strip()
        if value in (b"SECTION", b"ENDSEC", b"EOF"):
            points.update((lines[i], lines[i + 2] if i + 2 < len(lines) else len(data)))
    return sorted(p for p in points if 0 < p < len(data))


def line_starts(data):
    starts = [0]
    starts.extend(m.end() for m in re.finditer(b"\n", data))
    if starts[-1] == len(data):
        starts.pop()
    return starts


# --- Mutations -------------------------------------------------------------------------------

def truncate(data, rng, is_dwg):
    points = dwg_points(data) if is_dwg else dxf_points(data)
    if not is_dwg and not data.startswith(b"AutoCAD Binary DXF") and rng.random() < 0.4:
        # Any pair boundary.
        starts = line_starts(data)
        points = starts[2::2] or points
    if not points:
        points = [len(data) // 2]
    at = rng.choice(points)
    return data[:at], f"truncate at {at}"


def bitflip(data, rng, _is_dwg):
    out = bytearray(data)
    flips = rng.randint(1, 16)
    where = []
    for _ in range(flips):
        at = rng.randrange(len(out))
        bit = rng.randrange(8)
        out[at] ^= 1 << bit
        where.append(f"{at}^{1 << bit:#04x}")
    return bytes(out), "bitflip " + ",".join(where)


def zeroblock(data, rng, _is_dwg):
    at = rng.randrange(0, max(1, len(data)), 4096) if len(data) > 4096 else 0
    out = bytearray(data)
    out[at:at + 4096] = bytes(min(4096, len(data) - at))
    return bytes(out), f"zeroblock at {at}"


def crc16(data, seed=0xC0C1):
    """The CRC-16 of DWG object records and object-map pages (reflected polynomial 0xA001)."""
    crc = seed
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def read_mc(data, p, signed=False):
    """A modular char at p: (value, next position, byte count); None when it runs off the data."""
    value = shift = 0
    start = p
    while p < len(data) and p - start < 10:
        b = data[p]
        p += 1
        if b & 0x80:
            value |= (b & 0x7F) << shift
            shift += 7
            continue
        if signed:
            value |= (b & 0x3F) << shift
            if b & 0x40:
                value = -value
        else:
            value |= (b & 0x7F) << shift
        return value, p, p - start
    return None


def ac15_object_map(data):
    """The object map of an AC1012 to AC1015 file: its pages as (start, size) and its entries as
    (handle, file offset, position of the handle delta, its width, position of the offset delta,
    its width, page start); empty when the locators give none."""
    if dwg_version(data) not in ("AC1012", "AC1014", "AC1015") or len(data) < 0x19:
        return [], []
    count = struct.unpack_from("<i", data, 0x15)[0]
    handles = None
    for i in range(max(0, min(count, 6))):
        at = 0x19 + 9 * i
        if at + 9 > len(data):
            break
        number, seeker, size = struct.unpack_from("<Bii", data, at)
        if number == 2:
            handles = (seeker, size)
    if not handles or handles[0] <= 0 or handles[0] + handles[1] > len(data) or handles[1] <= 0:
        return [], []
    base, length = handles
    pages, entries = [], []
    i = 0
    while i + 2 <= length:
        size = (data[base + i] << 8) | data[base + i + 1]
        if size < 3 or size > 2048 or base + i + size + 2 > len(data):
            break
        pages.append((base + i, size))
        c, end = i + 2, min(i + size, length)
        handle = offset = 0
        while c < end:
            h = read_mc(data[:base + length], base + c)
            if h is None:
                return pages, entries
            o = read_mc(data[:base + length], h[1], signed=True)
            if o is None:
                return pages, entries
            handle += h[0]
            offset += o[0]
            entries.append((handle, offset, base + c, h[2], h[1], o[2], base + i))
            c = o[1] - base
        i = c + 2
    return pages, entries


def ac15_edit(data, rng, is_dwg):
    """A targeted edit of an AC1012 to AC1015 file whose checks are recomputed, so that the bytes
    reach the decoders: an object-map entry's handle or offset delta (the page's CRC recomputed), or
    a record's size (its check word written after its new end)."""
    pages, entries = ac15_object_map(data)
    if not entries:
        return bitflip(data, rng, is_dwg)
    out = bytearray(data)
    kind = rng.choice(["map-handle", "map-offset", "record-size", "record-size"])
    if kind in ("map-handle", "map-offset"):
        at_width = [(e[2], e[3], e[6]) if kind == "map-handle" else (e[4], e[5], e[6]) for e in entries]
        one_byte = [x for x in at_width if x[1] == 1]
        if not one_byte:
            return bitflip(data, rng, is_dwg)
        at, _, page = rng.choice(one_byte)
        if kind == "map-handle":
            out[at] = rng.choice([0, 0, 1, 2, 0x7F])
        else:
            value = rng.randint(-63, 63)
            out[at] = (abs(value) & 0x3F) | (0x40 if value < 0 else 0)
        size = (out[page] << 8) | out[page + 1]
        crc = crc16(out[page:page + size])
        out[page + size:page + size + 2] = bytes([crc >> 8, crc & 0xFF])
        return bytes(out), f"{kind} at {at} = {out[at]:#04x}"
    # A record's size, with its check word after the new end.
    records = [e for e in entries if 0 < e[1] and e[1] + 4 <= len(data)]
    if not records:
        return bitflip(data, rng, is_dwg)
    entry = rng.choice(records)
    at = entry[1]
    low, high = data[at], data[at + 1]
    if high & 0x80:
        return bitflip(data, rng, is_dwg)
    size = ((high & 0x7F) << 8) | low
    new = rng.choice([1, 2, 3, max(1, size // 2), max(1, size - 1), size + 1, size + 64])
    if at + 2 + new + 2 > len(data):
        new = max(1, size // 2)
    out[at:at + 2] = bytes([new & 0xFF, (new >> 8) & 0x7F])
    crc = crc16(out[at:at + 2 + new])
    out[at + 2 + new:at + 4 + new] = bytes([crc & 0xFF, crc >> 8])
    return bytes(out), f"record-size of handle {entry[0]:#x} at {at}: {size} -> {new}"


def ac18_data_pages(data):
    """The data pages of an AC1018-layout file: (header start, payload start, payload end)."""
    found = []
    for at in range(0x100, len(data) - 32, 32):
        mask = (at & 0xFFFFFFFF) ^ 0x4164536B
        if struct.unpack_from("<I", data, at)[0] ^ mask == 0x4163043B:
            size = struct.unpack_from("<I", data, at + 8)[0] ^ mask
            if 0 < size <= len(data) - at - 32:
                found.append((at, at + 32, at + 32 + size))
    return found


def midfile(data, rng, is_dwg):
    """Bit flips or a zeroed block inside the data of an AC1018 to AC1032 file: in a data page's
    payload where pages are found, else in the middle half of the file."""
    pages = ac18_data_pages(data) if dwg_version(data) in ("AC1018", "AC1024", "AC1027", "AC1032") else []
    if pages:
        _, first, last = rng.choice(pages)
    else:
        first, last = len(data) // 4, 3 * len(data) // 4
    if last - first < 2:
        return bitflip(data, rng, is_dwg)
    out = bytearray(data)
    if rng.random() < 0.5:
        where = []
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(first, last)
            bit = rng.randrange(8)
            out[at] ^= 1 << bit
            where.append(f"{at}^{1 << bit:#04x}")
        return bytes(out), "mid-file bitflip " + ",".join(where)
    at = rng.randrange(first, last)
    end = min(last, at + rng.choice([16, 256, 4096]))
    out[at:end] = bytes(end - at)
    return bytes(out), f"mid-file zeroblock {at}..{end}"


COUNT_CODES = {b"90", b"91", b"92", b"93", b"94", b"95", b"96", b"97", b"98", b"70", b"71", b"72",
               b"73", b"74", b"75", b"76"}
VALUE_CODES = {str(c).encode() for c in list(range(10, 19)) + list(range(20, 29)) + list(range(30, 39))
               + [40, 41, 42, 43, 50, 51]}
HOSTILE_VALUES = [b"1e308", b"-1e308", b"nan", b"inf", b"-inf"]


def dxfedit(data, rng, is_dwg):
    if is_dwg or data.startswith(b"AutoCAD Binary DXF"):
        return bitflip(data, rng, is_dwg)
    starts = line_starts(data)
    pairs = [(starts[i], starts[i + 1], starts[i + 2] if i + 2 < len(starts) else len(data))
             for i in range(0, len(starts) - 1, 2)]

    def code(p):
        return data[p[0]:p[1]].strip()

    def value(p):
        return data[p[1]:p[2]].strip()

    kind = rng.choice(["delete-endsec", "delete-eof", "repeat-section", "count", "value"])
    if kind in ("delete-endsec", "delete-eof"):
        wanted = b"ENDSEC" if kind == "delete-endsec" else b"EOF"
        found = [p for p in pairs if code(p) == b"0" and value(p) == wanted]
        if found:
            p = rng.choice(found)
            return data[:p[0]] + data[p[2]:], f"{kind} at {p[0]}"
    if kind == "repeat-section":
        heads = [i for i, p in enumerate(pairs) if code(p) == b"0" and value(p) == b"SECTION"]
        if heads:
            i = rng.choice(heads)
            end = next((j for j in range(i + 1, len(pairs)) if code(pairs[j]) == b"0" and
                        value(pairs[j]) == b"ENDSEC"), None)
            if end is not None:
                block = data[pairs[i][0]:pairs[end][2]]
                return data[:pairs[end][2]] + block + data[pairs[end][2]:], f"repeat-section at {pairs[i][0]}"
    codes = COUNT_CODES if kind == "count" else VALUE_CODES
    found = [p for p in pairs if code(p) in codes]
    if not found:
        return bitflip(data, rng, is_dwg)
    p = rng.choice(found)
    new = b"2147483647" if kind == "count" else rng.choice(HOSTILE_VALUES)
    newline = b"\r\n" if data[p[2] - 2:p[2]] == b"\r\n" else b"\n"
    return data[:p[1]] + new + newline + data[p[2]:], f"{kind} {code(p).decode()}={new.decode()} at {p[1]}"


# Records of ENTITIES and BLOCKS that are no entity of their own.
NOT_ENTITY_NAMES = {b"SECTION", b"ENDSEC", b"EOF", b"BLOCK", b"ENDBLK"}


def dxf_entity_names(data):
    """The (start, end) byte ranges of the entity names of an ASCII DXF's ENTITIES and BLOCKS sections."""
    starts = line_starts(data)
    names, section, expect_name = [], None, False
    for i in range(0, len(starts) - 1, 2):
        code = data[starts[i]:starts[i + 1]].strip()
        end = starts[i + 2] if i + 2 < len(starts) else len(data)
        value = data[starts[i + 1]:end].rstrip(b"\r\n")
        if expect_name:
            section, expect_name = (value.strip() if code == b"2" else None), False
            continue
        if code != b"0":
            continue
        if value == b"SECTION":
            expect_name = True
        elif value == b"ENDSEC":
            section = None
        elif section in (b"ENTITIES", b"BLOCKS") and value not in NOT_ENTITY_NAMES and value:
            names.append((starts[i + 1], starts[i + 1] + len(value)))
    return names


def dxf_entity_name_flip(data, rng, is_dwg):
    if is_dwg or data.startswith(b"AutoCAD Binary DXF"):
        return bitflip(data, rng, is_dwg)
    names = dxf_entity_names(data)
    if not names:
        return bitflip(data, rng, is_dwg)
    start, end = rng.choice(names)
    at = rng.randrange(start, end)
    bits = [b for b in range(8) if data[at] ^ (1 << b) not in (0x0A, 0x0D)]
    bit = rng.choice(bits)
    out = bytearray(data)
    out[at] ^= 1 << bit
    return bytes(out), f"flip {data[start:end].decode('latin-1')!r} -> {bytes(out[start:end]).decode('latin-1')!r} at {at}^{1 << bit:#04x}"


def name_outcome(results):
    """What told of a flipped entity name: "damage" (the open's read summary flags damaged content),
    "noted" (a read noted something, e.g. a kind not supported) or "silent"."""
    open_record = (results.get("open") or {}).get("record") or {}
    flags = (open_record.get("read_summary") or {}).get("flags", 0)
    if isinstance(flags, int) and flags & 2:
        return "damage"
    for stage in ("read", "read-lenient"):
        record = (results.get(stage) or {}).get("record") or {}
        if record.get("notifications") or (record.get("ok") is False):
            return "noted"
    if open_record.get("status", 0) != 0:
        return "noted"
    return "silent"


# The records of the kinds the display draws beside lines, arcs and texts (dimensions, leaders,
# multileaders, points, infinite lines, solids, multilines, meshes, pictures, wipeouts, tolerances),
# and the tables and objects they and the layouts lean on: a "kindedit" mutant sets one value of one
# of them to one the format does not expect.
KIND_RECORDS = {b"DIMENSION", b"ARC_DIMENSION", b"LEADER", b"MULTILEADER", b"MLEADER", b"POINT", b"XLINE", b"RAY",
                b"SOLID", b"TRACE", b"MLINE", b"POLYLINE", b"VERTEX", b"MESH", b"IMAGE", b"IMAGEDEF", b"WIPEOUT",
                b"TOLERANCE", b"HELIX", b"LTYPE", b"LAYOUT", b"VIEWPORT", b"BLOCK_RECORD", b"MLINESTYLE",
                b"MLEADERSTYLE", b"RASTERVARIABLES", b"WIPEOUTVARIABLES"}
# Codes a kind edit leaves alone: the record's name, handle, subclass markers and their groups.
KIND_KEPT_CODES = {0, 5, 100, 102, 105}


def kind_values(code):
    """The values a kind edit may give a pair of group code `code` (by the code's value type)."""
    if code == 1:
        return [b"/proc/self/pagemap", b"", b"//server/share/x.png", b"CON"]
    if code == 2:
        return [b"*Paper_Space", b"*Model_Space", b"", b"*D999999"]
    if 3 <= code <= 9 or 300 <= code <= 309:
        return [b"", b"*Paper_Space", b"\\\\server\\x.png"]
    if 10 <= code <= 59 or 110 <= code <= 149 or 210 <= code <= 239 or 460 <= code <= 469:
        return HOSTILE_VALUES + [b"0", b"-1", b"1e-300"]
    if 60 <= code <= 99 or 170 <= code <= 179 or 270 <= code <= 289 or 370 <= code <= 389 or 400 <= code <= 409 or \
            420 <= code <= 459:
        return [b"-1", b"0", b"2147483647", b"-2147483648", b"32767", b"3"]
    if 290 <= code <= 299:
        return [b"2", b"-1"]
    if 310 <= code <= 369 or 390 <= code <= 399 or 480 <= code <= 481:
        return [b"0", b"FFFFFFFF", b"1"]
    return []


def kind_pairs(data):
    """The pairs of an ASCII DXF's kind records that a kind edit may set: (code, value start, value
    end, record name)."""
    starts = line_starts(data)
    found, record = [], None
    for i in range(0, len(starts) - 1, 2):
        end = starts[i + 2] if i + 2 < len(starts) else len(data)
        try:
            code = int(data[starts[i]:starts[i + 1]].strip())
        except ValueError:
            continue
        if code == 0:
            record = data[starts[i + 1]:end].strip()
            continue
        if record in KIND_RECORDS and code not in KIND_KEPT_CODES and code < 1000 and kind_values(code):
            found.append((code, starts[i + 1], end, record))
    return found


def kind_edit(data, rng, is_dwg):
    if is_dwg or data.startswith(b"AutoCAD Binary DXF"):
        return bitflip(data, rng, is_dwg)
    pairs = kind_pairs(data)
    if not pairs:
        return dxfedit(data, rng, is_dwg)
    code, start, end, record = rng.choice(pairs)
    new = rng.choice(kind_values(code))
    newline = b"\r\n" if data[end - 2:end] == b"\r\n" else b"\n"
    return (data[:start] + new + newline + data[end:],
            f"{record.decode('latin-1')} {code}={new.decode('latin-1')!r} at {start}")


MUTATIONS = {"truncate": truncate, "bitflip": bitflip, "zeroblock": zeroblock, "dxfedit": dxfedit,
             "ac15edit": ac15_edit, "midfile": midfile, "dxfname": dxf_entity_name_flip,
             "kindedit": kind_edit}


# --- Record framing edits (DWG) --------------------------------------------------------------
#
# Edits of the objects and the object map that keep every check sound, so that only the framing
# itself is wrong: a record cut short, two handles at one offset, the last record past the end of
# the objects. AC1012 to AC1015 files are edited in place. In AC1018, AC1024, AC1027 and AC1032
# files the sections lie in compressed pages: a byte is edited only where the page holds it as a
# literal that no later back-reference copies, and the page's checksums are recomputed.

def ac18_checksum(seed, data):
    """The checksum of AC18 pages (an Adler-32 variant)."""
    low, high = seed & 0xFFFF, seed >> 16
    for i in range(0, len(data), 0x15B0):
        for b in data[i:i + 0x15B0]:
            low += b
            high += low
        low %= 0xFFF1
        high %= 0xFFF1
    return (high << 16) | (low & 0xFFFF)


def ac18_decompress(src, limit):
    """An AC18 page's bytes and, for each, the index in `src` of the literal it came from (-1 for
    the bytes of back-references)."""
    # The places as 32-bit numbers: a list of Python numbers would cost some 36 bytes a byte, which
    # the harness's runs, forked from this process, would count as their own peak memory.
    out, origin = bytearray(), array.array("i")
    pos = 0

    def extended():
        nonlocal pos
        total = 0
        while pos < len(src):
            b = src[pos]
            pos += 1
            if b:
                return total + b
            total += 255
        return None

    def literal(count):
        nonlocal pos
        n = max(0, min(count, len(src) - pos, limit - len(out)))
        out.extend(src[pos:pos + n])
        origin.extend(range(pos, pos + n))
        pos += n

    def match(length, offset):
        n = max(0, min(length, limit - len(out)))
        start = 0 if offset > len(out) else len(out) - offset
        for k in range(n):
            out.append(out[start + k] if out else 0)
            origin.append(-1)

    if not src or limit <= 0:
        return out, origin
    first = src[0]
    if 0x01 <= first <= 0x0F:
        pos = 1
        literal(first + 3)
    elif first == 0x00:
        pos = 1
        count = extended()
        if count is None:
            return out, origin
        literal(18 + count)
    while pos < len(src) and len(out) < limit:
        op = src[pos]
        pos += 1
        if op <= 0x0F:
            count = op + 3 if op else extended()
            if count is None:
                break
            literal(count if op else 18 + count)
            continue
        if op == 0x11:
            break
        if op < 0x40:
            if op < 0x20 and op & 7:
                length = (op & 7) + 2
            elif op < 0x20 or op == 0x20:
                count = extended()
                if count is None:
                    break
                length = (9 if op < 0x20 else 0x21) + count
            else:
                length = (op & 0x1F) + 2
            if len(src) - pos < 2:
                break
            e, f = src[pos], src[pos + 1]
            pos += 2
            offset = (e >> 2) + (f << 6) + (((op & 8) << 11) + 0x4000 if op < 0x20 else 1)
            trailing = e & 3
        else:
            if pos >= len(src):
                break
            e = src[pos]
            pos += 1
            length = (op >> 4) - 1
            offset = ((op >> 2) & 3) + (e << 2) + 1
            trailing = op & 3
        match(length, offset)
        literal(trailing)
    return out, origin


def ac18_system_page(data, at):
    if at + 20 > len(data):
        return b""
    size, compressed, kind = struct.unpack_from("<iII", data, at + 4)
    body = data[at + 20:at + 20 + compressed]
    return bytes(ac18_decompress(body, size)[0]) if kind == 2 else body


# The layouts of the last few files, so that each file's sections are decoded once for all its
# mutants; the oldest is dropped first.
AC18_LAYOUTS = {}
AC18_LAYOUTS_KEPT = 4


def ac18_layout(data):
    """The sections of an AC1018-layout file by name: (size, [(page file offset, start in the section,
    decompressed bytes, literal origins)]); None when the file has another layout. Kept per file."""
    key = hashlib.sha256(data).digest()
    if key in AC18_LAYOUTS:
        return AC18_LAYOUTS[key]
    layout = None
    if dwg_version(data) in ("AC1018", "AC1024", "AC1027", "AC1032") and len(data) >= 0x100:
        inner = bytes(a ^ b for a, b in zip(data[0x80:0xEC], ac18_mask()))
        if inner.startswith(b"AcFssFcAJMB"):
            page_map = ac18_system_page(data, struct.unpack_from("<Q", inner, 0x54)[0] + 0x100)
            pages, address = {}, 0x100
            for at in range(0, len(page_map) - 7, 8):
                number, size = struct.unpack_from("<ii", page_map, at)
                if size > 0:
                    if number >= 1:
                        pages[number] = address
                    address += size
            section_map = ac18_system_page(data, pages.get(struct.unpack_from("<I", inner, 0x5C)[0], len(data)))
            layout = {}
            at = 0x14
            for _ in range(struct.unpack_from("<i", section_map, 0)[0] if len(section_map) >= 4 else 0):
                if at + 96 > len(section_map):
                    break
                size, count, max_page = struct.unpack_from("<QiI", section_map, at)
                name = section_map[at + 0x20:at + 0x60].split(b"\0")[0].decode("latin-1")
                at += 96
                entries = []
                for _ in range(max(0, count)):
                    number, _, start = struct.unpack_from("<iiQ", section_map, at)
                    at += 16
                    where = pages.get(number)
                    if name not in ("AcDb:AcDbObjects", "AcDb:Handles"):
                        continue
                    if where is None or where + 32 > len(data):
                        continue
                    mask = (where & 0xFFFFFFFF) ^ 0x4164536B
                    compressed = struct.unpack_from("<I", data, where + 8)[0] ^ mask
                    out, origin = ac18_decompress(data[where + 32:where + 32 + compressed], max_page)
                    entries.append((where, start, out, origin))
                layout[name] = (size, entries)
    while len(AC18_LAYOUTS) >= AC18_LAYOUTS_KEPT:
        AC18_LAYOUTS.pop(next(iter(AC18_LAYOUTS)), None)
    AC18_LAYOUTS[key] = layout
    return layout


def ac18_section(layout, name):
    size, entries = layout.get(name, (0, []))
    out = bytearray(size)
    for _, start, page, _ in entries:
        out[start:start + len(page)] = page[:max(0, size - start)]
    return out


def ac18_edit(data, layout, name, edits):
    """The file with the section's bytes at the given offsets changed, the pages' checksums
    recomputed; None when a byte is not a literal of its page or its change would reach further."""
    out = bytearray(data)
    touched = {}
    for offset, value in edits.items():
        for where, start, page, origin in layout.get(name, (0, []))[1]:
            if start <= offset < start + len(page):
                source = origin[offset - start]
                if source < 0:
                    return None
                out[where + 32 + source] = value
                touched[where] = (start, page)
                break
        else:
            return None
    for where, (start, page) in touched.items():
        mask = (where & 0xFFFFFFFF) ^ 0x4164536B
        words = [struct.unpack_from("<I", out, where + 4 * k)[0] ^ mask for k in range(8)]
        body = bytes(out[where + 32:where + 32 + words[2]])
        again, _ = ac18_decompress(body, len(page))
        wanted = bytearray(page)
        for offset, value in edits.items():
            if start <= offset < start + len(page):
                wanted[offset - start] = value
        if again != wanted:
            return None
        words[7] = ac18_checksum(0, body)
        words[6] = 0
        words[6] = ac18_checksum(words[7], b"".join(struct.pack("<I", w) for w in words))
        for k in (6, 7):
            struct.pack_into("<I", out, where + 4 * k, words[k] ^ mask)
    return bytes(out)


def map_entries(section, base=0, end=None):
    """The entries of an object map at `base` of `section`: (handle, offset, position of the handle
    delta, its width, position of the offset delta, its width, page start), and its pages."""
    end = len(section) if end is None else end
    pages, entries = [], []
    i = base
    while i + 2 <= end:
        size = (section[i] << 8) | section[i + 1]
        if size < 3 or size > 2048 or i + size + 2 > end:
            break
        pages.append((i, size))
        c, stop = i + 2, i + size
        handle = offset = 0
        while c < stop:
            h = read_mc(section[:end], c)
            o = h and read_mc(section[:end], h[1], signed=True)
            if not o:
                return pages, entries
            handle += h[0]
            offset += o[0]
            entries.append((handle, offset, c, h[2], h[1], o[2], i))
            c = o[1]
        i = c + 2
    return pages, entries


def signed_mc(value, width):
    """`value` as a signed modular char of exactly `width` bytes, or None when it does not fit."""
    magnitude = abs(value)
    if magnitude >= 1 << (7 * (width - 1) + 6):
        return None
    out = []
    for _ in range(width - 1):
        out.append(0x80 | (magnitude & 0x7F))
        magnitude >>= 7
    out.append(magnitude | (0x40 if value < 0 else 0))
    return bytes(out)


class FramingTarget:
    """Where a file's objects and object map lie and how their bytes are changed: in place in an
    AC1012 to AC1015 file, through the literal bytes of the pages in an AC1018-layout file."""

    def __init__(self, data):
        self.data = data
        self.version = dwg_version(data)
        self.family24 = self.version in ("AC1024", "AC1027", "AC1032")
        self.layout = None
        self.objects = self.map = None
        if self.version in ("AC1012", "AC1014", "AC1015") and len(data) >= 0x19:
            locators = {}
            for i in range(max(0, min(struct.unpack_from("<i", data, 0x15)[0], 6))):
                if 0x19 + 9 * i + 9 <= len(data):
                    number, seeker, size = struct.unpack_from("<Bii", data, 0x19 + 9 * i)
                    locators[number] = (seeker, size)
            if 2 in locators:
                # The objects follow the auxiliary header; without one, the sections before them.
                start = sum(locators[5]) if 5 in locators else \
                    0x61 + sum(locators[n][1] for n in (0, 1, 3, 4) if n in locators)
                end = locators[2][0]
                if 0 < start < end <= len(data):
                    self.objects = (start, end)
                    self.map = (end, min(len(data), end + locators[2][1]))
        elif self.version in ("AC1018", "AC1024", "AC1027", "AC1032"):
            self.layout = ac18_layout(data)
            if self.layout and "AcDb:AcDbObjects" in self.layout and "AcDb:Handles" in self.layout:
                self.objects_bytes = ac18_section(self.layout, "AcDb:AcDbObjects")
                self.map_bytes = ac18_section(self.layout, "AcDb:Handles")
                self.objects = (0, len(self.objects_bytes))
                self.map = (0, len(self.map_bytes))

    def usable(self):
        return self.objects is not None

    def object_bytes(self):
        return self.data if self.layout is None else self.objects_bytes

    def entries(self):
        if not self.usable():
            return [], []
        if self.layout is None:
            return map_entries(self.data, *self.map)
        return map_entries(self.map_bytes)

    def record_at(self, entry):
        """A record's (position of its size, size, position of its data) in its bytes, for an entry;
        None when it lies outside the objects or its size takes more than one word."""
        # AC1012 to AC1015 maps give file offsets, later ones offsets in the objects section.
        at = entry[1]
        data = self.object_bytes()
        if not self.objects[0] <= at < self.objects[1] - 2 or data[at + 1] & 0x80:
            return None
        size = ((data[at + 1] & 0x7F) << 8) | data[at]
        start = at + 2
        if self.family24:
            mc = read_mc(data, start)
            if mc is None:
                return None
            start = mc[1]
        return at, size, start

    def apply(self, where, edits):
        """The file with `edits` (position: byte) made in the objects or the map; None when they
        cannot be made."""
        if self.layout is None:
            out = bytearray(self.data)
            for at, value in edits.items():
                out[at] = value
            return bytes(out)
        name = "AcDb:AcDbObjects" if where == "objects" else "AcDb:Handles"
        return ac18_edit(self.data, self.layout, name, edits)


def framing_fallback(data, rng, is_dwg):
    return bitflip(data, rng, is_dwg)


def record_cut(data, rng, is_dwg):
    """A record's size cut short, a valid check word written at its new end."""
    target = FramingTarget(data)
    entries = target.entries()[1] if target.usable() else []
    source = target.object_bytes() if target.usable() else b""
    for _ in range(40 if entries else 0):
        entry = rng.choice(entries)
        found = target.record_at(entry)
        if not found or found[1] < 2:
            continue
        at, size, start = found
        new = rng.choice(list(range(1, min(size, 13))) + [max(1, size // 2), size - 1, rng.randrange(1, size)])
        edits = {at: new & 0xFF, at + 1: (new >> 8) & 0x7F}
        framed = bytearray(source[at:start + new])
        framed[0], framed[1] = edits[at], edits[at + 1]
        crc = crc16(framed)
        edits[start + new] = crc & 0xFF
        edits[start + new + 1] = crc >> 8
        out = target.apply("objects", edits)
        if out is not None:
            return out, f"record-cut of handle {entry[0]:#x} at {entry[1]}: {size} -> {new}"
    return framing_fallback(data, rng, is_dwg)


def map_shared_offset(data, rng, is_dwg):
    """An object-map entry given the offset of the entry before it (the next entry's delta
    compensated), its page's check recomputed."""
    target = FramingTarget(data)
    entries = target.entries()[1] if target.usable() else []
    source = target.data[:target.map[1]] if target.usable() and target.layout is None else \
        (target.map_bytes if target.usable() else b"")
    candidates = [(a, b, c) for a, b, c in zip(entries, entries[1:], entries[2:]) if a[6] == b[6] == c[6]]
    for _ in range(40 if candidates else 0):
        before, entry, after = rng.choice(candidates)
        delta = entry[1] - before[1]
        zero = signed_mc(0, entry[5])
        moved = signed_mc(after[1] - before[1], after[5])
        if delta == 0 or moved is None:
            continue
        edits = {entry[4] + k: zero[k] for k in range(entry[5])}
        edits.update({after[4] + k: moved[k] for k in range(after[5])})
        page = entry[6]
        size = (source[page] << 8) | source[page + 1]
        changed = bytearray(source[page:page + size])
        for at, value in edits.items():
            changed[at - page] = value
        crc = crc16(changed)
        edits[page + size], edits[page + size + 1] = crc >> 8, crc & 0xFF
        out = target.apply("map", edits)
        if out is not None:
            return out, f"map-shared-offset: handle {entry[0]:#x} given the offset {before[1]} of handle {before[0]:#x}"
    return framing_fallback(data, rng, is_dwg)


def last_record_past_end(data, rng, is_dwg):
    """The last record of the objects given a size that its data still fits in but its check word
    does not: the check word would end 1 or 2 bytes past the objects."""
    target = FramingTarget(data)
    entries = target.entries()[1] if target.usable() else []
    found = [(target.record_at(e), e) for e in entries]
    found = [(f, e) for f, e in found if f]
    if found:
        (at, size, start), entry = max(found, key=lambda x: x[0][0])
        new = target.objects[1] - start - 2 + rng.choice([1, 2])
        if size < new < 0x8000:
            out = target.apply("objects", {at: new & 0xFF, at + 1: (new >> 8) & 0x7F})
            if out is not None:
                return out, f"record-past-end of handle {entry[0]:#x} at {entry[1]}: {size} -> {new}"
    return framing_fallback(data, rng, is_dwg)


# The edits by the name their description starts with.
FRAMING_EDITS = ("record-cut", "map-shared-offset", "record-past-end")


def framing_edit_of(description):
    """The framing edit a mutant's description names; None for other mutants (and for a framing
    kind that found nothing to edit and flipped bits instead)."""
    what = description.split(": ", 1)[-1]
    return next((e for e in FRAMING_EDITS if what.startswith(e)), None)


def open_told(result):
    """Whether an open told of damage: it failed, or it flagged a damaged load (read summary bit 1)
    or carries a scene notification."""
    record = (result or {}).get("record")
    if not record:
        return False
    if record.get("status") != 0:
        return True
    flags = (record.get("read_summary") or {}).get("flags", 0)
    return bool(record.get("snapshot", {}).get("notifications")) or (isinstance(flags, int) and flags & 2 != 0)


FRAMING_MUTATIONS = {"recordcut": record_cut, "mapshare": map_shared_offset, "pastend": last_record_past_end}
MUTATIONS.update(FRAMING_MUTATIONS)
# The edits whose damage is certain: the open must fail or flag a damaged load.
TOLD_KINDS = set(FRAMING_MUTATIONS)


def framing_kinds(version):
    return list(FRAMING_MUTATIONS) if version in ("AC1012", "AC1014", "AC1015", "AC1018", "AC1024", "AC1027",
                                                  "AC1032") else []


# With --kinds, only these mutation kinds are made (a file that allows none of them is passed over).
ONLY_KINDS = []


def mutants_of(path, data, seed, count):
    """The mutants of one file for one seed: (name, bytes, description), the same on every run."""
    is_dwg = data[:2] == b"AC"
    ascii_dxf = not is_dwg and not data.startswith(b"AutoCAD Binary DXF")
    digest = int.from_bytes(hashlib.sha256(f"{seed}:{os.path.basename(path)}".encode()).digest()[:8], "little")
    rng = random.Random(digest)
    version = dwg_version(data) if is_dwg else ""
    kinds = (["truncate", "bitflip", "zeroblock"] + (["dxfedit", "dxfname", "kindedit"] if ascii_dxf else []) +
             (["ac15edit"] if version in ("AC1012", "AC1014", "AC1015") else []) +
             (["midfile"] if version in ("AC1018", "AC1021", "AC1024", "AC1027", "AC1032") else []) +
             framing_kinds(version))
    if ONLY_KINDS:
        kinds = [k for k in kinds if k in ONLY_KINDS]
        if not kinds:
            return []
    out = []
    for k in range(count):
        # Every kind in turn, starting at a kind the seed chooses, so that a few mutants per seed
        # still try every kind over the seeds; then kinds at random.
        kind = kinds[(k + seed) % len(kinds)] if k < len(kinds) else rng.choice(kinds)
        mutated, what = MUTATIONS[kind](data, rng, is_dwg)
        out.append((f"s{seed}m{k}", mutated, f"{kind}: {what}"))
    return out


# --- Runs ------------------------------------------------------------------------------------

def run_bench(bench, args, path, timeout, cap_bytes, asan):
    def limit():
        if cap_bytes and not asan:
            resource.setrlimit(resource.RLIMIT_AS, (cap_bytes, cap_bytes))

    start = time.monotonic()
    proc = subprocess.Popen([bench, *args, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=limit)
    try:
        out, err = proc.communicate(timeout=timeout)
        hung = False
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        hung = True
    record = None
    for line in out.decode("utf-8", "replace").splitlines():
        if line.startswith("{"):
            try:
                record = json.loads(line)
            except json.JSONDecodeError:
                record = None
    text = err.decode("utf-8", "replace")
    return {"rc": proc.returncode, "hung": hung, "record": record, "stderr": text[-4000:],
            "seconds": time.monotonic() - start}


def peak_mib(result):
    record = result["record"] or {}
    value = record.get("peak_rss_mib")
    return value if isinstance(value, (int, float)) else 0.0


def read_count(record):
    if not record or not record.get("ok"):
        return None
    if "entities" in record:
        return sum(record["entities"].values())
    return record.get("handle_count")


def read_noted(record):
    return bool(record.get("notifications")) or bool(record.get("diagnostics"))


def open_failed(record):
    """Whether an open's line tells of a failure: of the drawing, or of the layout it was asked for."""
    return bool(record) and (record.get("status") != 0 or "layout_error" in record)


def open_count(record):
    if not record or open_failed(record):
        return None
    snap = record.get("snapshot", {})
    # What the open drew: circles, arcs and ellipses are curve records, not segments.
    return snap.get("segments", 0) + snap.get("curves", 0) + snap.get("texts", 0)


def open_noted(record):
    """Whether the open told the user of a loss: a notification of the scene, or a read summary that
    flags a lenient read's notes (bit 0) or recovered or skipped records (bit 1)."""
    flags = (record.get("read_summary") or {}).get("flags", 0)
    return bool(record.get("snapshot", {}).get("notifications")) or (isinstance(flags, int) and flags & 3 != 0)


def extents_bad(record):
    snap = (record or {}).get("snapshot")
    if not snap:
        return False
    e = snap.get("extents")
    if not isinstance(e, list) or len(e) != 4 or any(not isinstance(v, (int, float)) for v in e):
        return True
    return not (math.isfinite(e[2] - e[0]) and math.isfinite(e[3] - e[1]))


def classify(stage, result, size, baseline, noted_elsewhere=False):
    """The findings of one run: a list of (kind, detail)."""
    findings = []
    text = result["stderr"]
    if result["hung"]:
        return [("hang", f"over the timeout ({result['seconds']:.0f} s)")]
    sanitizer = re.search(r"(ERROR: AddressSanitizer[^\n]*|runtime error:[^\n]*|ERROR: LeakSanitizer[^\n]*)", text)
    # An open that fails (the drawing, or the layout asked for) ends with exit code 1 after its line.
    failed_open = stage == "open" and result["rc"] == 1 and open_failed(result["record"])
    if (result["rc"] != 0 and not failed_open) or result["record"] is None or sanitizer:
        detail = sanitizer.group(1) if sanitizer else f"exit {result['rc']}"
        return [("crash", detail + (" " + text.strip().splitlines()[-1][:200] if text.strip() else ""))]
    limit = 64 * size / MIB + 256
    if peak_mib(result) > limit:
        findings.append(("memory", f"{peak_mib(result):.0f} MiB over {limit:.0f} MiB"))
    record = result["record"]
    if stage == "open":
        if extents_bad(record):
            findings.append(("extents", json.dumps(record["snapshot"].get("extents"))))
        count = open_count(record)
        noted = open_noted(record) or noted_elsewhere
    else:
        count = read_count(record)
        noted = read_noted(record)
    if count is not None and baseline and count < (1 - LOSS_SHARE) * baseline:
        if not noted:
            findings.append(("silent-loss", f"{count} of {baseline}"))
        elif stage == "open" and not open_noted(record):
            # Noted by the lenient read only: the open itself tells nothing yet. Not a finding of
            # the open, but listed, since the user sees no word of it.
            findings.append(("reader-noted-loss", f"{count} of {baseline}"))
    return findings


# Extra arguments of the read stage (--threads N: the decode pool of each harness run).
READ_ARGS = []


def stages_of(data):
    is_dwg = data[:2] == b"AC"
    stages = [("read", ["--stage", "read", *READ_ARGS])]
    if not is_dwg:
        stages.append(("read-lenient", ["--stage", "read", "--lenient", *READ_ARGS]))
    stages.append(("open", ["--stage", "open"]))
    return stages


# Keys of a read's JSON line that differ from run to run whatever the input.
VOLATILE_KEYS = {"file", "ms", "peak_rss_mib", "records_per_s", "threads"}
# Whether DWG mutants are also read with one decode thread and with eight, and the two compared.
COMPARE_THREADS = [False]


def threads_differ(bench, mutant, timeout, cap, asan):
    """The first key whose value differs between reads on 1 and on 8 threads; None when none does
    (or when either run gave no JSON line: the read stage reports those)."""
    records = []
    for threads in ("1", "8"):
        result = run_bench(bench, ["--stage", "read", "--threads", threads], mutant, timeout, cap, asan)
        if result["record"] is None or result["hung"]:
            return None
        records.append({k: v for k, v in result["record"].items() if k not in VOLATILE_KEYS})
    one, eight = records
    for key in sorted(set(one) | set(eight)):
        if one.get(key) != eight.get(key):
            return key
    return None


# The layouts of one open that are opened each on their own, at most.
LAYOUTS_PER_OPEN = 8


def layout_stages(record):
    """The opens of the layouts an open's line lists, other than the one it opened: (stage, args)."""
    record = record or {}
    names = record.get("layouts") if record.get("status") == 0 else None
    if not isinstance(names, list):
        return []
    shown = record.get("layout")
    others = [n for n in names if isinstance(n, str) and n != shown]
    return [(f"open:{n}", ["--stage", "open", "--layout", n]) for n in list(dict.fromkeys(others))[:LAYOUTS_PER_OPEN]]


def open_outcome(result):
    """What an open told: "failed" (no snapshot), "told" (a scene notification, or a read summary that
    flags the read's notes or damaged content, as the hostile tests ask) or "quiet"."""
    record = (result or {}).get("record") or {}
    if not record or open_failed(record):
        return "failed"
    return "told" if open_noted(record) else "quiet"


def mutant_folder(workdir, path):
    """The folder a file's mutants are written to: one per source folder, holding links to the
    source folder's other files (a drawing's pictures), so that a mutant finds what its source finds
    beside it."""
    source = os.path.dirname(os.path.abspath(path))
    folder = os.path.join(workdir, hashlib.sha256(source.encode()).hexdigest()[:12])
    if os.path.isdir(folder):
        return folder
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(source):
        if name.lower().endswith((".dwg", ".dxf", ".dxfb")) or not os.path.isfile(os.path.join(source, name)):
            continue
        try:
            os.symlink(os.path.join(source, name), os.path.join(folder, name))
        except FileExistsError:
            pass
    return folder


def run_mutant(bench, path, data, timeout, asan, baselines, name, description, workdir):
    size = len(data)
    cap = 4 * (64 * size + 256 * MIB) + 2048 * MIB
    suffix = os.path.splitext(path)[1]
    mutant = os.path.join(mutant_folder(workdir, path), f"{name}{suffix}")
    with open(mutant, "wb") as f:
        f.write(data)
    results = {}
    findings = []
    lenient_noted = False
    stages = stages_of(data)
    while stages:
        stage, args = stages.pop(0)
        result = run_bench(bench, args, mutant, timeout, cap, asan)
        results[stage] = result
        if stage == "read-lenient" and result["record"]:
            lenient_noted = read_noted(result["record"])
        if stage == "open":
            # Then every other layout the open lists, each classified as an open of its own.
            stages.extend(layout_stages(result["record"]))
        found = classify("open" if stage.startswith("open") else "read", result, size, baselines.get(stage),
                         noted_elsewhere=lenient_noted)
        findings.extend((stage, kind, detail) for kind, detail in found)
    if description.startswith("dxfname") and name_outcome(results) == "silent":
        findings.append(("open", "silent-name", description))
    edit = framing_edit_of(description)
    if edit:
        told = open_told(results.get("open"))
        results["framing"] = (edit, told)
        if not told:
            findings.append(("open", "untold-damage", f"{edit}: the open neither failed nor flagged the damage"))
    if COMPARE_THREADS[0] and data[:2] == b"AC":
        key = threads_differ(bench, mutant, timeout, cap, asan)
        results["threads"] = key
        if key is not None:
            findings.append(("read-threads", "threads-differ", f"'{key}' differs between 1 and 8 threads"))
    return mutant, findings, results


def baseline_of(bench, path, data, timeout, asan):
    base = {}
    stages = stages_of(data)
    while stages:
        stage, args = stages.pop(0)
        result = run_bench(bench, args, path, timeout, 0, asan)
        record = result["record"]
        if stage == "open":
            stages.extend(layout_stages(record))
        base[stage] = open_count(record) if stage.startswith("open") else read_count(record)
    return base


def expand(paths):
    """The files in the order given, a folder's files sorted in its place; each file once."""
    files = []
    for p in paths:
        if os.path.isdir(p):
            found = []
            for root, _, names in os.walk(p):
                found.extend(os.path.join(root, n) for n in names
                             if n.lower().endswith((".dwg", ".dxf", ".dxfb")))
            files.extend(sorted(found))
        else:
            files.append(p)
    return list(dict.fromkeys(files))


def campaign(args):
    files = expand(args.files)
    seeds = [int(s) for s in args.seeds.split(",") if s]
    os.makedirs(args.out, exist_ok=True)
    deadline = time.monotonic() + args.time_limit if args.time_limit else None
    totals = {"files": 0, "mutants": 0, "runs": 0}
    # Per framing edit: [made, told].
    framing = {}
    # The opens by what they told: of the drawing as it opens, and of its other layouts.
    opens = {}
    by_kind = {}
    findings_path = os.path.join(args.out, "findings.jsonl")
    found_all = []

    def load(path):
        with open(path, "rb") as f:
            return f.read()

    with open(findings_path, "w", encoding="utf-8") as log, tempfile.TemporaryDirectory() as workdir, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # The unmutated files first, all of them side by side; then every mutant of every file.
        bases = dict(zip(files, pool.map(lambda p: baseline_of(args.bench, p, load(p), args.timeout, args.asan),
                                         files)))
        def run_seed(path, seed):
            # The mutants are made in the worker, so that only the running ones are held in memory.
            if deadline and time.monotonic() > deadline:
                return []
            outcomes = []
            for name, mutated, description in mutants_of(path, load(path), seed, args.mutants):
                # Files of one name in different folders (2004/Arc.dwg, 2013/Arc.dwg) run side by side:
                # the folder goes into the mutant's name.
                folder = os.path.basename(os.path.dirname(os.path.abspath(path)))
                tag = f"{folder}-{os.path.basename(path)}.{name}"
                outcomes.append((description, run_mutant(args.bench, path, mutated, args.timeout, args.asan,
                                                         bases[path], tag, description, workdir)))
            return outcomes

        totals["files"] = len(files)
        jobs = [(path, pool.submit(run_seed, path, seed)) for path in files for seed in seeds]
        for path, future in jobs:
            for description, outcome in future.result():
                mutant, findings, results = outcome
                if description.startswith("dxfname"):
                    told = totals.setdefault("dxfname", {})
                    told[name_outcome(results)] = told.get(name_outcome(results), 0) + 1
                totals["mutants"] += 1
                totals["runs"] += sum(1 for k in results if k != "framing")
                for stage, result in results.items():
                    if stage.startswith("open"):
                        where = "layouts" if stage != "open" else "drawing"
                        tally = opens.setdefault(where, {"told": 0, "quiet": 0, "failed": 0})
                        tally[open_outcome(result)] += 1
                if "framing" in results:
                    edit, told = results["framing"]
                    counts = framing.setdefault(edit, [0, 0])
                    counts[0] += 1
                    counts[1] += 1 if told else 0
                if args.progress and totals["mutants"] % 100 == 0:
                    print(f"{totals['mutants']} mutants, {len(found_all)} findings", file=sys.stderr, flush=True)
                if not findings:
                    os.remove(mutant)
                    continue
                kept = os.path.join(args.out, os.path.basename(mutant))
                os.replace(mutant, kept)
                for stage, kind, detail in findings:
                    by_kind[kind] = by_kind.get(kind, 0) + 1
                    entry = {"file": path, "mutant": kept, "mutation": description, "stage": stage, "kind": kind,
                             "detail": detail}
                    found_all.append(entry)
                    log.write(json.dumps(entry) + "\n")
                log.flush()
    notes = {k: by_kind.pop(k) for k in list(by_kind) if k in INFO_KINDS}
    summary = {"totals": totals, "opens": opens, "findings": by_kind, "listed": notes, "report": findings_path}
    if framing:
        summary["framing_edits"] = {edit: {"made": made, "told": told} for edit, (made, told) in sorted(framing.items())}
    print(json.dumps(summary))
    for entry in found_all:
        print(f"{entry['kind']:17} {entry['stage']:12} {os.path.relpath(entry['file'])} [{entry['mutation']}] "
              f"{entry['detail']}")
    return found_all


# --- Self-test -------------------------------------------------------------------------------

def self_test(args):
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    # The classifier, on made-up results.
    def result(record, rc=0, hung=False, stderr=""):
        return {"rc": rc, "hung": hung, "record": record, "stderr": stderr, "seconds": 1.0}

    ok_open = {"status": 0, "peak_rss_mib": 10, "snapshot": {"segments": 100, "texts": 0, "extents": [0, 0, 1, 1]}}
    cases = [
        ("clean open", "open", result(ok_open), 100, []),
        ("hang", "open", result(None, hung=True), 100, ["hang"]),
        ("signal", "read", result(None, rc=-11), 100, ["crash"]),
        ("sanitizer report", "read", result({"ok": True}, stderr="x\nruntime error: shift exponent\n"), 100,
         ["crash"]),
        ("memory", "open", result(dict(ok_open, peak_rss_mib=400)), 100, ["memory"]),
        ("null extents", "open", result({"status": 0, "peak_rss_mib": 1,
                                          "snapshot": {"segments": 100, "extents": [0, None, 1, 1]}}), 100,
         ["extents"]),
        ("silent loss", "open", result({"status": 0, "peak_rss_mib": 1,
                                         "snapshot": {"segments": 4, "extents": [0, 0, 1, 1]}}), 100,
         ["silent-loss"]),
        ("noted loss", "open", result({"status": 0, "peak_rss_mib": 1,
                                        "snapshot": {"segments": 4, "extents": [0, 0, 1, 1],
                                                     "notifications": ["cut"]}}), 100, []),
        ("loss noted by the reader only", "open", result({"status": 0, "peak_rss_mib": 1,
                                                          "snapshot": {"segments": 4, "extents": [0, 0, 1, 1]}}),
         100, ["reader-noted-loss"], True),
        ("loss flagged in the read summary", "open",
         result({"status": 0, "peak_rss_mib": 1, "snapshot": {"segments": 4, "extents": [0, 0, 1, 1]},
                 "read_summary": {"flags": 2}}), 100, []),
        ("loss with a summary that flags only the end of the file", "open",
         result({"status": 0, "peak_rss_mib": 1, "snapshot": {"segments": 4, "extents": [0, 0, 1, 1]},
                 "read_summary": {"flags": 4}}), 100, ["silent-loss"]),
        ("failed open", "open", result({"status": -3, "peak_rss_mib": 1}), 100, []),
        ("failed open, exit 1", "open", result({"status": -3, "peak_rss_mib": 1}, rc=1), 100, []),
        ("failed layout, exit 1", "open", result({"status": 0, "peak_rss_mib": 1, "layout_error": "x",
                                                  "snapshot": {"segments": 1, "extents": [0, 0, 1, 1]}}, rc=1),
         100, []),
        ("exit 1 of an open that succeeded", "open", result(ok_open, rc=1), 100, ["crash"]),
        ("exit 1 of a read", "read", result({"ok": False}, rc=1), 100, ["crash"]),
        ("read loss", "read", result({"ok": True, "peak_rss_mib": 1, "entities": {"LINE": 1},
                                      "notifications": []}), 5, ["silent-loss"]),
        ("read loss noted", "read", result({"ok": True, "peak_rss_mib": 1, "entities": {"LINE": 1},
                                            "notifications": ["x"]}), 5, []),
    ]
    for name, stage, res, baseline, kinds, *elsewhere in cases:
        got = [k for k, _ in classify(stage, res, 1000, baseline, noted_elsewhere=bool(elsewhere))]
        check(got == kinds, f"classify {name}: {got} != {kinds}")

    # Mutations: the same seed gives the same bytes, each kind changes the file.
    sample = (b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n1.0\n 20\n2.0\n 11\n3.0\n 21\n4.0\n"
              b" 90\n3\n  0\nENDSEC\n  0\nEOF\n") * 300
    a = mutants_of("x.dxf", sample, 7, 8)
    b = mutants_of("x.dxf", sample, 7, 8)
    check([m[1] for m in a] == [m[1] for m in b], "mutants differ between two runs of one seed")
    check(all(m[1] != sample for m in a), "a mutant equals the original")
    check({m[2].split(":")[0] for m in a} == {"truncate", "bitflip", "zeroblock", "dxfedit", "dxfname", "kindedit"},
          "not every DXF mutation kind was used")
    # A kind edit sets one value of a record of the kinds, never a name, handle or subclass marker,
    # and keeps the pairs' lines.
    kinds_sample = (b"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n10\n 10\n1.0\n"
                    b"  0\nPOINT\n  5\n11\n100\nAcDbPoint\n 10\n2.0\n 70\n1\n  0\nENDSEC\n  0\nEOF\n")
    check([(p[0], p[3]) for p in kind_pairs(kinds_sample)] == [(10, b"POINT"), (70, b"POINT")],
          f"kind pairs: {kind_pairs(kinds_sample)}")
    for seed in range(20):
        edited, what = kind_edit(kinds_sample, random.Random(seed), False)
        before, after = kinds_sample.split(b"\n"), edited.split(b"\n")
        changed = [i for i in range(min(len(before), len(after))) if before[i] != after[i]]
        check(len(before) == len(after) and len(changed) == 1 and changed[0] in (17, 19),
              f"seed {seed}: kind edit {what} changed lines {changed}")
    # The opens of the layouts an open lists, the one it opened aside; none for a picture or a failure.
    check(layout_stages({"status": 0, "layouts": ["Model", "Layout1", "Layout1"], "layout": "Model"}) ==
          [("open:Layout1", ["--stage", "open", "--layout", "Layout1"])], "layout stages of a drawing")
    check(layout_stages({"status": 0, "layouts": [], "layout": None}) == [] and
          layout_stages({"status": -3, "error": "x"}) == [], "layout stages of a picture or a failed open")
    check([open_outcome(result(r)) for r in ({"status": 0, "snapshot": {"notifications": ["x"]}},
                                             {"status": 0, "snapshot": {}, "read_summary": {"flags": 2}},
                                             {"status": 0, "snapshot": {}, "read_summary": {"flags": 4}},
                                             {"status": -3})] == ["told", "told", "quiet", "failed"],
          "open outcomes")
    # A flipped entity name changes one bit of one LINE name, never into a line end, and never a
    # section, block or end marker.
    for seed in range(40):
        flipped, _ = dxf_entity_name_flip(sample, random.Random(seed), False)
        diff = [i for i in range(len(sample)) if flipped[i] != sample[i]]
        check(len(diff) == 1 and bin(flipped[diff[0]] ^ sample[diff[0]]).count("1") == 1,
              f"seed {seed}: not one flipped bit")
        check(any(start <= diff[0] < end and sample[start:end] == b"LINE" for start, end in
                  dxf_entity_names(sample)), f"seed {seed}: the flip is not in an entity name")
        check(flipped.count(b"\n") == sample.count(b"\n"), f"seed {seed}: a line end was made")
    check(len(dxf_entity_names(b"  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  0\nLINE\n  0\nENDBLK\n"
                               b"  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nLAYER\n")) == 1,
          "entity names outside a block's entities or outside ENTITIES and BLOCKS")
    told = {"open": {"record": {"status": 0, "read_summary": {"flags": 2}}}}
    noted = {"open": {"record": {"status": 0, "read_summary": {"flags": 0}}},
             "read": {"record": {"ok": True, "notifications": ["Entity not supported, read as UnknownEntity: LINF"]}}}
    silent = {"open": {"record": {"status": 0, "read_summary": {"flags": 0}}},
              "read": {"record": {"ok": True, "notifications": []}}}
    check([name_outcome(r) for r in (told, noted, silent)] == ["damage", "noted", "silent"],
          "name outcomes")
    # The targeted AC15 edits keep the checks sound: the map pages' CRCs and the records' check words.
    crc_sample = b"\x00\x05\x01\x02\x03"
    check(crc16(crc_sample) == crc16(bytearray(crc_sample)), "crc16 differs between bytes and bytearray")
    check(len(b"  0\nSECTION\n  2\nENTITIES\n") not in dxf_points(sample) and
          len(sample) // 300 in dxf_points(sample), "DXF structural points are not the section bounds")

    # The framing edits' helpers: signed modular chars of a chosen width read back as written, and
    # the AC18 page decoder keeps the places of literal bytes.
    for value, width in ((0, 1), (-63, 1), (63, 1), (64, 2), (-8191, 2), (100000, 3)):
        encoded = signed_mc(value, width)
        check(encoded is not None and read_mc(encoded, 0, signed=True)[:2] == (value, width),
              f"signed_mc({value}, {width})")
    check(signed_mc(64, 1) is None, "signed_mc(64, 1) fits")
    page, origin = ac18_decompress(bytes([0x02, 0x41, 0x42, 0x43, 0x44, 0x45, 0x40, 0x00, 0x11]), 64)
    check(bytes(page) == b"ABCDEEEE" and list(origin) == [1, 2, 3, 4, 5, -1, -1, -1],
          f"ac18_decompress: {page} {origin}")
    check(framing_edit_of("recordcut: record-cut of handle 0x8d at 12: 125 -> 3") == "record-cut" and
          framing_edit_of("recordcut: bitflip 1^0x01") is None, "framing edits not told from their fallback")

    # Every stage of the harness on each unmutated file gives one JSON line that reads as a success
    # with a count to compare mutants against; an open's line carries the read summary.
    for path in expand(args.files) if args.bench else []:
        with open(path, "rb") as f:
            data = f.read()
        stages = stages_of(data)
        while stages:
            stage, stage_args = stages.pop(0)
            res = run_bench(args.bench, stage_args, path, args.timeout, 0, args.asan)
            record = res["record"]
            name = f"{stage} of {os.path.basename(path)}"
            check(record is not None, f"{name}: no JSON line ({res['stderr'].strip()[-200:]})")
            count = open_count(record) if stage.startswith("open") else read_count(record)
            # A layout may be empty; the drawing as it opens and its reads hold something.
            check(count is not None if stage.startswith("open:") else bool(count), f"{name}: no success with a count")
            if stage.startswith("open") and record:
                check(isinstance((record.get("read_summary") or {}).get("flags"), int), f"{name}: no read summary")
                check(isinstance(record.get("layouts"), list), f"{name}: no layouts listed")
            if stage == "open":
                stages.extend(layout_stages(record))

    # A short campaign over the given files.
    if args.files and args.bench:
        with tempfile.TemporaryDirectory() as out:
            args.out = out
            args.seeds = "1"
            args.mutants = 4
            args.time_limit = 0
            args.progress = False
            campaign(args)
            check(os.path.exists(os.path.join(out, "findings.jsonl")), "no findings report written")
    for f in failures:
        print("FAIL:", f)
    print("self-test", "failed" if failures else "passed")
    return 1 if failures else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", help="path of drawing_bench")
    parser.add_argument("--seeds", default="1,2,3,4")
    parser.add_argument("--mutants", type=int, default=12, help="mutants per file and seed")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--threads", type=int, default=0,
                        help="decode threads of each read run (default: the harness's own, every hardware thread)")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per run")
    parser.add_argument("--time-limit", type=float, default=0.0, help="no new file after this many seconds")
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "mutate_corpus"))
    parser.add_argument("--asan", action="store_true", help="the harness is a sanitizer build")
    parser.add_argument("--compare-threads", action="store_true",
                        help="read each DWG mutant with --threads 1 and 8 too and compare the two")
    parser.add_argument("--progress", action="store_true", help="a line on standard error per 100 mutants")
    parser.add_argument("--kinds", default="", help="only these mutation kinds, comma-separated (e.g. recordcut,mapshare,pastend)")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args(argv)
    if args.threads > 0:
        READ_ARGS[:] = ["--threads", str(args.threads)]
    COMPARE_THREADS[0] = args.compare_threads
    ONLY_KINDS[:] = [k for k in args.kinds.split(",") if k]
    unknown = [k for k in ONLY_KINDS if k not in MUTATIONS]
    if unknown:
        print("unknown mutation kinds: " + ", ".join(unknown), file=sys.stderr)
        return 1
    if args.self_test:
        return self_test(args)
    if not args.bench or not args.files:
        parser.print_usage(sys.stderr)
        return 1
    campaign(args)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
