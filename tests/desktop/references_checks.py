#!/usr/bin/env python3
"""Checks of the references scenario (check_references.sh): references_checks.py DRIVER_OUTPUT."""
import json
import sys

from report_checks import check, exit_code


def steps(path):
    return {x["step"]: x for x in (json.loads(l) for l in open(path, encoding="utf-8") if l.startswith('{"step"'))}


by_step = steps(sys.argv[1])


def report(n):
    return by_step.get(n, {}).get("report") or {}


opened = report(1)
check("the references window shows after command 246", opened.get("references_window_visible") is True,
      opened.get("references_window_visible"))
rows = {r["name"]: r for r in opened.get("references", [])}
plan = rows.get("PLAN", {})
check("PLAN is listed as loaded at the file beside the host",
      plan.get("status") == "已载入" and plan.get("path", "").lower().endswith("plan.dxf"), plan)
gone = rows.get("GONE", {})
check("GONE is listed as not found with the path the host gives",
      gone.get("status") == "未找到" and gone.get("path") == "gone.dxf", gone)
check("two references listed", len(rows) == 2, sorted(rows))
window = by_step.get(2, {}).get("result")
check("the window is owned by the main window", window is not None and window.get("owned") is True, window)
# The host's text, the referenced drawing's text and the unresolved reference's name: three texts.
check("the referenced drawing's content is drawn", opened.get("total_texts", 0) >= 3, opened.get("total_texts"))
found = report(6)
check("the referenced text is found by the search", found.get("search_total") == 1, found.get("search_total"))
sys.exit(exit_code())
