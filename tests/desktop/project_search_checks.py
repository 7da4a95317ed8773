#!/usr/bin/env python3
"""Checks of the project search window over the driver's lines (check_project_search.sh), and the
slow sheets its cancel checks search through."""
import json
import os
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

    # With its subfolders the folder holds the slow sheets: the stop button and Esc end a running
    # search at once, keep what it listed and publish nothing after.
    running = project(10)
    check("with subfolders the search runs through the slow sheets too",
          running.get("phase") == "running" and running.get("total", 0) > 4,
          (running.get("phase"), running.get("total")))
    stopped = project(11)
    check("停止 ends the running search at once", stopped.get("phase") == "cancelled", stopped.get("phase"))
    check("it ends before the last drawing", stopped.get("done", 0) < stopped.get("total", 0),
          (stopped.get("done"), stopped.get("total")))
    check("the status says stopped", stopped.get("status", "").startswith("已停止"), stopped.get("status"))
    later = project(12)
    check("nothing is published after the stop",
          (later.get("phase"), later.get("done"), later.get("hits"), later.get("rows")) ==
          (stopped.get("phase"), stopped.get("done"), stopped.get("hits"), stopped.get("rows")),
          (later.get("done"), stopped.get("done")))
    check("查找 starts it again", project(13).get("phase") == "running", project(13).get("phase"))
    escaped = project(14)
    check("Esc while a search runs stops it", escaped.get("phase") == "cancelled", escaped.get("phase"))
    check("and leaves the window shown", escaped.get("visible") is True, escaped.get("visible"))
    check("it ends before the last drawing after Esc", escaped.get("done", 0) < escaped.get("total", 0),
          (escaped.get("done"), escaped.get("total")))
    check("Esc then hides the window", project(15).get("visible") is False, project(15))
    check("the viewer exits cleanly after the stopped searches", final.get("exit_code") == 0,
          final.get("exit_code"))


def sheets(folder, count):
    """Writes `count` names of one large ASCII DXF sheet (hard links of one file) into `folder`: lines
    and texts enough that a search through them runs for many seconds under Wine, none of them a wire
    number of the wiring drawings."""
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "slow0001.dxf")
    handle = 0x100
    with open(first, "w", encoding="ascii", newline="\r\n") as f:
        f.write("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
        for i in range(60000):
            x, y = i % 300, i // 300
            f.write("0\nLINE\n5\n%X\n8\n0\n10\n%d.0\n20\n%d.0\n30\n0.0\n11\n%d.5\n21\n%d.5\n31\n0.0\n"
                    % (handle, x, y, x, y))
            handle += 1
            if i % 20 == 0:
                f.write("0\nTEXT\n5\n%X\n8\n0\n10\n%d.0\n20\n%d.0\n30\n0.0\n40\n0.2\n1\nX-%d\n"
                        % (handle, x, y, i))
                handle += 1
        f.write("0\nENDSEC\n0\nEOF\n")
    for k in range(2, int(count) + 1):
        os.link(first, os.path.join(folder, "slow%04d.dxf" % k))


if __name__ == "__main__":
    globals()[sys.argv[1]](*sys.argv[2:])
    sys.exit(exit_code())
