#!/usr/bin/env python3
"""Writes the demo drawing of samples/: a small ASCII DXF (R2000) of a wiring panel.

Lines, circles, arcs, a closed LWPOLYLINE frame, Chinese and Latin TEXT and MTEXT on coloured layers,
wire-number texts, and a block with an attribute inserted several times. Texts are written in the
drawing's code page (ANSI_936, GBK), as Chinese editions of R2000 write them.

Usage: gen_demo_drawing.py [output.dxf]   (default: samples/demo_panel.dxf beside this repository)
"""

import os
import sys


class Writer:
    def __init__(self):
        self.lines = []
        self.next_handle = 0x100

    def pair(self, code, value):
        if isinstance(value, float):
            value = ("%.6f" % value).rstrip("0").rstrip(".") if value != int(value) else "%.1f" % value
        self.lines.append("%3d" % code if code < 1000 else str(code))
        self.lines.append(str(value))

    def pairs(self, *items):
        for code, value in items:
            self.pair(code, value)

    def handle(self):
        h = self.next_handle
        self.next_handle += 1
        return "%X" % h

    def text(self):
        return "\r\n".join(self.lines) + "\r\n"


LAYERS = [
    # name, ACI colour
    ("0", 7),
    ("FRAME", 8),
    ("\u7535\u6e90", 1),      # 电源 (power), red
    ("\u63a7\u5236", 3),      # 控制 (control), green
    ("\u7ebf\u53f7", 2),      # 线号 (wire numbers), yellow
    ("\u7aef\u5b50", 4),      # 端子 (terminals), cyan
    ("\u6807\u6ce8", 6),      # 标注 (notes), magenta
]

MODEL_SPACE = "1F"
PAPER_SPACE = "1B"
BLOCK_NAME = "TERMINAL"


def header(w):
    w.pairs((0, "SECTION"), (2, "HEADER"))
    w.pairs((9, "$ACADVER"), (1, "AC1015"))
    w.pairs((9, "$DWGCODEPAGE"), (3, "ANSI_936"))
    w.pairs((9, "$INSBASE"), (10, 0.0), (20, 0.0), (30, 0.0))
    w.pairs((9, "$EXTMIN"), (10, 0.0), (20, 0.0), (30, 0.0))
    w.pairs((9, "$EXTMAX"), (10, 420.0), (20, 297.0), (30, 0.0))
    w.pairs((9, "$HANDSEED"), (5, "FFFF"))
    w.pairs((0, "ENDSEC"))


def table(w, name, handle, count, rows):
    w.pairs((0, "TABLE"), (2, name), (5, handle), (330, "0"), (100, "AcDbSymbolTable"), (70, count))
    rows()
    w.pairs((0, "ENDTAB"))


def tables(w):
    w.pairs((0, "SECTION"), (2, "TABLES"))

    def vports():
        w.pairs((0, "VPORT"), (5, w.handle()), (330, "8"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbViewportTableRecord"), (2, "*Active"), (70, 0),
                (10, 0.0), (20, 0.0), (11, 1.0), (21, 1.0), (12, 210.0), (22, 148.5),
                (40, 320.0), (41, 1.6))
    table(w, "VPORT", "8", 1, vports)

    def ltypes():
        for name, text in (("ByBlock", ""), ("ByLayer", ""), ("Continuous", "Solid line")):
            w.pairs((0, "LTYPE"), (5, w.handle()), (330, "5"), (100, "AcDbSymbolTableRecord"),
                    (100, "AcDbLinetypeTableRecord"), (2, name), (70, 0), (3, text), (72, 65), (73, 0),
                    (40, 0.0))
    table(w, "LTYPE", "5", 3, ltypes)

    def layers():
        for name, colour in LAYERS:
            w.pairs((0, "LAYER"), (5, w.handle()), (330, "2"), (100, "AcDbSymbolTableRecord"),
                    (100, "AcDbLayerTableRecord"), (2, name), (70, 0), (62, colour),
                    (6, "Continuous"), (370, -3), (390, "F"))
    table(w, "LAYER", "2", len(LAYERS), layers)

    def styles():
        w.pairs((0, "STYLE"), (5, w.handle()), (330, "3"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbTextStyleTableRecord"), (2, "Standard"), (70, 0), (40, 0.0), (41, 1.0),
                (50, 0.0), (71, 0), (42, 2.5), (3, "txt"), (4, ""))
        # A style whose name holds the Song character: drawn with the Song face.
        w.pairs((0, "STYLE"), (5, w.handle()), (330, "3"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbTextStyleTableRecord"), (2, "\u5b8b\u4f53"), (70, 0), (40, 0.0),
                (41, 1.0), (50, 0.0), (71, 0), (42, 2.5), (3, "simsun.ttc"), (4, ""))
    table(w, "STYLE", "3", 2, styles)

    table(w, "VIEW", "6", 0, lambda: None)
    table(w, "UCS", "7", 0, lambda: None)

    def appids():
        w.pairs((0, "APPID"), (5, w.handle()), (330, "9"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbRegAppTableRecord"), (2, "ACAD"), (70, 0))
    table(w, "APPID", "9", 1, appids)

    def dimstyles():
        w.pairs((0, "DIMSTYLE"), (105, w.handle()), (330, "A"), (100, "AcDbSymbolTableRecord"),
                (100, "AcDbDimStyleTableRecord"), (2, "Standard"), (70, 0))
    w.pairs((0, "TABLE"), (2, "DIMSTYLE"), (5, "A"), (330, "0"), (100, "AcDbSymbolTable"), (70, 1),
            (100, "AcDbDimStyleTable"), (71, 0))
    dimstyles()
    w.pairs((0, "ENDTAB"))

    def block_records():
        for handle, name in ((MODEL_SPACE, "*Model_Space"), (PAPER_SPACE, "*Paper_Space"),
                             (TERMINAL_RECORD, BLOCK_NAME)):
            w.pairs((0, "BLOCK_RECORD"), (5, handle), (330, "1"), (100, "AcDbSymbolTableRecord"),
                    (100, "AcDbBlockTableRecord"), (2, name))
    table(w, "BLOCK_RECORD", "1", 3, block_records)
    w.pairs((0, "ENDSEC"))


TERMINAL_RECORD = "30"


def entity(w, kind, owner, layer, subclass, *items, colour=None):
    w.pairs((0, kind), (5, w.handle()), (330, owner), (100, "AcDbEntity"), (8, layer))
    if colour is not None:
        w.pair(62, colour)
    w.pair(100, subclass)
    w.pairs(*items)


def blocks(w):
    w.pairs((0, "SECTION"), (2, "BLOCKS"))
    for record, name in ((MODEL_SPACE, "*Model_Space"), (PAPER_SPACE, "*Paper_Space")):
        w.pairs((0, "BLOCK"), (5, w.handle()), (330, record), (100, "AcDbEntity"), (8, "0"),
                (100, "AcDbBlockBegin"), (2, name), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0), (3, name),
                (1, ""))
        w.pairs((0, "ENDBLK"), (5, w.handle()), (330, record), (100, "AcDbEntity"), (8, "0"),
                (100, "AcDbBlockEnd"))
    # The terminal: a circle with a cross and a numbered attribute above it.
    w.pairs((0, "BLOCK"), (5, w.handle()), (330, TERMINAL_RECORD), (100, "AcDbEntity"), (8, "0"),
            (100, "AcDbBlockBegin"), (2, BLOCK_NAME), (70, 2), (10, 0.0), (20, 0.0), (30, 0.0),
            (3, BLOCK_NAME), (1, ""))
    entity(w, "CIRCLE", TERMINAL_RECORD, "0", "AcDbCircle", (10, 0.0), (20, 0.0), (30, 0.0), (40, 3.0))
    entity(w, "LINE", TERMINAL_RECORD, "0", "AcDbLine", (10, -2.0), (20, -2.0), (30, 0.0), (11, 2.0),
           (21, 2.0), (31, 0.0))
    entity(w, "LINE", TERMINAL_RECORD, "0", "AcDbLine", (10, -2.0), (20, 2.0), (30, 0.0), (11, 2.0),
           (21, -2.0), (31, 0.0))
    w.pairs((0, "ATTDEF"), (5, w.handle()), (330, TERMINAL_RECORD), (100, "AcDbEntity"), (8, "0"),
            (100, "AcDbText"), (10, -2.0), (20, 5.0), (30, 0.0), (40, 3.0), (1, "X"),
            (100, "AcDbAttributeDefinition"), (3, "\u7aef\u5b50\u53f7"), (2, "NO"), (70, 0))
    w.pairs((0, "ENDBLK"), (5, w.handle()), (330, TERMINAL_RECORD), (100, "AcDbEntity"), (8, "0"),
            (100, "AcDbBlockEnd"))
    w.pairs((0, "ENDSEC"))


def text(w, layer, x, y, height, value, rotation=0.0, style="Standard"):
    items = [(10, float(x)), (20, float(y)), (30, 0.0), (40, float(height)), (1, value)]
    if rotation:
        items.append((50, float(rotation)))
    items.append((7, style))
    entity(w, "TEXT", MODEL_SPACE, layer, "AcDbText", *items)
    w.pair(100, "AcDbText")


def line(w, layer, x1, y1, x2, y2):
    entity(w, "LINE", MODEL_SPACE, layer, "AcDbLine", (10, float(x1)), (20, float(y1)), (30, 0.0),
           (11, float(x2)), (21, float(y2)), (31, 0.0))


def terminal(w, x, y, number):
    entity(w, "INSERT", MODEL_SPACE, "\u7aef\u5b50", "AcDbBlockReference", (66, 1), (2, BLOCK_NAME),
           (10, float(x)), (20, float(y)), (30, 0.0))
    owner = "%X" % (w.next_handle - 1)
    w.pairs((0, "ATTRIB"), (5, w.handle()), (330, owner), (100, "AcDbEntity"), (8, "\u7ebf\u53f7"),
            (100, "AcDbText"), (10, float(x) - 2.0), (20, float(y) + 5.0), (30, 0.0), (40, 3.0),
            (1, number), (100, "AcDbAttribute"), (2, "NO"), (70, 0))
    w.pairs((0, "SEQEND"), (5, w.handle()), (330, owner), (100, "AcDbEntity"), (8, "\u7aef\u5b50"))


def entities(w):
    w.pairs((0, "SECTION"), (2, "ENTITIES"))
    # The sheet frame and title block.
    entity(w, "LWPOLYLINE", MODEL_SPACE, "FRAME", "AcDbPolyline", (90, 4), (70, 1), (43, 0.0),
           (10, 0.0), (20, 0.0), (10, 420.0), (20, 0.0), (10, 420.0), (20, 297.0), (10, 0.0), (20, 297.0))
    entity(w, "LWPOLYLINE", MODEL_SPACE, "FRAME", "AcDbPolyline", (90, 4), (70, 1), (43, 0.0),
           (10, 300.0), (20, 0.0), (10, 420.0), (20, 0.0), (10, 420.0), (20, 40.0), (10, 300.0),
           (20, 40.0))
    entity(w, "MTEXT", MODEL_SPACE, "\u6807\u6ce8", "AcDbMText", (10, 305.0), (20, 34.0), (30, 0.0),
           (40, 6.0), (41, 110.0), (71, 1), (1, "\u914d\u7535\u67dc\u63a5\u7ebf\u56fe\\P"
                                                         "Brenlow demo panel"), (7, "Standard"))
    text(w, "\u6807\u6ce8", 305, 8, 4, "\u56fe\u53f7 DP-01  \u6bd4\u4f8b 1:1", style="\u5b8b\u4f53")

    # Power feed: three phases from the top, drawn red.
    for i, phase in enumerate(("L1", "L2", "L3")):
        x = 40 + 20 * i
        line(w, "\u7535\u6e90", x, 280, x, 200)
        text(w, "\u7ebf\u53f7", x + 2, 262, 3.5, phase)
    entity(w, "LWPOLYLINE", MODEL_SPACE, "\u7535\u6e90", "AcDbPolyline", (90, 4), (70, 1), (43, 0.0),
           (10, 30.0), (20, 170.0), (10, 110.0), (20, 170.0), (10, 110.0), (20, 200.0), (10, 30.0),
           (20, 200.0))
    text(w, "\u7535\u6e90", 40, 182, 6, "QF1 \u65ad\u8def\u5668")

    # Control circuit: a contactor coil (circle), contacts (arcs) and the wires between terminals.
    entity(w, "CIRCLE", MODEL_SPACE, "\u63a7\u5236", "AcDbCircle", (10, 200.0), (20, 150.0), (30, 0.0),
           (40, 12.0))
    text(w, "\u63a7\u5236", 192, 146, 6, "KM1")
    entity(w, "ARC", MODEL_SPACE, "\u63a7\u5236", "AcDbCircle", (10, 150.0), (20, 150.0), (30, 0.0),
           (40, 10.0), (100, "AcDbArc"), (50, 0.0), (51, 180.0))
    entity(w, "ARC", MODEL_SPACE, "\u63a7\u5236", "AcDbCircle", (10, 250.0), (20, 150.0), (30, 0.0),
           (40, 10.0), (100, "AcDbArc"), (50, 180.0), (51, 360.0))
    line(w, "\u63a7\u5236", 140, 150, 60, 150)
    line(w, "\u63a7\u5236", 160, 150, 188, 150)
    line(w, "\u63a7\u5236", 212, 150, 240, 150)
    line(w, "\u63a7\u5236", 260, 150, 340, 150)
    line(w, "\u63a7\u5236", 60, 150, 60, 90)
    line(w, "\u63a7\u5236", 340, 150, 340, 90)
    for x, number in ((100, "101"), (170, "102"), (226, "103"), (300, "104")):
        text(w, "\u7ebf\u53f7", x, 153, 3.5, number)
    text(w, "\u7ebf\u53f7", 63, 120, 3.5, "1-3", rotation=90.0)

    # The terminal strip with numbered terminals and a label.
    line(w, "\u7aef\u5b50", 40, 80, 360, 80)
    for i in range(8):
        x = 60 + 40 * i
        terminal(w, x, 90, "X1:%d" % (i + 1))
        line(w, "\u7aef\u5b50", x, 87, x, 80)
    text(w, "\u7aef\u5b50", 40, 60, 8, "\u7aef\u5b50\u6392 X1")
    text(w, "\u6807\u6ce8", 40, 45, 5, "\u7ebf\u53f7\u6309\u56de\u8def\u7f16\u53f7 / wire numbers by circuit")
    w.pairs((0, "ENDSEC"))


def objects(w):
    w.pairs((0, "SECTION"), (2, "OBJECTS"))
    w.pairs((0, "DICTIONARY"), (5, "C"), (330, "0"), (100, "AcDbDictionary"), (281, 1))
    w.pairs((0, "ENDSEC"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "samples", "demo_panel.dxf")
    w = Writer()
    header(w)
    tables(w)
    blocks(w)
    entities(w)
    objects(w)
    w.pairs((0, "EOF"))
    with open(out, "w", encoding="gbk", newline="") as f:
        f.write(w.text())


if __name__ == "__main__":
    main()
