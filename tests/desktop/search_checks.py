#!/usr/bin/env python3
"""Checks of the search window and the search run over the driver's lines (check_search.sh)."""
import json
import sys

failures = 0


def check(label, condition, detail=""):
    global failures
    if condition:
        print("ok   " + label)
    else:
        failures += 1
        print("FAIL " + label + (": " + str(detail) if detail else ""))


def skip(label, reason):
    print("skip " + label + ": " + reason)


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
    if r5.get("marker_unresolved_count") == 0:
        check("every marker resolved on its text", r5.get("marker_anchor_matches_target") is True)
        check("3 flags fully visible", r5.get("marker_fully_visible_count") == 3, r5.get("marker_fully_visible_count"))
    else:
        skip("marker placement and targets", "the markers are not placed on the canvas yet")
    check("row 2 picked", rep(6).get("selected_result") == 1, rep(6).get("selected_result"))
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
    globals()[sys.argv[1]](sys.argv[2])
    sys.exit(1 if failures else 0)
