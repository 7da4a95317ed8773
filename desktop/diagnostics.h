// The "--ui-diagnostics" report: one JSON line that describes what the viewer shows. The state it reads
// that no other module keeps yet, and the steps that need no window, are here; the writer itself is in
// diagnostics_win.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/preview/preview.h"

namespace cad::desktop {

// The last search and the current highlight.
struct SearchRunState {
    std::vector<std::uint32_t> result_rows;
    std::unordered_map<std::uint32_t, std::uint32_t> row_of_result;  // result id → row + 1
    std::vector<std::uint32_t> active_results;
    const char* active_selection_reason = "none";
    bool selection_active = false;
    std::uint32_t search_total = 0;
    std::uint32_t query_category = 0;
    std::uint32_t query_mode = 0;
    std::uint32_t exact_count = 0;
    std::wstring focused_detail;
    bool fuzzy_enabled = false;
    // A result chosen in another layout than the one shown, focused once its layout is shown.
    std::optional<std::uint32_t> pending_focus;
};
extern SearchRunState search_run;

// Where a marker stands on screen.
struct MarkerPlacement {
    double anchor_x = 0.0;
    double anchor_y = 0.0;
    double flag_min_x = 0.0, flag_min_y = 0.0, flag_max_x = 0.0, flag_max_y = 0.0;
    double focus_min_x = 0.0, focus_min_y = 0.0, focus_max_x = 0.0, focus_max_y = 0.0;
    bool visible = false;
};

// Where a marker points.
struct MarkerTarget {
    bool resolved = false;
    bool insertion_anchor = false;
    bool glyph_ink = true;
    bool rendered = true;
    double screen_x = 0.0, screen_y = 0.0;
    double world_x = 0.0, world_y = 0.0;
    double text_min_x = 0.0, text_min_y = 0.0, text_max_x = 0.0, text_max_y = 0.0;
    std::uint64_t target_handle = 0;
    std::vector<std::uint32_t> text_indices;
    std::vector<std::uint64_t> text_handles;
    std::vector<std::uint64_t> text_root_handles;
};

// Targets already computed, keyed by the marker's item, with the view they were computed for.
struct MarkerTargetCache {
    std::unordered_map<std::uint32_t, MarkerTarget> targets;
    const PreviewSnapshot* snapshot = nullptr;
    std::int32_t width = 0, height = 0;
    double scale = 0.0, centre_x = 0.0, centre_y = 0.0;
    std::uint32_t dpi = 0;
    bool texts_visible = true;
    std::uint64_t generation = 0;  // advanced by every emptying
};
extern MarkerTargetCache marker_target_cache;
extern std::uint64_t marker_target_measurements;

// One blending sample of the marker drawing.
struct MarkerAlphaSample {
    std::uint32_t marker_index = 0;
    bool active = false;
    const char* part = "face";
    std::int32_t x = 0, y = 0;
    std::uint32_t scene_colour = 0, source_colour = 0, blended_colour = 0;
};
constexpr std::size_t MARKER_ALPHA_SAMPLE_LIMIT = 16;
extern std::vector<MarkerAlphaSample> marker_alpha_samples;

// Empties marker_target_cache (a new selection, drawing or layer visibility).
void clear_marker_target_cache();

// Counters of the marker pass over the placements of all markers, in marker order.
struct MarkerPassResult {
    std::uint32_t unresolved = 0;
    std::uint32_t visible = 0;
    std::uint32_t overlaps = 0;
    std::uint32_t fully_visible = 0;
    double max_anchor_error = 0.0;
    double min_gap = 0.0;                // 0 when no marker is resolved or the gap is not finite
    std::vector<std::uint32_t> sampled;  // markers (at most 16) that meet the canvas
};
struct MarkerPassInput {
    MarkerPlacement placement;
    double target_x = 0.0, target_y = 0.0;  // the target's screen point (resolved markers)
};
constexpr std::size_t MARKER_SAMPLE_LIMIT = 16;
MarkerPassResult run_marker_pass(std::span<const MarkerPassInput> markers, std::int32_t canvas_width,
                                 std::int32_t canvas_height, std::uint32_t dpi);

// The name of a load stage in the report.
const char* load_stage_name(std::int32_t stage);

// Text as UTF-8 with JSON escapes for quote, backslash and control bytes.
std::string json_escaped(std::wstring_view text);
// The file-name part of a path, escaped as above.
std::string escaped_status_filename(std::wstring_view path);
// UTF-16 (one unit per wchar_t) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_of(std::wstring_view text);
// The units of a wide string as the flat interfaces take them (UTF-16 on both systems).
std::u16string utf16_of(const std::wstring& text);
// A NUL-ended text of the flat interfaces, one unit per wchar_t; empty for null.
std::wstring wide_of_units(const std::uint16_t* units);

// The bytes the route digest is taken over: segments oriented and sorted, four little-endian f64 each.
// Nothing when a coordinate is not finite.
std::optional<std::vector<std::uint8_t>> canonical_route_bytes(std::span<const RouteSegment> segments);
std::string lower_hex(std::span<const std::uint8_t> bytes);

// One pixel sample under the header band.
struct HeaderSample {
    std::int32_t x = 0, y = 0;
    std::uint32_t scene = 0;     // 0x00RRGGBB
    std::uint32_t composed = 0;  // 0x00RRGGBB
    bool scene_geometry = false;
};
// Samples two 32-bit buffers (blue, green, red, unused) of the same size; background is 0x00RRGGBB.
std::vector<HeaderSample> header_blend_samples(const std::uint32_t* scene, const std::uint32_t* composed,
                                               std::int32_t width, std::int32_t height, std::uint32_t dpi,
                                               std::uint32_t background);

// Appends to a report in the C conventions of the report's number formats.
class ReportText {
public:
    void open();                      // {
    void close();                     // }
    void key(std::string_view name);  // "name": with a comma before every key but the first of an object
    void raw(std::string_view text) { text_ += text; }
    void boolean(bool value) { text_ += value ? "true" : "false"; }
    void u32(std::uint32_t value);
    void i32(std::int32_t value);
    void u64(std::uint64_t value);
    void number(const char* format, double value);  // e.g. "%.3f", "%.17g"
    void string(std::string_view escaped);          // already escaped
    void u32_array(std::span<const std::uint32_t> values, std::size_t limit);
    void u64_array(std::span<const std::uint64_t> values, std::size_t limit);
    void doubles(const char* format, std::initializer_list<double> values);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    bool first_ = true;
};

#ifdef _WIN32
// SHA-256 through the system's cryptography provider, in lowercase hex; empty on failure.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
// The digest of the selection's route segments; empty without a drawing or with a non-finite value.
std::string hash_route_geometry();
// The report's line for the current state, and its file (nothing without "--ui-diagnostics").
std::string build_ui_diagnostics_report();
void write_ui_diagnostics();
#endif

}  // namespace cad::desktop
