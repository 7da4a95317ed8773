// display.ini: where the display options are kept, how stored values become effective ones, and how
// the settings window's numbers are read. The file access itself is in display_ini_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/display_settings.h"

namespace cad::desktop {

constexpr std::int32_t ROUTE_LINE_WIDTH_MIN = 1;
constexpr std::int32_t ROUTE_LINE_WIDTH_MAX = 30;
constexpr std::int32_t ROUTE_LINE_WIDTH_DEFAULT = 10;
constexpr std::int32_t MARKER_SIZE_PERCENT_MIN = 50;
constexpr std::int32_t MARKER_SIZE_PERCENT_MAX = 180;
constexpr std::int32_t MARKER_SIZE_PERCENT_DEFAULT = 100;

// The keys as read from the file (−1 for a number that is absent).
struct StoredDisplayValues {
    std::int32_t light_canvas = 0;
    std::int32_t route_line_width = -1;
    std::int32_t marker_size_percent = -1;
    std::int32_t line_weights = 0;
    std::int32_t snaps = 1;        // Snaps: only exactly 0 turns them off
    std::int32_t snap_kinds = -1;  // SnapKinds (see loaded_snap_kinds)
};

// Loading: a stored value out of range gives the default, not the nearest bound.
std::int32_t loaded_route_line_width(std::int32_t stored);
std::int32_t loaded_marker_size_percent(std::int32_t stored);
// The settings as loaded from stored values; ini_path is kept.
void apply_stored_display_values(DisplaySettings& settings, const StoredDisplayValues& stored);

// Applying: a value out of range keeps the nearest bound.
std::int32_t clamp_route_line_width(std::int32_t value);
std::int32_t clamp_marker_size_percent(std::int32_t value);

// A number typed into a settings edit: an optional sign and at least one digit, nothing else; a value
// beyond the range of i32 saturates. Anything else gives nothing.
std::optional<std::int32_t> parse_settings_number(std::wstring_view text);

// The folder of plot-style tables as typed into the settings window: blanks and the quotes a copied
// path brings around it removed.
std::wstring plot_style_folder_of(std::wstring_view typed);

// The folders of 参照搜索路径 as typed or kept (ReferenceFolders): split at ";", each cleaned as a
// typed folder is, the empty ones and repeats left out, in order.
std::vector<std::wstring> reference_folders_of(std::wstring_view typed);
// The folders as kept and shown: joined by ";".
std::wstring reference_folders_text(const std::vector<std::wstring>& folders);

// The status texts of an apply, after whether the file now holds the values.
const wchar_t* display_settings_status_text(bool persisted);
// The settings window's bottom line.
const wchar_t* settings_window_status_line(bool persisted);

// The height of the marker label font for a marker size at a DPI (negative: character height), never
// smaller than 6 pixels.
std::int32_t marker_label_font_height(std::int32_t marker_size_percent, std::uint32_t dpi);

// Reads display.ini into app.display_settings (its folders are created); the defaults when the folder
// is unknown.
void load_display_settings();
// Makes new values effective (clamped), saves them and sets the status text; true when the file holds them.
bool apply_display_settings(std::int32_t route_line_width, std::int32_t marker_size_percent);
// Makes the snap kinds effective, saves them as SnapKinds and sets the status text; true when the file
// holds them.
bool apply_snap_kinds(std::uint32_t kinds);
// Makes a folder of plot-style tables effective (empty for none), saves it as PlotStyleFolder and sets
// the status text; true when the file holds it.
bool apply_plot_style_folder(const std::wstring& folder);
// Makes the reference folders effective for the drawings opened from now on, saves them as
// ReferenceFolders and sets the status text; true when the file holds them.
bool apply_reference_folders(const std::vector<std::wstring>& folders);

}  // namespace cad::desktop
