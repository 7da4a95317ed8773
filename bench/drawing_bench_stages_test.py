#!/usr/bin/env python3
"""drawing_bench_stages_test.py BENCH DXF DWG: every stage of drawing_bench on a picture (a small PNG
written here), on DXF and on DWG. Each run ends by itself (never by a signal) with the exit code its
stage gives for that input, and every line it prints that starts with "{" is one JSON object; the
open lists the layouts, opens each of them by name, and names an unknown one as an error. A picture
opens with no layouts, and the stages that search tell that it has nothing to search. The sheets
stage reads and opens a folder of both drawings."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def png(width, height):
    """A red RGB picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def reference_dxf(blocks):
    """A DXF drawing with a line, and an inserted external-reference block for each (name, path)."""
    pairs = [(0, "SECTION"), (2, "BLOCKS")]
    for name, path in blocks:
        pairs += [(0, "BLOCK"), (8, "0"), (2, name), (70, 4), (10, 0), (20, 0), (30, 0), (3, name), (1, path),
                  (0, "ENDBLK"), (8, "0")]
    pairs += [(0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"),
              (0, "LINE"), (8, "0"), (10, 0), (20, 0), (30, 0), (11, 10), (21, 10), (31, 0)]
    for name, _ in blocks:
        pairs += [(0, "INSERT"), (8, "0"), (2, name), (10, 0), (20, 0), (30, 0)]
    pairs += [(0, "ENDSEC"), (0, "EOF")]
    return "".join(f"{code}\n{value}\n" for code, value in pairs)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    bench, dxf, dwg = argv[1:]
    failures = []

    def run(args, codes, what, stderr_has=None):
        """Runs the bench; its JSON lines, or None when it failed."""
        try:
            done = subprocess.run([bench, *args], capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            failures.append(f"{what}: over 120 s")
            return None
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode < 0:
            failures.append(f"{what}: ended by signal {-done.returncode}: {err[-300:]}")
            return None
        if done.returncode not in codes:
            failures.append(f"{what}: exit {done.returncode}, want {codes}: {err[-300:]}")
        if stderr_has and stderr_has not in err:
            failures.append(f"{what}: standard error lacks {stderr_has!r}: {err[-300:]}")
        records = []
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            if not line.startswith("{"):
                continue
            try:
                records.append(json.loads(line))
            except json.JSONDecodeError as error:
                failures.append(f"{what}: a line that is no JSON ({error}): {line[:200]}")
        return records

    def one(records, what):
        if records is None:
            return {}
        if len(records) != 1:
            failures.append(f"{what}: {len(records)} JSON lines, want 1")
            return {}
        return records[0]

    with tempfile.TemporaryDirectory() as work:
        picture = os.path.join(work, "picture.png")
        with open(picture, "wb") as f:
            f.write(png(8, 4))
        for name, path, is_picture in (("picture", picture, True), ("DXF", dxf, False), ("DWG", dwg, False)):
            # Reads: a picture is no drawing, which the line says; the harness goes on.
            read = one(run(["--stage", "read", path], (0,), f"read of the {name}"), f"read of the {name}")
            if read.get("ok") != (not is_picture):
                failures.append(f"read of the {name}: ok is {read.get('ok')}")
            run(["--stage", "read", "--lenient", "--threads", "1", path], (0,), f"lenient read of the {name}")
            run(["--stage", "pairs", path], (0,), f"pairs of the {name}")
            # The open, and each layout it lists by name.
            opened = one(run(["--stage", "open", "--threads", "2", path], (0,), f"open of the {name}"),
                         f"open of the {name}")
            layouts = opened.get("layouts")
            if opened.get("status") != 0 or not isinstance(layouts, list):
                failures.append(f"open of the {name}: {opened}")
                layouts = []
            if is_picture and (layouts != [] or opened.get("layout") is not None):
                failures.append(f"open of the picture: layouts {layouts}, shown {opened.get('layout')!r}")
            if not is_picture and (len(layouts) < 2 or opened.get("layout") not in layouts):
                failures.append(f"open of the {name}: layouts {layouts}, shown {opened.get('layout')!r}")
            for layout in layouts:
                shown = one(run(["--stage", "open", "--layout", layout, path], (0,), f"{name} layout {layout}"),
                            f"{name} layout {layout}")
                if shown.get("layout") != layout:
                    failures.append(f"{name} layout {layout}: shows {shown.get('layout')!r}")
            unknown = one(run(["--stage", "open", "--layout", "no such layout", path], (1,),
                              f"{name} unknown layout", "Unknown layout: no such layout"), f"{name} unknown layout")
            if unknown.get("layout_error") != "Unknown layout: no such layout":
                failures.append(f"{name} unknown layout: {unknown.get('layout_error')!r}")
            run(["--stage", "scene", path], (0,), f"scene of the {name}")
            pdf = one(run(["--stage", "pdf", path], (0,), f"PDF of the {name}"), f"PDF of the {name}")
            if pdf.get("pdf_status") != 0 or not pdf.get("bytes", {}).get("pdf"):
                failures.append(f"PDF of the {name}: {pdf}")
            # The search stages: a picture has nothing to search, which they say.
            nothing = "no search records (a picture)" if is_picture else None
            code = (1,) if is_picture else (0,)
            run(["--stage", "records", path], code, f"records of the {name}", nothing)
            run(["--stage", "search", "--max-results", "3", path, "0", "0", "MODEL"], code, f"search of the {name}",
                nothing)
            run(["--stage", "select", path, "0", "0", "MODEL", "0"], code, f"select of the {name}", nothing)
            # The properties of the drawings' circle (8A), from model space and from the layout; a
            # picture has no entities, and a handle the drawing lacks is an error.
            if is_picture:
                run(["--stage", "properties", path, "8A"], (1,), "properties in the picture")
            else:
                for extra in ([], ["--layout", layouts[-1]] if layouts else []):
                    what = f"properties of the {name}'s circle {' '.join(extra)}"
                    circle = one(run(["--stage", "properties", *extra, path, "8A"], (0,), what), what)
                    if circle.get("properties", {}).get("kind") != "CIRCLE":
                        failures.append(f"{what}: {circle}")
                # Snaps anywhere in the drawing: a JSON line with the candidates and the index's figures.
                for extra in ([], ["--layout", layouts[-1]] if layouts else []):
                    what = f"snap in the {name} {' '.join(extra)}"
                    snapped = one(run(["--stage", "snap", *extra, path, "0,0,1e9"], (0,), what), what)
                    candidates = snapped.get("candidates")
                    if not isinstance(candidates, list) or (not extra and not candidates) or \
                            "index" not in snapped.get("ms", {}):
                        failures.append(f"{what}: {snapped}")
                missing = one(run(["--stage", "properties", path, "FFFFFF"], (1,), f"{name} missing handle"),
                              f"{name} missing handle")
                if "FFFFFF" not in missing.get("error", ""):
                    failures.append(f"{name} missing handle: {missing}")
        # The stages that make their own input.
        run(["--stage", "pairs", "1"], (0,), "pairs of a generated drawing")
        # (The objects stage's "mix" takes seconds: its generated section alone is tried.)
        run(["--stage", "objects", "1000"], (0,), "objects of a generated section")
        generated = os.path.join(work, "generated.dxf")
        run(["--stage", "generate", "references", "10", generated], (0,), "generate")
        if not os.path.exists(generated):
            failures.append("generate wrote no drawing")
        # A host whose external references lie beside it, are missing, or name a network path: each is
        # listed with its status and the file it was found at.
        with open(os.path.join(work, "beside.dxf"), "w") as f:
            f.write(reference_dxf([]))
        host = os.path.join(work, "host.dxf")
        with open(host, "w") as f:
            f.write(reference_dxf([("BESIDE", "beside.dxf"), ("MISSING", "missing.dxf"),
                                   ("NETWORK", "\\\\server\\share\\network.dxf")]))
        opened = one(run(["--stage", "open", host], (0,), "open of a host"), "open of a host")
        listed = {r.get("name"): (r.get("status"), r.get("resolved")) for r in opened.get("references", [])}
        want = {"BESIDE": ("loaded", os.path.realpath(os.path.join(work, "beside.dxf"))),
                "MISSING": ("not found", None), "NETWORK": ("refused", None)}
        if listed != want or opened.get("referenced_drawings") != 1:
            failures.append(f"references of a host: {listed}, {opened.get('referenced_drawings')} drawings read")
        # The sheets stage over a folder of both drawings: each read and opened for its search data
        # alone, on one thread and on two.
        sheets = os.path.join(work, "sheets")
        os.mkdir(sheets)
        for path in (dxf, dwg):
            shutil.copy(path, sheets)
        line = one(run(["--stage", "sheets", "--threads", "2", sheets], (0,), "sheets of a folder"),
                   "sheets of a folder")
        if line.get("drawings") != 2 or line.get("failed") != 0 or not line.get("ms", {}).get("search_open", 0) > 0:
            failures.append(f"sheets of a folder: {line}")
        run(["--stage", "sheets", os.path.join(work, "no such folder")], (1,), "sheets of a missing folder",
            "cannot list")
        run(["--stage", "no such stage", dxf], (2,), "an unknown stage", "unknown stage")
        run(["--stage", "snap", dxf, "1"], (2,), "snap at a point that is no pair", "usage: drawing_bench --stage snap")
        run(["--stage", "properties", dxf, "not-hex"], (2,), "properties of a handle that is no number",
            "not a hexadecimal handle")
    for failure in failures:
        print("FAIL", failure)
    print("drawing_bench stages:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
