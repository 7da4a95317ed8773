#!/usr/bin/env python3
"""Checks of the search window and the search run over the driver's lines (check_search.sh)."""
import hashlib
import json
import struct
import sys

from report_checks import check, exit_code


def by_step(path):
    out = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith('{"step"'):
            s = json.loads(line)
            out[s["step"]] = s
    return out


def picker(s):
    def rep(n):
        return s.get(n, {}).get("report") or {}
    return rep


def fields(r, *keys):
    return tuple(r.get(k) for k in keys)


def child(win, cid):
    for c in (win or {}).get("children", []):
        if c["id"] == cid:
            return c
    return None


# World boxes of the texts of markers.dxf (height 5, two glyphs at most three wide).
K1_BOXES = ((0, 0, 12, 5), (100, 0, 112, 5))
K12_BOX = (50, 40, 68, 45)
FLAG_COLOURS = {False: [255, 215, 90], True: [61, 212, 224]}
GLYPH_INK = [9, 19, 33]


def inside(x, y, box):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def alpha_check(r, active_marker):
    """Alpha samples: flag colours by activity (only active_marker is active), glyph ink, and the
    blend (179 source + 76 scene) / 255 within 2 for every part."""
    samples = r.get("marker_alpha_samples", [])
    check("alpha samples present, at most 16", 0 < len(samples) <= 16, len(samples))
    for s in samples:
        label = "alpha sample %d %s" % (s.get("marker_index", -1), s.get("part"))
        active = s.get("marker_index") == active_marker
        check(label + " active" if active else label + " inactive", s.get("active") is active, s.get("active"))
        if s.get("part") in ("face", "pole", "point"):
            check(label + " colour", s.get("source_rgb") == FLAG_COLOURS[active], s.get("source_rgb"))
        elif s.get("part") == "glyph":
            check(label + " colour", s.get("source_rgb") == GLYPH_INK, s.get("source_rgb"))
        want = [(179 * a + 76 * b) / 255 for a, b in zip(s.get("source_rgb", []), s.get("scene_rgb", []))]
        got = s.get("blended_rgb", [])
        check(label + " blend", len(got) == 3 and len(want) == 3 and all(abs(g - w) <= 2 for g, w in zip(got, want)),
              (got, want))


def markers(path):
    s = by_step(path)
    rep = picker(s)
    check("a report for markers.dxf", bool(rep(0)), "no report")
    check("209 shows the search window", rep(1).get("search_window_visible") is True)
    check("owned, at 96 dpi", fields(rep(1), "search_window_owned", "search_window_dpi") == (True, 96),
          fields(rep(1), "search_window_owned", "search_window_dpi"))
    win = s.get(2, {}).get("result")
    check("search window at (1922, 840), 610 x 650",
          win is not None and win["window"] == {"x": 1922, "y": 840, "width": 610, "height": 650},
          win and win["window"])
    check("owned by the main window", win is not None and win.get("owned") is True)
    for cid, rect in ((231, (556, 12, 42, 36)), (203, (544, 147, 42, 40)), (205, (24, 225, 42, 36)),
                      (206, (74, 225, 42, 36)), (207, (124, 225, 42, 36)), (208, (174, 225, 42, 36)),
                      (204, (24, 275, 562, 317)), (202, (38, 155, 423, 25)), (232, (494, 147, 42, 40))):
        c = child(win, cid)
        got = c and (c["x"], c["y"], c["width"], c["height"])
        check("control %d at %s" % (cid, rect), got == rect, got)
    check("232 shown under 线号", child(win, 232) is not None and child(win, 232)["visible"] is True)
    r3 = rep(3)
    check("文字 / 属性 searches at once", fields(r3, "search_category", "query_category", "query_mode") == (1, 1, 0),
          fields(r3, "search_category", "query_category", "query_mode"))
    check("232 hidden under 文字 / 属性", r3.get("search_fuzzy_button_visible") is False)
    r5 = rep(5)
    keys = ("search_total", "listed_results", "exact_count", "marker_count", "active_selection_reason",
            "selected_result")
    check("K1: 3 hits, 3 rows, 2 exact, 3 markers, all highlighted, no row",
          fields(r5, *keys) == (3, 3, 2, 3, "query-all", -1), fields(r5, *keys))
    check("every marker resolved on its text",
          fields(r5, "marker_unresolved_count", "marker_anchor_matches_target") == (0, True),
          fields(r5, "marker_unresolved_count", "marker_anchor_matches_target"))
    check("3 flags fully visible", r5.get("marker_fully_visible_count") == 3, r5.get("marker_fully_visible_count"))
    samples = {m["result_ordinal"]: m for m in r5.get("marker_samples", [])}
    check("one marker sample per row", sorted(samples) == [1, 2, 3], sorted(samples))
    for ordinal, boxes in ((1, K1_BOXES), (2, K1_BOXES), (3, (K12_BOX,))):
        m = samples.get(ordinal, {})
        x, y = m.get("target_world", [None, None])
        check("row %d marks its text by ink" % ordinal,
              fields(m, "anchor_source", "target_bounds_mode", "text_reference_count") ==
              ("rendered-text-center", "glyph-ink", 1) and len(m.get("actual_rendered_text_indices", [])) == 1,
              fields(m, "anchor_source", "target_bounds_mode", "text_reference_count"))
        check("row %d target inside its text" % ordinal,
              x is not None and any(inside(x, y, b) for b in boxes), (x, y))
        ax, ay = m.get("anchor_screen", [0, 0])
        want = [ax - 10, ay - 44, ax + 57, ay + 10]
        got = m.get("flag_bounds_screen", [])
        check("row %d flag box = anchor + (-10, -44, +57, +10)" % ordinal,
              len(got) == 4 and all(abs(g - w) < 0.01 for g, w in zip(got, want)), (got, want))
        check("row %d flag left of the search window" % ordinal, len(got) == 4 and got[2] < 642, got)
    k1 = [samples.get(o, {}).get("target_world") for o in (1, 2)]
    check("rows 1 and 2 on different K1 texts", k1[0] is not None and k1[0] != k1[1], k1)
    alpha_check(r5, None)
    r6 = rep(6)
    check("row 2 picked", r6.get("selected_result") == 1, r6.get("selected_result"))
    row2 = {m["result_ordinal"]: m["marker_index"] for m in r6.get("marker_samples", [])}.get(2)
    alpha_check(r6, row2)
    check("207 on the last row wraps to 0", rep(8).get("selected_result") == 0, rep(8).get("selected_result"))
    check("206 on row 0 wraps to the last", rep(9).get("selected_result") == 2, rep(9).get("selected_result"))
    r10 = rep(10)
    check("208: no marker, reason none, 3 rows kept",
          fields(r10, "marker_count", "active_selection_reason", "listed_results") == (0, "none", 3),
          fields(r10, "marker_count", "active_selection_reason", "listed_results"))
    r11 = rep(11)
    check("205: all results", fields(r11, "active_selection_reason", "marker_count") == ("all-results", 3),
          fields(r11, "active_selection_reason", "marker_count"))
    check("231 hides the window", rep(12).get("search_window_visible") is False)


def flag_centre(path, step, ordinal):
    """Prints "x:y", the centre of the flag of a row as placed at a step, for a click; nothing without."""
    r = picker(by_step(path))(int(step))
    for m in r.get("marker_samples", []):
        if m.get("result_ordinal") == int(ordinal) and len(m.get("flag_bounds_screen", [])) == 4:
            b = m["flag_bounds_screen"]
            print("%d:%d" % ((b[0] + b[2]) / 2, (b[1] + b[3]) / 2))
            return


def markers_click(path):
    rep = picker(by_step(path))
    check("a click in the flag of row 2 selects it", rep(5).get("selected_result") == 1,
          rep(5).get("selected_result"))
    r9 = rep(9)
    check("layer B hidden", (r9.get("visible_layers"), r9.get("total_layers")) == (2, 3),
          (r9.get("visible_layers"), r9.get("total_layers")))
    k12 = [m for m in r9.get("marker_samples", []) if m.get("result_ordinal") == 3]
    check("K12 on a hidden layer: resolved on its layout box",
          r9.get("marker_unresolved_count") == 0 and len(k12) == 1 and
          fields(k12[0], "actual_text_rendered", "target_bounds_mode") == (False, "layout-only"),
          (r9.get("marker_unresolved_count"), k12 and fields(k12[0], "actual_text_rendered", "target_bounds_mode")))


def route_digest(segments):
    """The digest of route segments as the report computes it: each segment from its lesser end, sorted,
    four little-endian doubles each."""
    ordered = []
    for x1, y1, x2, y2 in segments:
        if x1 > x2 or (x1 == x2 and y1 > y2):
            x1, y1, x2, y2 = x2, y2, x1, y1
        ordered.append((x1, y1, x2, y2))
    return hashlib.sha256(b"".join(struct.pack("<4d", *s) for s in sorted(ordered))).hexdigest()


def m0(path):
    rep = picker(by_step(path))
    r4 = rep(4)
    keys = ("search_total", "marker_count", "route_segment_count", "route_highlight_count", "route_core_color_rgb")
    check("101: 2 markers, 2 route segments drawn as 8 highlights in green",
          fields(r4, *keys) == (1, 2, 2, 8, [0, 255, 0]), fields(r4, *keys))
    check("101: core 10 px wide", r4.get("route_render_core_width_px") == 10.0, r4.get("route_render_core_width_px"))
    samples = r4.get("route_segment_samples", [])
    check("101: the digest of the segments",
          r4.get("route_segment_sample_truncated") is False and bool(samples) and
          route_digest(samples) == r4.get("route_geometry_sha256"),
          (r4.get("route_geometry_sha256"), samples))
    check("232 switches to contains", rep(5).get("query_mode") == 2, rep(5).get("query_mode"))
    check("232 switches back", rep(6).get("query_mode") == 1, rep(6).get("query_mode"))
    for step, what, handle in ((9, "sheath S1", 0x200), (12, "clip K1", 0x210)):
        r = rep(step)
        m = r.get("marker_samples", [])
        check(what + ": one marker", (r.get("search_total"), r.get("marker_count"), len(m)) == (1, 1, 1),
              (r.get("search_total"), r.get("marker_count"), len(m)))
        if m:
            check(what + " at the insertion point",
                  fields(m[0], "anchor_source", "target_bounds_mode", "object_handle") ==
                  ("insert-insertion", "insertion-point", handle),
                  fields(m[0], "anchor_source", "target_bounds_mode", "object_handle"))
            check(what + ": insertion_world is the reference's point", m[0].get("insertion_world") ==
                  {0x200: [300, 0], 0x210: [100.3, 100.2]}[handle], m[0].get("insertion_world"))
    r15 = rep(15)
    m = r15.get("marker_samples", [])
    check("base wire 10: 4 markers", (r15.get("marker_count"), len(m)) == (4, 4), (r15.get("marker_count"), len(m)))
    check("base wire 10: wire terminals resolved on their texts",
          r15.get("marker_unresolved_count") == 0 and
          all(fields(x, "object_kind", "anchor_source") == (4, "rendered-text-center") for x in m),
          [fields(x, "object_kind", "anchor_source", "target_bounds_mode") for x in m])


def tens(path):
    r = picker(by_step(path))(5)
    keys = ("query_mode", "search_total", "listed_results", "exact_count", "active_result_count",
            "active_selection_reason", "selected_result")
    check("fuzzy 10: 3 rows, the 2 exact highlighted, row 0 selected",
          fields(r, *keys) == (2, 3, 3, 2, 2, "query-exact", 0), fields(r, *keys))


def small_screen(path):
    s = by_step(path)
    win = s.get(2, {}).get("result")
    w = win and win["window"]
    check("search window 610 x 576 inside an 800 x 600 screen",
          w is not None and (w["width"], w["height"]) == (610, 576) and w["x"] >= 0 and w["y"] >= 0 and
          w["x"] + w["width"] <= 800 and w["y"] + w["height"] <= 600, w)


def fuzzy(path):
    rep = picker(by_step(path))
    check("线号: exact", fields(rep(2), "query_mode", "search_fuzzy_button_visible") == (1, True),
          fields(rep(2), "query_mode", "search_fuzzy_button_visible"))
    check("232 switches to contains", rep(3).get("query_mode") == 2, rep(3).get("query_mode"))
    check("232 switches back", rep(4).get("query_mode") == 1, rep(4).get("query_mode"))
    check("基线号 keeps the button", fields(rep(5), "query_mode", "search_fuzzy_button_visible") == (1, True),
          fields(rep(5), "query_mode", "search_fuzzy_button_visible"))


def many(path):
    r = picker(by_step(path))(4)
    check("W: 12000 hits, 10000 rows", fields(r, "search_total", "listed_results") == (12000, 10000),
          fields(r, "search_total", "listed_results"))


if __name__ == "__main__":
    globals()[sys.argv[1]](*sys.argv[2:])
    sys.exit(exit_code())
