#!/usr/bin/env python3
"""Writes a copy of an ASCII DXF whose ENTITIES section keeps only the entities with the given
handles; everything else (header, tables, blocks, objects) is copied unchanged, byte for byte.

  dxf_keep.py IN.dxf OUT.dxf HANDLE [HANDLE ...]

An entity's ATTRIBs, VERTEXes and its SEQEND go with it. Exit 1 when a handle is not found among
the section's entities, so a check never runs on a copy that silently lost what it meant to keep.
"""

import sys

FOLLOWERS = (b"ATTRIB", b"VERTEX", b"SEQEND")


def pairs(lines):
    """(code, value, raw lines) for each group, the raw lines with their own line ends."""
    for i in range(0, len(lines) - 1, 2):
        yield lines[i].strip(), lines[i + 1].strip(), lines[i] + lines[i + 1]


def main():
    source, target, *wanted = sys.argv[1:]
    wanted = {h.upper().encode() for h in wanted}
    lines = open(source, "rb").read().splitlines(keepends=True)
    out = []
    found = set()
    in_entities = False
    section_name_next = False
    entity = None  # the groups of the entity being read in ENTITIES
    keep_followers = False

    def close_entity():
        nonlocal keep_followers
        if entity is None:
            return
        kind = entity[0][1]
        handle = next((v for c, v, _ in entity if c == b"5"), b"").upper()
        if kind in FOLLOWERS:
            keep = keep_followers
        else:
            keep = handle in wanted
            keep_followers = keep
            if keep:
                found.add(handle)
        if keep:
            out.extend(raw for _, _, raw in entity)

    for code, value, raw in pairs(lines):
        if section_name_next:
            section_name_next = False
            in_entities = code == b"2" and value == b"ENTITIES"
            out.append(raw)
            continue
        if code == b"0" and value == b"SECTION":
            section_name_next = True
        if in_entities:
            if code == b"0":
                close_entity()
                entity = None
                if value == b"ENDSEC":
                    in_entities = False
                    out.append(raw)
                    continue
                entity = [(code, value, raw)]
            elif entity is not None:
                entity.append((code, value, raw))
            continue
        out.append(raw)
    missing = wanted - found
    if missing:
        print("not in ENTITIES: " + " ".join(sorted(h.decode() for h in missing)), file=sys.stderr)
        return 1
    open(target, "wb").write(b"".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
