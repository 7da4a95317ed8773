#!/usr/bin/env python3
"""Checks of the project search window over the driver's lines (check_project_search.sh)."""
import json
import sys

from report_checks import check, exit_code


def lines(path):
    steps, final = {}, {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith('{"step"'):
            s = json.loads(line)
            steps[s["step"]] = s
        elif line.startswith('{"window"'):
            final = json.loads(line)
    return steps, final


def folder(path):
    steps, final = lines(path)

    def rep(n):
        return steps.get(n, {}).get("report") or {}

    def project(n):
        return rep(n).get("project_search") or {}

    check("242 shows the project search window", project(1).get("visible") is True, project(1))
    done = project(4)
    check("the search ends", done.get("phase") == "done", done.get("phase"))
    check("four drawings searched (notes.txt is no drawing)", (done.get("total"), done.get("done")) == (4, 4),
          (done.get("total"), done.get("done")))
    rows = done.get("rows") or []
    drawings = [r["text"] for r in rows if r["kind"] == "drawing"]
    names = [t.split(" · ")[0] for t in drawings]
    check("a row per drawing with hits or failed, in file order",
          names == ["broken.dxf", "m0_gbk.dxf", "m0_utf8.dxf", "tens.dxf"], drawings)
    check("broken.dxf listed as failed with its reason",
          bool(rows) and rows[0]["text"] == "broken.dxf · 无法打开" and rows[0]["detail"] != "", rows[:1])
    check("one failed drawing", done.get("failed") == 1, done.get("failed"))
    # Each drawing's row counts its hits, and the hit rows under it are that many.
    counted = {}
    current = None
    for r in rows:
        if r["kind"] == "drawing":
            current = r["text"].split(" · ")[0]
            counted[current] = [r["text"], 0]
        elif r["kind"] == "hit":
            counted[current][1] += 1
    for name in ("m0_gbk.dxf", "m0_utf8.dxf", "tens.dxf"):
        text, hits = counted.get(name, ["", 0])
        check(name + ": its count and its hits", hits > 0 and text == "%s · %d 项" % (name, hits), (text, hits))
    check("every hit is 101 and exact", all(r["text"] == "101" and r["detail"].startswith("精确")
                                            for r in rows if r["kind"] == "hit"),
          [r for r in rows if r["kind"] == "hit"][:3])
    check("a layout row before the hits", len(rows) > 3 and rows[2]["kind"] == "layout" and rows[3]["kind"] == "hit",
          rows[:4])
    check("the status says done", done.get("status", "").startswith("完成 · 4 张图纸"), done.get("status"))

    opened = rep(6)
    check("choosing a hit of m0_gbk.dxf opens it", final.get("title") == "m0_gbk.dxf — CAD查看器桌面端",
          final.get("title"))
    check("the hit is found there", (opened.get("project_search") or {}).get("jump") == "found",
          (opened.get("project_search") or {}).get("jump"))
    check("the drawing search ran for 101 and selected it",
          opened.get("search_total", 0) > 0 and opened.get("selected_result", -1) >= 0,
          (opened.get("search_total"), opened.get("selected_result")))
    check("its route is highlighted", opened.get("route_segment_count", 0) > 0, opened.get("route_segment_count"))
    check("the list stays with the project search", (opened.get("project_search") or {}).get("hits") ==
          done.get("hits"))
    check("Esc with no search running hides the window", project(7).get("visible") is False, project(7))


if __name__ == "__main__":
    globals()[sys.argv[1]](*sys.argv[2:])
    sys.exit(exit_code())
