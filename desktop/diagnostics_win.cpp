/*
 * Gathers the viewer's state into one line of JSON and writes it to the report file.
 * write_ui_diagnostics is the entry point: it refreshes the progress copy during a load, has
 * build_ui_diagnostics_report assemble the full text in memory, and only then opens the file. The
 * builder first places and resolves the selection's markers into parallel arrays, then appends
 * keys in a fixed order through one ReportText. Its input is mostly shared globals such as app,
 * search_run and frame_stats, plus the list and combo boxes, which it asks by window message. The
 * route digest is formed separately, from the snapshot's segments through canonical_route_bytes
 * and sha256_hex.
 */
#include "desktop/diagnostics.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/app_state.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/markers.h"
#include "desktop/canvas/renderer.h"
#include "desktop/display_ini.h"
#include "desktop/layers_window.h"
#include "desktop/layout_tabs.h"
#include "desktop/load_progress.h"
#include "desktop/project_search_window.h"
#include "desktop/references_window.h"
#include "desktop/settings_window.h"

namespace cad::desktop {

namespace {

// Lets the snapshot's counting functions be named as arguments while the test for a drawing stays
// in one place; without a drawing the function is not called.
std::uint32_t count_or_zero(std::uint32_t (*count)(const PreviewSnapshot*)) {
    return app.current_snapshot != nullptr ? count(app.current_snapshot) : 0;
}

std::int32_t listed_result_count() {
    if (app.search_results == nullptr) return 0;
    const LRESULT n = SendMessageW(app.search_results, LB_GETCOUNT, 0, 0);
    // LB_ERR is −1 and would otherwise be reported as a negative count.
    return n == LB_ERR ? 0 : static_cast<std::int32_t>(n);
}

std::int32_t selected_result_row() {
    if (app.search_results == nullptr) return -1;
    const LRESULT n = SendMessageW(app.search_results, LB_GETCURSEL, 0, 0);
    // Here −1 is kept as the value for no selection, because 0 is a valid row.
    return n == LB_ERR ? -1 : static_cast<std::int32_t>(n);
}

std::uint32_t selected_category() {
    if (app.search_category == nullptr) return 0;
    const LRESULT n = SendMessageW(app.search_category, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns −1 when nothing is chosen. That and indexes above 6 are reported as
    // category 0, so 0 can also mean no choice.
    return n < 0 || n > 6 ? 0u : static_cast<std::uint32_t>(n);
}

bool window_visible(HWND window) {
    // IsWindowVisible also looks at the parents, so a control inside a hidden window counts as
    // hidden.
    return window != nullptr && IsWindowVisible(window) != FALSE;
}

bool owned_by_main(HWND window) {
    // GetWindow returns null for a window without an owner, so without the test of main_window
    // such a window would appear owned while the main window does not exist.
    return window != nullptr && app.main_window != nullptr && GetWindow(window, GW_OWNER) == app.main_window;
}

int clamp_unit_255(float v) {
    // NaN has to be replaced before the clamp, which would pass it on to lround. Infinities also
    // become 0, not 1.
    const double c = std::clamp(static_cast<double>(std::isfinite(v) ? v : 0.0f), 0.0, 1.0);
    // Rounds to the nearest step: 0.5 gives 127.5 and so 128.
    return static_cast<int>(std::lround(c * 255.0));
}

// Takes 0x00RRGGBB: 0x091321 is written as [9,19,33].
void rgb_array(ReportText& r, std::uint32_t rgb) {
    r.raw("[");
    r.u32((rgb >> 16) & 0xff);
    r.raw(",");
    r.u32((rgb >> 8) & 0xff);
    r.raw(",");
    r.u32(rgb & 0xff);
    r.raw("]");
}

void colorref_array(ReportText& r, std::uint32_t colour) {
    // A COLORREF has red in its lowest byte, so red and blue trade places first: 0x211309 becomes
    // 0x091321.
    rgb_array(r, ((colour & 0xff) << 16) | (colour & 0xff00) | ((colour >> 16) & 0xff));
}

// Writes one element of marker_samples. The marker, item, placement and target must all belong to
// the same index; a null item is tolerated and gives zeros for the values read from it.
void marker_sample(ReportText& r, std::uint32_t index, const SearchMarker& marker, const SearchItem* item,
                   const MarkerPlacement& p, const MarkerTarget& t) {
    r.open();
    r.key("marker_index");
    r.u32(index);
    r.key("result_index");
    r.u32(marker.first_result);
    r.key("result_ordinal");
    const auto row = search_run.row_of_result.find(marker.first_result);
    // The map stores row + 1, which leaves 0 free to say that the result is not among the listed
    // rows.
    r.u32(row == search_run.row_of_result.end() ? 0 : row->second);
    r.key("endpoint_index");
    r.u32(marker.item);
    r.key("object_kind");
    r.u32(marker.kind_code);
    r.key("object_handle");
    r.u64(item != nullptr ? item->handle : 0);
    r.key("target_handle");
    r.u64(t.target_handle);
    r.key("anchor_source");
    r.string(t.insertion_anchor ? "insert-insertion" : "rendered-text-center");
    r.key("target_bounds_mode");
    // The order of the tests decides: an insertion anchor wins over the other flags, and glyph_ink
    // matters only for text that was rendered.
    r.string(t.insertion_anchor ? "insertion-point"
             : !t.rendered      ? "layout-only"
             : t.glyph_ink      ? "glyph-ink"
                                : "layout-fallback");
    r.key("actual_text_rendered");
    r.boolean(t.rendered);
    r.key("target_world");
    // Seventeen significant digits let a reader recover the exact double, which world coordinates
    // may need.
    r.doubles("%.17g", {t.world_x, t.world_y});
    r.key("target_screen");
    r.doubles("%.9f", {t.screen_x, t.screen_y});
    r.key("anchor_screen");
    r.doubles("%.3f", {p.anchor_x, p.anchor_y});
    r.key("focus_bounds_screen");
    r.doubles("%.3f", {p.focus_min_x, p.focus_min_y, p.focus_max_x, p.focus_max_y});
    r.key("flag_bounds_screen");
    r.doubles("%.3f", {p.flag_min_x, p.flag_min_y, p.flag_max_x, p.flag_max_y});
    r.key("text_reference_count");
    r.u64(t.text_indices.size());
    r.key("text_reference_sample_truncated");
    // The three lists below are cut at 32 entries, but this flag looks at the index list alone.
    r.boolean(t.text_indices.size() > 32);
    r.key("actual_rendered_text_indices");
    r.u32_array(t.text_indices, 32);
    r.key("text_source_handles");
    r.u64_array(t.text_handles, 32);
    r.key("text_root_handles");
    r.u64_array(t.text_root_handles, 32);
    r.key("actual_rendered_text_bounds_screen");
    // Both keys are written in either case and exactly one is null, so a reader can rely on their
    // presence.
    if (t.insertion_anchor) {
        r.raw("null");
        r.key("insertion_world");
        r.doubles("%.17g", {item != nullptr ? item->anchor_x : 0.0, item != nullptr ? item->anchor_y : 0.0});
    } else {
        r.doubles("%.9f", {t.text_min_x, t.text_min_y, t.text_max_x, t.text_max_y});
        r.key("insertion_world");
        r.raw("null");
    }
    r.close();
}

}  // namespace

std::string hash_route_geometry() {
    if (app.current_snapshot == nullptr) return {};
    const std::uint32_t n = preview_count_route_segments(app.current_snapshot);
    const RouteSegment* segments = preview_get_route_segments(app.current_snapshot);
    // A count without an array is treated as a failure. A drawing with no segments goes on and
    // gets the digest of zero bytes, which keeps it distinct from the empty string for no drawing.
    if (n != 0 && segments == nullptr) return {};
    const auto bytes = canonical_route_bytes(std::span<const RouteSegment>(segments, segments ? n : 0));
    if (!bytes) return {};
    return sha256_hex(*bytes);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // Nothing has been acquired at this point, so returning directly leaks nothing.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return {};
    std::uint8_t digest[32];
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no buffer given for the hash object, the provider allocates one, and BCryptDestroyHash
    // releases it. If creation fails, ok skips the loop and the finish below.
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // One call per gigabyte at most: the length is a ULONG.
    for (std::size_t at = 0; ok && at < bytes.size();) {
        // Three gigabytes take three calls. Empty input takes none and still yields a valid
        // digest.
        const std::size_t part = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        ok = BCRYPT_SUCCESS(
            BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), static_cast<ULONG>(part), 0));
        at += part;
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    // Runs on success and failure alike, and the hash goes before the provider it was created
    // from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    // The digest array is uninitialised unless BCryptFinishHash succeeded, so it is read only when
    // ok still holds.
    return ok ? lower_hex(digest) : std::string();
}

std::string build_ui_diagnostics_report() {
    const PreviewSnapshot* snap = app.current_snapshot;
    const bool loaded = snap != nullptr;
    const DisplaySettings& ds = app.display_settings;
    const Camera& cam = app.camera;
    const LoadProgressCopy& progress = load_progress_copy;
    // Signed, because both MulDiv and the i32 writer take signed values.
    const std::int32_t dpi = static_cast<std::int32_t>(app.current_dpi);

    // Marker pass.
    const SelectionSource selection = current_selection();
    const std::uint32_t marker_count = static_cast<std::uint32_t>(selection.markers.size());
    // Points into the selection's markers, which must stay alive and unchanged until
    // marker_samples is written further down.
    const SearchMarker* markers = selection.markers.data();
    // These three vectors receive an entry for every marker, including those without an item, so
    // one index fits them and the marker list alike. The positions in pass.sampled depend on that.
    std::vector<MarkerPassInput> inputs;
    std::vector<MarkerTarget> targets;
    std::vector<const SearchItem*> marker_items;
    inputs.reserve(marker_count);
    targets.reserve(marker_count);
    marker_items.reserve(marker_count);
    for (std::uint32_t i = 0; i < marker_count; ++i) {
        MarkerPassInput in;
        MarkerTarget target;
        const SearchItem* item = marker_item(selection, markers[i]);
        if (item != nullptr) {
            in.placement = place_marker(*item, markers[i]);
            // Targets are resolved only for markers that could be placed. The rest keep default
            // values and end up in the unresolved count.
            if (in.placement.visible) {
                target = resolve_marker_target(*item, markers[i]);
                in.target_x = target.screen_x;
                in.target_y = target.screen_y;
            }
        }
        inputs.push_back(in);
        // The screen point has already been copied into the pass input, so the target can be moved
        // with its lists.
        targets.push_back(std::move(target));
        marker_items.push_back(item);
    }
    const MarkerPassResult pass = run_marker_pass(inputs, cam.width, cam.height, app.current_dpi);
    // Allows half a pixel plus a small margin: 0.5 matches and 0.502 does not. With no placed
    // marker the error stays 0 and this is true.
    const bool anchors_match = pass.max_anchor_error <= 0.501;

    const auto highlight_count = static_cast<std::uint32_t>(selection.highlight_lines.size());
    // The last highlight line alone supplies the reported route colour and width; null stands for
    // no highlight and turns those values into zeros.
    const HighlightLine* last_highlight = highlight_count != 0 ? &selection.highlight_lines.back() : nullptr;
    const std::uint32_t route_count = count_or_zero(preview_count_route_segments);
    const RouteSegment* routes = loaded ? preview_get_route_segments(snap) : nullptr;
    const std::uint32_t visible_layers = count_visible_layers(app.layer_visibility);
    const std::uint32_t category = selected_category();
    // Follows the category chosen now: 0 is regular, 1 exact and 2 fuzzy, the last two only for
    // categories 2 and 3. The executed_query_mode key comes from search_run instead, so the two
    // can differ once the category has been changed.
    const std::uint32_t query_mode =
        category == 2 || category == 3 ? (search_run.fuzzy_enabled ? 2u : 1u) : 0u;

    ReportText r;
    r.open();
    // General state.
    r.key("drawing_loaded");
    r.boolean(loaded);
    r.key("search_total");
    r.u32(search_run.search_total);
    r.key("listed_results");
    r.i32(listed_result_count());
    r.key("marker_count");
    r.u32(marker_count);
    r.key("visible_marker_count");
    r.u32(pass.visible);
    r.key("selected_result");
    r.i32(selected_result_row());
    r.key("visible_layers");
    r.u32(visible_layers);
    r.key("total_layers");
    r.u32(static_cast<std::uint32_t>(app.layer_visibility.size()));
    r.key("light_canvas");
    r.boolean(ds.light_canvas);
    r.key("logical_dpi");
    r.i32(dpi);
    r.key("sidebar_hidden");
    // A constant that follows no state, as are marker_glow_enabled and
    // marker_placement_upper_right below.
    r.boolean(true);
    r.key("canvas_width");
    r.i32(cam.width);
    r.key("canvas_height");
    r.i32(cam.height);
    r.key("route_segment_count");
    r.u32(route_count);
    r.key("search_window_visible");
    r.boolean(window_visible(app.search_window));
    r.key("search_window_owned");
    r.boolean(owned_by_main(app.search_window));
    r.key("search_window_dpi");
    // Without a search window the base value of 96 dpi is reported, not 0.
    r.i32(app.search_window != nullptr ? static_cast<std::int32_t>(GetDpiForWindow(app.search_window)) : 96);
    r.key("header_logical_height");
    // In logical units, and the same 56 that run_marker_pass and header_blend_samples scale by the
    // dpi.
    r.i32(loaded ? 56 : 0);
    r.key("title_in_status_bar");
    r.boolean(loaded);
    r.key("header_brand");
    r.string("Quarnel");
    r.key("texts_visible");
    r.boolean(texts_visible);
    r.key("fills_visible");
    r.boolean(fills_visible);
    r.key("route_highlight_count");
    r.u32(highlight_count);
    r.key("route_highlight_style_halvet");
    r.boolean(highlight_count != 0);
    r.key("route_core_width");
    // The 0.0 makes the whole expression a double, as the format requires, although the setting is
    // a whole number.
    r.number("%.2f", last_highlight != nullptr ? ds.route_line_width : 0.0);
    r.key("route_core_color_rgb");
    r.raw("[");
    r.i32(last_highlight != nullptr ? clamp_unit_255(last_highlight->red) : 0);
    r.raw(",");
    r.i32(last_highlight != nullptr ? clamp_unit_255(last_highlight->green) : 0);
    r.raw(",");
    r.i32(last_highlight != nullptr ? clamp_unit_255(last_highlight->blue) : 0);
    r.raw("]");
    r.key("marker_glow_enabled");
    r.boolean(true);
    r.key("status_filename");
    // Only the file name goes into the report, not its folder. It arrives already escaped, as
    // ReportText::string expects.
    r.string(loaded ? escaped_status_filename(app.current_drawing_path) : std::string());

    // Markers and load progress.
    r.key("marker_placement");
    r.string("semantic-target");
    r.key("marker_unresolved_count");
    r.u32(pass.unresolved);
    r.key("marker_anchor_matches_target");
    r.boolean(anchors_match);
    r.key("marker_anchor_max_error_px");
    r.number("%.9f", pass.max_anchor_error);
    r.key("marker_target_measurements");
    r.u64(marker_target_measurements);
    r.key("marker_placement_upper_right");
    r.boolean(false);
    r.key("marker_center_aligned");
    r.boolean(anchors_match);
    r.key("marker_center_max_delta_px");
    r.number("%.3f", pass.max_anchor_error);
    r.key("marker_opacity");
    r.raw("0.7");
    r.key("marker_alpha");
    // The byte form of the 0.7 above: 0.7 × 255 is 178.5, taken as 179. The effective opacity is
    // therefore 0.701960784, not exactly 0.7.
    r.u32(179);
    r.key("marker_effective_opacity");
    r.number("%.9f", 179.0 / 255.0);
    r.key("marker_label_overlap_count");
    r.u32(pass.overlaps);
    r.key("marker_min_gap_px");
    r.number("%.3f", pass.min_gap);
    r.key("marker_fully_visible_count");
    r.u32(pass.fully_visible);
    r.key("pan_mode");
    r.boolean(app.modes.pan_mode);
    r.key("loading");
    r.boolean(app.loading);
    r.key("load_progress_visible");
    r.boolean(app.loading);
    r.key("loading_progress_visible");
    r.boolean(app.loading);
    r.key("load_phase");
    r.u32(static_cast<std::uint32_t>(progress.shown_stage));
    r.key("load_stage");
    r.string(load_stage_name(progress.shown_stage));
    r.key("load_progress_per_mille");
    r.i32(progress.shown_value);
    r.key("load_progress_value");
    r.i32(progress.shown_value);
    r.key("load_progress_event_count");
    r.u32(progress.shown_events);
    r.key("load_progress_max_seen");
    r.i32(progress.shown_peak);
    r.key("load_progress_determinate");
    // A measurable fraction is claimed only in the two reading stages, 1 and 2, and only while a
    // load runs with a value that is not negative.
    r.boolean(app.loading && progress.shown_value >= 0 &&
              (progress.shown_stage == 1 || progress.shown_stage == 2));
    const RECT card = progress_card_rect();
    // MulDiv rounds to the nearest pixel. At 144 dpi the bar's inset of 24 becomes 36, and its
    // edges at 114 and 122 become 171 and 183 below the card's top.
    const auto s = [dpi](int v) { return MulDiv(v, dpi, 96); };
    r.key("loading_card_screen_bounds");
    r.raw("[");
    r.i32(card.left);
    r.raw(",");
    r.i32(card.top);
    r.raw(",");
    r.i32(card.right);
    r.raw(",");
    r.i32(card.bottom);
    r.raw("]");
    r.key("load_progress_bar_screen_bounds");
    r.raw("[");
    r.i32(card.left + s(24));
    r.raw(",");
    r.i32(card.top + s(114));
    r.raw(",");
    r.i32(card.right - s(24));
    r.raw(",");
    r.i32(card.top + s(122));
    r.raw("]");
    r.key("marker_samples");
    r.raw("[");
    for (std::size_t k = 0; k < pass.sampled.size(); ++k) {
        if (k != 0) r.raw(",");
        // The sample holds marker positions, not consecutive numbers, so i and not k selects from
        // the parallel arrays.
        const std::uint32_t i = pass.sampled[k];
        marker_sample(r, i, markers[i], marker_items[i], inputs[i].placement, targets[i]);
    }
    r.raw("]");
    r.key("embedded_image_count");
    r.u32(count_or_zero(preview_count_image_placements));
    r.key("embedded_image_errors");
    r.u32(count_or_zero(preview_count_image_errors));
    r.key("drawn_images");
    // Zero without a drawing, whatever frame_stats holds at that moment.
    r.u32(loaded ? frame_stats.drawn_images : 0);

    // Search and routes.
    r.key("search_category");
    r.u32(category);
    r.key("query_category");
    r.u32(search_run.query_category);
    r.key("query_mode");
    r.u32(query_mode);
    r.key("executed_query_mode");
    r.u32(search_run.query_mode);
    r.key("fuzzy");
    r.boolean(search_run.fuzzy_enabled && (category == 2 || category == 3));
    r.key("search_match_mode");
    r.string(query_mode == 1 ? "exact" : query_mode == 2 ? "fuzzy" : "regular");
    r.key("search_fuzzy_available");
    r.boolean(category == 2 || category == 3);
    r.key("search_fuzzy_button_visible");
    // 232 is COMMAND_FUZZY, the id of the button inside the search window. A missing button gives
    // a null handle, which window_visible reports as false.
    r.boolean(app.search_window != nullptr && window_visible(GetDlgItem(app.search_window, 232)));
    r.key("exact_count");
    r.u32(search_run.exact_count);
    r.key("active_result_count");
    r.u64(search_run.active_results.size());
    r.key("active_selection_reason");
    r.string(search_run.active_selection_reason);
    r.key("active_result_sample_truncated");
    // The limit of 64 has to match the one passed to u32_array below; the same holds for the
    // matched results.
    r.boolean(search_run.active_results.size() > 64);
    r.key("active_result_indices");
    r.u32_array(search_run.active_results, 64);
    r.key("matched_result_indices");
    r.u32_array(search_run.result_rows, 64);
    r.key("matched_result_sample_truncated");
    r.boolean(search_run.result_rows.size() > 64);
    r.key("route_segment_samples");
    r.raw("[");
    if (routes != nullptr) {
        // The samples keep the snapshot's own order and direction, unlike the digest, which is
        // taken over oriented and sorted segments.
        for (std::uint32_t i = 0; i < route_count && i < 16; ++i) {
            if (i != 0) r.raw(",");
            r.doubles("%.17g", {routes[i].x1, routes[i].y1, routes[i].x2, routes[i].y2});
        }
    }
    r.raw("]");
    r.key("route_segment_sample_truncated");
    r.boolean(route_count > 16);
    r.key("route_geometry_sha256");
    // Computed anew for each report, which copies and sorts all route segments. The value is an
    // empty string when there is no digest.
    r.string(hash_route_geometry());
    r.key("route_geometry_hash_format");
    r.string("canonical-f64le-v1");

    // Settings, windows and the context menu.
    const bool highlighted = last_highlight != nullptr;
    r.key("route_line_width_logical");
    r.i32(ds.route_line_width);
    r.key("route_render_core_width");
    r.number("%.3f", highlighted ? ds.route_line_width : 0.0);
    r.key("route_render_core_width_px");
    // Converts the logical width to device pixels without rounding: 3 at 144 dpi gives 4.5.
    r.number("%.3f", highlighted ? ds.route_line_width * static_cast<double>(dpi) / 96.0 : 0.0);
    r.key("route_source_core_width");
    r.number("%.3f", highlighted ? static_cast<double>(last_highlight->width) : 0.0);
    r.key("marker_size_percent");
    r.i32(ds.marker_size_percent);
    r.key("marker_scale");
    // A percentage turned into a factor: 150 is written as 1.500.
    r.number("%.3f", ds.marker_size_percent / 100.0);
    r.key("settings_persist_succeeded");
    r.boolean(ds.persist_succeeded);
    r.key("persisted_route_line_width_logical");
    r.i32(ds.persisted_route_line_width);
    r.key("persisted_marker_size_percent");
    r.i32(ds.persisted_marker_size_percent);
    r.key("settings_window_visible");
    r.boolean(window_visible(settings_ui.window));
    r.key("settings_window_owned");
    r.boolean(owned_by_main(settings_ui.window));
    r.key("settings_window_dpi");
    r.i32(settings_ui.dpi);
    r.key("context_menu_visible");
    r.boolean(app.menu_open);
    r.key("context_menu_owner_drawn");
    r.boolean(app.menu_built);
    r.key("context_menu_native_class");
    // The window class that Windows itself uses for menus.
    r.string("#32768");
    r.key("context_menu_last_command");
    r.i32(static_cast<std::int32_t>(app.menu_chosen));
    r.key("context_menu_items");
    r.raw("[");
    for (std::size_t i = 0; i < app.menu_ids.size(); ++i) {
        // ReportText places commas between keys only, so array elements are separated by hand here
        // and in the loops below.
        if (i != 0) r.raw(",");
        r.open();
        r.key("id");
        r.i32(app.menu_ids[i]);
        r.key("enabled");
        // The two lists may differ in length; an item without an entry in menu_enabled is reported
        // as disabled.
        r.boolean(i < app.menu_enabled.size() && app.menu_enabled[i]);
        r.close();
    }
    r.raw("]");

    // Frames, indexes and the camera.
    const bool buffers = app.scene_buffer.pixels != nullptr && app.composed_buffer.pixels != nullptr;
    r.key("viewport_index_ready");
    r.boolean(app.indexes_ready);
    r.key("index_build_ms");
    r.number("%.3f", app.index_build_ms);
    r.key("index_query_count");
    r.u64(frame_stats.index_query_count);
    r.key("frame_count");
    r.u64(frame_stats.frame_count);
    r.key("draw_ms");
    r.number("%.3f", frame_stats.draw_ms);
    r.key("frame_paint_ms");
    r.number("%.3f", frame_stats.frame_paint_ms);
    r.key("buffer_reallocations");
    r.u64(frame_stats.buffer_reallocations);
    r.key("scene_buffer_allocations");
    r.u64(app.scene_buffer.allocations);
    r.key("frame_buffer_allocations");
    r.u64(app.composed_buffer.allocations);
    r.key("scene_buffer_reuses");
    r.u64(frame_stats.scene_buffer_reuses);
    r.key("scene_dirty");
    r.boolean(app.scene_dirty);
    r.key("frame_dirty");
    r.boolean(app.frame_dirty);
    r.key("camera_center");
    r.doubles("%.17g", {cam.centre_x, cam.centre_y});
    r.key("camera_scale");
    r.number("%.17g", cam.scale);
    r.key("visible_segments");
    r.u32(frame_stats.visible_segments);
    r.key("visible_fills");
    r.u32(frame_stats.visible_fills);
    r.key("visible_texts");
    r.u32(frame_stats.visible_texts);
    r.key("drawn_segments");
    r.u32(frame_stats.drawn_segments);
    r.key("drawn_fills");
    r.u32(frame_stats.drawn_fills);
    r.key("drawn_texts");
    r.u32(frame_stats.drawn_texts);
    r.key("total_segments");
    r.u32(app.segment_index.item_count);
    r.key("total_fills");
    r.u32(app.fill_index.item_count);
    r.key("total_texts");
    r.u32(app.text_index.item_count);
    r.key("segment_spatial_tested");
    r.u64(frame_stats.segment_query.tested);
    r.key("fill_spatial_tested");
    r.u64(frame_stats.fill_query.tested);
    r.key("text_spatial_tested");
    r.u64(frame_stats.text_query.tested);
    r.key("segment_full_view");
    r.boolean(frame_stats.segment_query.full_view != 0);
    r.key("header_opacity");
    r.u32(102);
    r.key("header_background_transparency");
    r.raw("0.6");
    r.key("drawing_under_header");
    r.boolean(loaded && app.scene_buffer.pixels != nullptr && !app.scene_dirty);
    r.key("wholewindow_layered");
    r.boolean(app.main_window != nullptr &&
              (GetWindowLongPtrW(app.main_window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0);
    r.key("header_samples_current");
    // True only when both buffers exist and neither waits for a redraw, so that the pixels
    // correspond to the state reported around them.
    r.boolean(buffers && !app.scene_dirty && !app.frame_dirty);
    r.key("camera_world_bounds");
    // The left, bottom, right and top edges of the canvas in world coordinates; the bottom comes
    // from screen y = height because screen y grows downwards.
    r.doubles("%.17g", {world_x_of(cam, 0.0), world_y_of(cam, cam.height), world_x_of(cam, cam.width),
                        world_y_of(cam, 0.0)});
    r.key("header_tint_rgb");
    r.raw("[15,30,49]");
    r.key("header_blend_samples");
    r.raw("[");
    // The sampler takes a single width and height and reads both buffers at the same index, so
    // buffers of different sizes would be read out of step or past their end. When any condition
    // fails, the array is still written, but empty.
    if (loaded && buffers && !app.scene_dirty && !app.frame_dirty &&
        app.scene_buffer.width == app.composed_buffer.width &&
        app.scene_buffer.height == app.composed_buffer.height) {
        // The sampler counts any pixel that differs from this value as geometry, so both constants
        // have to equal the canvas background of their theme exactly.
        const std::uint32_t background = ds.light_canvas ? 0xF4F7FBu : 0x091321u;
        const auto samples = header_blend_samples(
            static_cast<const std::uint32_t*>(app.scene_buffer.pixels),
            static_cast<const std::uint32_t*>(app.composed_buffer.pixels), app.scene_buffer.width,
            app.scene_buffer.height, app.current_dpi, background);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i != 0) r.raw(",");
            r.open();
            r.key("screen");
            r.raw("[");
            r.i32(samples[i].x);
            r.raw(",");
            r.i32(samples[i].y);
            r.raw("]");
            r.key("scene_rgb");
            rgb_array(r, samples[i].scene);
            r.key("header_rgb");
            rgb_array(r, samples[i].composed);
            r.key("scene_geometry");
            r.boolean(samples[i].scene_geometry);
            r.close();
        }
    }
    r.raw("]");
    r.key("marker_alpha_samples_current");
    // The samples below are listed even when the scene is out of date; this flag is what tells the
    // reader.
    r.boolean(!app.scene_dirty);
    r.key("marker_alpha_samples");
    r.raw("[");
    for (std::size_t i = 0; i < marker_alpha_samples.size() && i < MARKER_ALPHA_SAMPLE_LIMIT; ++i) {
        const MarkerAlphaSample& m = marker_alpha_samples[i];
        if (i != 0) r.raw(",");
        r.open();
        r.key("marker_index");
        r.u32(m.marker_index);
        r.key("active");
        r.boolean(m.active);
        r.key("part");
        // Written without escaping, so part has to be plain text free of quotes and backslashes.
        r.string(m.part);
        r.key("screen");
        r.raw("[");
        r.i32(m.x);
        r.raw(",");
        r.i32(m.y);
        r.raw("]");
        r.key("scene_rgb");
        // These colours are read as COLORREF values, red lowest, whereas the header samples above
        // are 0x00RRGGBB.
        colorref_array(r, m.scene_colour);
        r.key("source_rgb");
        colorref_array(r, m.source_colour);
        r.key("blended_rgb");
        colorref_array(r, m.blended_colour);
        r.close();
    }
    r.raw("]");
    // The layout tabs (the first 64 labels), the layout shown and the one being built (−1: none).
    r.key("layout_tabs");
    r.raw("[");
    for (std::size_t i = 0; i < layout_session.count() && i < 64; ++i) {
        if (i != 0) r.raw(",");
        r.string(json_escaped(layout_session.labels()[i]));
    }
    r.raw("]");
    r.key("layout_tabs_visible");
    r.boolean(layout_tabs_wanted());
    r.key("layout_shown");
    r.u32(layout_session.shown());
    r.key("layout_building");
    // Layout indexes start at 0, so a negative number is needed for the idle case.
    r.i32(layout_session.building ? static_cast<std::int32_t>(*layout_session.building) : -1);
    // The project search window: its phase, counts and first rows.
    r.key("project_search");
    // Inserted without quotes, so project_search_report has to return one complete JSON value.
    r.raw(project_search_report());
    // The references window: whether it shows, and the rows it lists.
    r.key("references_window_visible");
    r.boolean(references_window_visible());
    r.key("references");
    r.raw("[");
    // The range is walked without an index, so a flag decides on the comma; the writer's own flag
    // tracks keys, not array elements.
    bool first_reference = true;
    for (const ReferenceRow& row : listed_references()) {
        if (!first_reference) r.raw(",");
        first_reference = false;
        r.open();
        r.key("name");
        r.string(json_escaped(row.name));
        r.key("status");
        r.string(json_escaped(row.status));
        r.key("path");
        r.string(json_escaped(row.path));
        r.close();
    }
    r.raw("]");
    r.close();
    r.raw("\n");
    // text() refers to the local writer, so the report is copied out before r is destroyed.
    return r.text();
}

void write_ui_diagnostics() {
    // An empty report path means that no report is wanted.
    if (app.diagnostics_report_path.empty() || app.main_window == nullptr) return;
    // The builder reads the shown stage and value from load_progress_copy, so the copy has to be
    // refreshed before the text is built.
    if (app.loading) refresh_progress_copy();
    std::string text;
    try {
        // Has to finish before the file is opened: CREATE_ALWAYS empties an existing file at once,
        // so an exception after that would cost the earlier report.
        text = build_ui_diagnostics_report();
    } catch (...) {
        return;  // best effort: the previous report stays
    }
    // Other processes may open the file for reading in the meantime, but not for writing.
    HANDLE file = CreateFileW(app.diagnostics_report_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace cad::desktop
