// The layers window: one visibility bit per layer of the drawing on display, shown as a list that can be
// filtered by name. The rules that need no window are here; the window is in layers_window_win.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/preview.h"

namespace cad::desktop {

constexpr std::uint32_t LAYER_OFF = 1;
constexpr std::uint32_t LAYER_FROZEN = 2;
constexpr std::uint32_t LAYER_LOCKED = 4;

constexpr std::uint16_t CONTROL_LAYER_LIST = 210;
constexpr std::uint16_t CONTROL_LAYER_FILTER = 220;
constexpr std::uint16_t COMMAND_LAYERS_SHOW_ALL = 221;
constexpr std::uint16_t COMMAND_LAYERS_HIDE_ALL = 222;
constexpr std::uint16_t COMMAND_LAYERS_ISOLATE = 223;
constexpr std::uint16_t COMMAND_LAYERS_RESTORE = 224;
constexpr std::uint16_t COMMAND_LAYERS_CLOSE = 225;

// The layer records as the window reads them (spans over the snapshot's arrays).
struct LayerTable {
    std::span<const SceneLayer> layers;
    const std::uint16_t* name_pool = nullptr;  // null: names are unknown
};

// Off or frozen in the drawing (or no such layer): such a layer can never be shown.
bool layer_barred(const LayerTable& table, std::int64_t layer);
// "原图关闭", "原图冻结", "锁定" joined by " · ", or "正常".
std::wstring layer_state_text(std::uint32_t flags);
// The name from the pool; "未命名图层" without a pool; empty for an index without a record.
std::wstring layer_display_name(const LayerTable& table, std::int64_t layer);
// Whether a name is listed under a filter already lower-cased (the name is lower-cased here).
bool layer_name_matches(std::wstring_view name, std::wstring_view lower_filter);
// Lower-cases A–Z and the other letters with a simple lower-case form in the common ranges.
std::wstring lower_case_text(std::wstring_view text);

// Every layer shown that is not barred (the reset for a drawing, "show all" and "restore").
void reset_layer_bits(const LayerTable& table, std::vector<std::uint8_t>& bits);

// Outcome of a layer command on the visibility bits.
struct LayerCommandResult {
    bool applied = false;  // false: nothing changed (only the status text is new)
    std::wstring status;
};
// Show all (221), hide all (222), isolate `selected` (223, −1 for none) or restore (224).
LayerCommandResult apply_layer_bits(const LayerTable& table, std::vector<std::uint8_t>& bits, int command,
                                    std::int64_t selected);

// The count line: "显示 v / t 个图层", with "    ·    筛选 n 个" when n ≠ t items are listed.
std::wstring layer_count_line(std::uint32_t visible, std::uint32_t total, std::uint32_t listed);
std::uint32_t count_visible_layers(std::span<const std::uint8_t> bits);

// The status text after a check change of one layer; barred and checked: the refusal.
std::wstring layer_check_status(const LayerTable& table, std::int64_t layer, bool checked);

#ifdef _WIN32
}  // namespace cad::desktop
#include <windows.h>

#include <commctrl.h>
namespace cad::desktop {

struct LayersWindow {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    HWND window = nullptr;
    HWND layer_list = nullptr;
    HWND filter_edit = nullptr;
    HWND tooltip = nullptr;
    HWND hovered_button = nullptr;
    HFONT ui_font = nullptr;
    HFONT body_font = nullptr;
    HFONT title_font = nullptr;
    HFONT small_font = nullptr;
    HBRUSH window_brush = nullptr;
    HBRUSH panel_brush = nullptr;
    HIMAGELIST row_images = nullptr;
    std::uint32_t dpi = 96;
    const PreviewSnapshot* layer_source = nullptr;
    std::vector<std::uint8_t>* visibility = nullptr;
    void (*layers_changed_callback)() = nullptr;
    bool suppress_notifications = false;
};
extern LayersWindow layers_ui;

void show_layers_window();
void hide_layers_window();
void reset_layers_for_drawing();
void populate_layer_list();
void apply_layer_command(int command);
void layout_layers_window();
void enable_layer_controls();
std::wstring get_layer_display_name(std::int64_t layer);
std::int32_t layer_of_item(int item);
void on_layers_changed();
// Lets go of the snapshot before another is installed: an empty list, the status without a drawing.
void detach_layers_window();
void destroy_layers_window();
LRESULT CALLBACK layers_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The layer table of a snapshot (empty without one).
LayerTable layer_table_of(const PreviewSnapshot* snapshot);
#endif

}  // namespace cad::desktop
