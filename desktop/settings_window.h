// The floating settings window: route width and marker size, two sliders and two numeric fields;
// the folder of plot-style tables; the project search index.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace cad::desktop {

constexpr std::uint16_t CONTROL_ROUTE_WIDTH_SLIDER = 501;
constexpr std::uint16_t CONTROL_MARKER_SIZE_SLIDER = 502;
constexpr std::uint16_t CONTROL_ROUTE_WIDTH_EDIT = 503;
constexpr std::uint16_t CONTROL_MARKER_SIZE_EDIT = 504;
constexpr std::uint16_t CONTROL_SETTINGS_DEFAULTS = 505;
constexpr std::uint16_t CONTROL_SETTINGS_CLOSE = 506;
// Empties the project search's index on disk.
constexpr std::uint16_t CONTROL_SETTINGS_CLEAR_INDEX = 507;
// The folder of plot-style tables that printing and the PDF look in besides the drawing's folder.
constexpr std::uint16_t CONTROL_SETTINGS_PLOT_STYLE_FOLDER = 508;
// 参照搜索路径: the folders looked in for referenced drawings, separated by ";".
constexpr std::uint16_t CONTROL_SETTINGS_REFERENCE_FOLDERS = 509;
// The snap kinds offered while measuring: one check box per kind, the kind 1 << (id − 510).
constexpr std::uint16_t CONTROL_SETTINGS_SNAP_FIRST = 510;
constexpr std::uint16_t SETTINGS_SNAP_KIND_COUNT = 9;

struct SettingsWindow {
    HWND window = nullptr;
    HWND tooltip = nullptr;
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    bool (*settings_changed_callback)(std::int32_t route_line_width,
                                      std::int32_t marker_size_percent) = nullptr;
    void (*settings_state_callback)() = nullptr;
    std::int32_t dpi = 96;
    std::int32_t route_line_width = 10;
    std::int32_t marker_size_percent = 100;
    bool persist_succeeded = false;
    bool enabled = true;
    bool syncing = false;
    std::wstring index_text;  // the project search index's size, read when the window is shown
    HFONT label_font = nullptr;
    HFONT title_font = nullptr;
    HFONT small_font = nullptr;
    HFONT number_font = nullptr;
    HBRUSH window_brush = nullptr;
    HBRUSH panel_brush = nullptr;
};
extern SettingsWindow settings_ui;

void show_settings_window(std::int32_t route_line_width, std::int32_t marker_size_percent,
                          bool persist_succeeded);
void hide_settings_window();
void enable_settings_controls(bool enabled);
void set_settings_values(std::int32_t route_line_width, std::int32_t marker_size_percent);
void parse_settings_edits();
// Takes the folder of plot-style tables from its field (display.ini's PlotStyleFolder).
void commit_plot_style_folder();
void commit_reference_folders();
void sync_settings_controls();
void layout_settings_window();
void create_settings_fonts();
LRESULT CALLBACK settings_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void destroy_settings_window();

}  // namespace cad::desktop
