#!/usr/bin/env python3
"""Checks of the viewer's "--ui-diagnostics" report as the desktop driver printed it, one scenario at a
time: ui_report_checks.py SCENARIO DRIVER_OUTPUT [ARGS]. Prints "ok ..." / "FAIL ..." lines and exits
non-zero on a failure."""
import json
import sys

KEYS = (
    "drawing_loaded search_total listed_results marker_count visible_marker_count selected_result "
    "visible_layers total_layers light_canvas logical_dpi sidebar_hidden canvas_width canvas_height "
    "route_segment_count search_window_visible search_window_owned search_window_dpi header_logical_height "
    "title_in_status_bar header_brand texts_visible fills_visible route_highlight_count "
    "route_highlight_style_halvet route_core_width route_core_color_rgb marker_glow_enabled status_filename "
    "marker_placement marker_unresolved_count marker_anchor_matches_target marker_anchor_max_error_px "
    "marker_target_measurements marker_placement_upper_right marker_center_aligned marker_center_max_delta_px "
    "marker_opacity marker_alpha marker_effective_opacity marker_label_overlap_count marker_min_gap_px "
    "marker_fully_visible_count pan_mode loading load_progress_visible loading_progress_visible load_phase "
    "load_stage load_progress_per_mille load_progress_value load_progress_event_count load_progress_max_seen "
    "load_progress_determinate loading_card_screen_bounds load_progress_bar_screen_bounds marker_samples "
    "embedded_image_count embedded_image_errors drawn_images "
    "search_category query_category query_mode executed_query_mode fuzzy search_match_mode "
    "search_fuzzy_available search_fuzzy_button_visible exact_count active_result_count "
    "active_selection_reason active_result_sample_truncated active_result_indices matched_result_indices "
    "matched_result_sample_truncated route_segment_samples route_segment_sample_truncated "
    "route_geometry_sha256 route_geometry_hash_format "
    "route_line_width_logical route_render_core_width route_render_core_width_px route_source_core_width "
    "marker_size_percent marker_scale settings_persist_succeeded persisted_route_line_width_logical "
    "persisted_marker_size_percent settings_window_visible settings_window_owned settings_window_dpi "
    "context_menu_visible context_menu_owner_drawn context_menu_native_class context_menu_last_command "
    "context_menu_items "
    "viewport_index_ready index_build_ms index_query_count frame_count draw_ms frame_paint_ms "
    "buffer_reallocations scene_buffer_allocations frame_buffer_allocations scene_buffer_reuses scene_dirty "
    "frame_dirty camera_center camera_scale visible_segments visible_fills visible_texts drawn_segments "
    "drawn_fills drawn_texts total_segments total_fills total_texts segment_spatial_tested fill_spatial_tested "
    "text_spatial_tested segment_full_view header_opacity header_background_transparency drawing_under_header "
    "wholewindow_layered header_samples_current camera_world_bounds header_tint_rgb header_blend_samples "
    "marker_alpha_samples_current marker_alpha_samples "
    "layout_tabs layout_tabs_visible layout_shown layout_building project_search references_window_visible "
    "references"
).split()
EMPTY_SHA = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"

from report_checks import check, exit_code


def steps(path):
    out = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith('{"step"'):
            out.append(json.loads(line))
    return out


def driver_ending(path):
    """The driver's closing line (the main window and the exit code), which says why a report is missing."""
    lines = [l.strip() for l in open(path, encoding="utf-8") if l.strip() and not l.startswith('{"step"')]
    return lines[-1] if lines else "no output from the driver"


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def format_checks(raw_line, report):
    check("keys in the report's order", list(report.keys()) == KEYS,
          [k for k in KEYS if k not in report] + [k for k in report if k not in KEYS])
    for key, pattern in (("marker_anchor_max_error_px", 9), ("marker_effective_opacity", 9),
                         ("index_build_ms", 3), ("marker_scale", 3), ("route_core_width", 2)):
        text = raw_line.split('"%s":' % key, 1)[1].split(",", 1)[0]
        check("%s has %d decimals" % (key, pattern), len(text.split(".")[-1]) == pattern, text)
    check("arrays without spaces", ", " not in raw_line.split('"context_menu_items"')[0].split('"marker_samples"')[0])


def no_drawing(path):
    s = steps(path)
    check("a report after the start", s and s[0]["report"] is not None, driver_ending(path))
    if not s or s[0]["report"] is None:
        return
    r = s[0]["report"]
    for key, value in (("drawing_loaded", False), ("marker_count", 0), ("header_logical_height", 0),
                       ("status_filename", ""), ("route_geometry_sha256", ""), ("route_core_color_rgb", [0, 0, 0])):
        check("no drawing: %s" % key, r[key] == value, r[key])
    if len(s) > 2:
        layers = s[2].get("result")
        check("210 shows the layers window", layers is not None)
        if layers:
            state = {c["id"]: c["enabled"] for c in layers["children"]}
            check("210 and 220-224 disabled, 225 enabled",
                  all(state.get(i) is False for i in (210, 220, 221, 222, 223, 224)) and state.get(225) is True, state)
    if len(s) > 4:
        menu = s[3]["report"] or {}
        check("an open context menu", menu.get("context_menu_visible") is True, menu.get("context_menu_visible"))
        check("its items 100 and 218, enabled",
              menu.get("context_menu_items") == [{"id": 100, "enabled": True}, {"id": 218, "enabled": True}],
              menu.get("context_menu_items"))
        after = s[4]["report"] or {}
        check("Esc closes it without a command",
              (after.get("context_menu_visible"), after.get("context_menu_last_command")) == (False, 0),
              (after.get("context_menu_visible"), after.get("context_menu_last_command")))


def drawing(path):
    s = steps(path)
    r = s[0]["report"] if s else None
    check("a report for the drawing", r is not None, driver_ending(path))
    if r is None:
        return
    check("status_filename", r["status_filename"] == "v.dxf", r["status_filename"])
    check("5 of 5 layers", (r["visible_layers"], r["total_layers"]) == (5, 5), (r["visible_layers"], r["total_layers"]))
    check("canvas 1280 x 828", (r["canvas_width"], r["canvas_height"]) == (1280, 828), (r["canvas_width"], r["canvas_height"]))
    check("16 segments, 1 text", (r["total_segments"], r["total_texts"]) == (16, 1), (r["total_segments"], r["total_texts"]))
    check("complete at 1000", (r["load_stage"], r["load_progress_per_mille"]) == ("complete", 1000),
          (r["load_stage"], r["load_progress_per_mille"]))
    check("digest of no segments", r["route_geometry_sha256"] == EMPTY_SHA, r["route_geometry_sha256"])
    cx, cy = r["camera_center"]
    sc = r["camera_scale"]
    w, h = r["canvas_width"], r["canvas_height"]
    expected = [cx - w / (2 * sc), cy - h / (2 * sc), cx + w / (2 * sc), cy + h / (2 * sc)]
    check("camera_world_bounds", near(r["camera_world_bounds"], expected, 1e-9 * max(1, *map(abs, expected))),
          (r["camera_world_bounds"], expected))
    samples = r["header_blend_samples"]
    check("four fixed header samples", [x["screen"] for x in samples] == [[160, 4], [180, 4], [200, 4], [220, 4]],
          samples)
    check("header samples over the empty canvas",
          all(near(x["scene_rgb"], [9, 19, 33], 2) and near(x["header_rgb"], [11, 23, 39], 2) for x in samples), samples)
    by_step = {x["step"]: x for x in s}

    def rep(n):
        return by_step.get(n, {}).get("report") or {}

    win = by_step.get(2, {}).get("result")
    check("layers window at (1922, 860), 610 x 570",
          win is not None and win["window"] == {"x": 1922, "y": 860, "width": 610, "height": 570},
          win and win["window"])
    check("filter lists the one row", by_step.get(4, {}).get("result") == 1, by_step.get(4, {}).get("result"))
    r5 = rep(5)
    check("a click at x 20 hides R-DOOR-OTLN",
          (r5.get("visible_layers"), r5.get("visible_segments"), r5.get("drawn_segments")) == (4, 16, 0),
          (r5.get("visible_layers"), r5.get("visible_segments"), r5.get("drawn_segments")))
    check("isolating R-DOOR-ANNO", rep(8).get("visible_layers") == 1, rep(8).get("visible_layers"))
    check("hide all", (rep(9).get("visible_layers"), rep(9).get("drawn_texts")) == (0, 0),
          (rep(9).get("visible_layers"), rep(9).get("drawn_texts")))
    check("show all", rep(10).get("visible_layers") == 5, rep(10).get("visible_layers"))
    check("restore", rep(12).get("visible_layers") == 5, rep(12).get("visible_layers"))
    check("filter L lists 2", by_step.get(14, {}).get("result") == 2, by_step.get(14, {}).get("result"))
    check("filtering leaves the bits", rep(14).get("visible_layers") == 5, rep(14).get("visible_layers"))


def settings_start(path, light, width, percent, persisted_width, persisted_percent, persisted):
    s = steps(path)
    r = s[0]["report"] if s else None
    check("a report", r is not None, driver_ending(path))
    if r is None:
        return
    got = (r["light_canvas"], r["route_line_width_logical"], r["marker_size_percent"],
           r["persisted_route_line_width_logical"], r["persisted_marker_size_percent"], r["settings_persist_succeeded"])
    want = (light == "1", int(width), int(percent), int(persisted_width), int(persisted_percent), persisted == "1")
    check("settings as loaded", got == want, (got, want))


def settings_window(path):
    by_step = {x["step"]: x for x in steps(path)}

    def rep(n):
        return by_step.get(n, {}).get("report") or {}

    win = by_step.get(2, {}).get("result")
    check("240 shows it 420 x 726 at (1710, 837), owned, dpi 96",
          win is not None and win["window"] == {"x": 1710, "y": 837, "width": 420, "height": 726} and win["owned"]
          and win["dpi"] == 96, win and (win["window"], win["owned"], win["dpi"]))
    r = rep(4)
    check("7 and Enter", (r.get("route_line_width_logical"), r.get("persisted_route_line_width_logical"),
                          r.get("persisted_marker_size_percent"), r.get("settings_persist_succeeded")) == (7, 7, 100, True),
          r and (r.get("route_line_width_logical"), r.get("persisted_route_line_width_logical")))
    check("trackbar 502 to 150", rep(5).get("marker_size_percent") == 150, rep(5).get("marker_size_percent"))
    check("505 restores 10 and 100",
          (rep(6).get("route_line_width_logical"), rep(6).get("marker_size_percent")) == (10, 100))
    check("Esc in 501 hides it", rep(7).get("settings_window_visible") is False, rep(7).get("settings_window_visible"))


def zoomed(path):
    """r13/v.dxf after three keypad-plus zooms: the drawing reaches under the header, and every sample
    there is the header tint blended at 102/255 over the scene."""
    s = steps(path)
    by_step = {x["step"]: x for x in s}
    start = (by_step.get(0, {}).get("report") or {})
    r = (by_step.get(3, {}).get("report") or {})
    check("a report before and after the zooms", bool(start) and bool(r))
    if not start or not r:
        return
    check("three zooms enlarge the view", r["camera_scale"] > start["camera_scale"] * 1.5,
          (start["camera_scale"], r["camera_scale"]))
    samples = r["header_blend_samples"]
    check("1 to 8 header samples", 1 <= len(samples) <= 8, len(samples))
    check("every sample over geometry", all(x["scene_geometry"] is True for x in samples), samples)
    check("none in the title area",
          not any(18 <= x["screen"][0] <= 152 and 8 <= x["screen"][1] <= 48 for x in samples), samples)
    check("all in the header band", all(0 <= x["screen"][1] < 56 for x in samples), samples)
    tint = r["header_tint_rgb"]

    def blend(scene):
        return [round(c + (t - c) * 102 / 255) for c, t in zip(scene, tint)]

    check("each header is the tint at 102/255 over its scene",
          all(near(x["header_rgb"], blend(x["scene_rgb"]), 2) for x in samples),
          [(x["scene_rgb"], x["header_rgb"], blend(x["scene_rgb"])) for x in samples])


def polled_load(path):
    """A drawing polled while it loads: the stage never goes back and ends complete; the progress
    bar lies where the loading card puts it."""
    polls = []
    for line in open(path, encoding="utf-8"):
        if line.startswith('{"poll"'):
            polls.append(json.loads(line))
    reports = [p["report"] for p in polls if p["report"] is not None]
    check("reports while loading", sum(1 for r in reports if r["loading"]) >= 2,
          [(r["loading"], r["load_stage"]) for r in reports])
    phases = [r["load_phase"] for r in reports]
    check("the stage never goes back", all(a <= b for a, b in zip(phases, phases[1:])), phases)
    check("it ends complete", bool(reports) and reports[-1]["load_stage"] == "complete",
          reports and reports[-1]["load_stage"])
    bad = []
    for r in reports:
        left, top, right, _ = r["loading_card_screen_bounds"]
        if r["load_progress_bar_screen_bounds"] != [left + 24, top + 114, right - 24, top + 122]:
            bad.append((r["loading_card_screen_bounds"], r["load_progress_bar_screen_bounds"]))
    check("the bar within the card (left + 24, top + 114, right - 24, top + 122)", not bad, bad[:3])


def layouts(path):
    """layout.dxf: its tabs, Layout1 after the next-layout command (and a wait for its build), no wrap
    past the last tab, model space again after the previous-layout command."""
    s = steps(path)
    check("five reports", len(s) == 5 and all(x["report"] for x in s), driver_ending(path))
    if len(s) != 5 or not all(x["report"] for x in s):
        return
    first = s[0]["report"]
    check("the tabs", first["layout_tabs"] == ["模型", "Layout1"], first["layout_tabs"])
    check("the strip is shown", first["layout_tabs_visible"] is True)
    check("model space first", (first["layout_shown"], first["layout_building"]) == (0, -1),
          (first["layout_shown"], first["layout_building"]))
    canvas = first["canvas_height"]
    for n, shown in ((2, 1), (3, 1), (4, 0)):
        r = s[n]["report"]
        check("step %d shows layout %d" % (n, shown), (r["layout_shown"], r["layout_building"]) == (shown, -1),
              (r["layout_shown"], r["layout_building"]))
        check("step %d keeps the canvas" % n, r["canvas_height"] == canvas, r["canvas_height"])
    check("Layout1 has its own camera", s[2]["report"]["camera_scale"] != first["camera_scale"],
          s[2]["report"]["camera_scale"])
    check("model space keeps its camera", s[4]["report"]["camera_scale"] == first["camera_scale"],
          s[4]["report"]["camera_scale"])


if __name__ == "__main__":
    scenario, path = sys.argv[1], sys.argv[2]
    if scenario == "format":
        line = [l for l in open(path, encoding="utf-8") if l.startswith('{"step"')][0]
        raw = line.split('"report":', 1)[1][:-2]
        format_checks(raw, json.loads(raw))
    else:
        globals()[scenario](path, *sys.argv[3:])
    sys.exit(exit_code())
