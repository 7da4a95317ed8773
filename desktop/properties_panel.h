// The selection of one entity by a click on the canvas and the properties panel (特性) that shows it.
// The rules that need no window are here; the selection, its highlight and the panel window are in
// properties_panel_win.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/measure/measure.h"

namespace cad::desktop {

// How far from the click an entity is still picked, in pixels at 96 dpi.
inline constexpr double PICK_APERTURE_PIXELS = 4.0;

// The pick aperture in drawing units of the view: PICK_APERTURE_PIXELS scaled with the dpi, at
// `scale` pixels per drawing unit. 0 for a scale that is not finite and positive.
double pick_aperture(double scale, std::uint32_t dpi);

// The rows the core's pick skips (1: hidden) from the canvas's layer visibility (1: shown, 0: hidden).
std::vector<std::uint8_t> hidden_layer_rows(std::span<const std::uint8_t> visibility);

// What is selected: the path the pick gave (the top-level entity's handle and, inside a block
// reference, the handle of the entity hit in it) and the records the top-level entity drew, which
// are highlighted (a block reference's are all those of the reference).
struct EntitySelection {
    std::vector<std::uint64_t> path;
    PreviewEntityRecords records{};
    bool empty() const { return path.empty(); }
};

// The record indexes [first, first + count) of one array, clamped to the `size` records it has.
std::vector<std::uint32_t> selection_record_indexes(std::uint32_t first, std::uint32_t count,
                                                    std::size_t size);

inline constexpr wchar_t PROPERTIES_PANEL_TITLE[] = L"特性";
inline constexpr wchar_t PROPERTIES_EMPTY_TEXT[] = L"未选择对象\r\n单击图中的对象查看其特性";
inline constexpr wchar_t PROPERTIES_FAILED_TEXT[] = L"无法读取该对象的特性";

// The panel's text from the core's ("label<TAB>value" lines, each ending in a line feed): the same
// lines ending in CR LF, as an edit control shows them and the clipboard keeps them. An empty text
// gives PROPERTIES_EMPTY_TEXT.
std::wstring properties_panel_text(std::u16string_view core_text);

}  // namespace cad::desktop

#ifdef _WIN32
#include <windows.h>

namespace cad::desktop {

extern EntitySelection entity_selection;

// Selects the entity at a point of the canvas (client pixels) of the shown layout and shows its
// properties; a point over no entity clears the selection. True when an entity was selected.
bool select_entity_at(std::int32_t x, std::int32_t y);
bool entity_selected();
// Clears the selection, its highlight and the panel's text.
void clear_entity_selection();
// Before the snapshot on display changes or is released: clears the selection and lets go of what
// the pick built for that snapshot.
void forget_entity_selection();
// The highlight of the selection over the frame.
void draw_selection_highlight(HDC dc);

// Puts text on the clipboard as Unicode text; false when the clipboard could not take it.
bool copy_text_to_clipboard(HWND owner, const std::wstring& text);

// The panel: shown or hidden by the menu (the choice holds for the session: a selection shows the
// panel unless it was hidden).
void toggle_properties_window();
bool properties_window_visible();
// Hides the panel with the other floating windows; the next selection shows it again.
void hide_properties_window();
void destroy_properties_window();
HWND properties_window_handle();
// The text the panel shows and Ctrl+C copies.
const std::wstring& properties_window_text();

}  // namespace cad::desktop
#endif
