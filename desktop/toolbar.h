// Commands of the main window: the dispatcher, the owner-drawn toolbar buttons and context menu,
// and the enabling of commands by state.
#pragma once

#include <windows.h>

#include <cstdint>

namespace cad::desktop {

void dispatch_command(std::uint32_t id);
// Creates an owner-drawn button of the main window; a tooltip is registered unless the id is 230.
HWND create_toolbar_button(std::uint16_t id, const wchar_t* text);
LRESULT CALLBACK toolbar_button_subclass_proc(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR subclass_id, DWORD_PTR data);
void update_command_states();
void show_context_menu(HWND window, LPARAM screen_point);

// The owner-draw messages of the main window; true when the item was one of ours.
bool measure_owner_item(MEASUREITEMSTRUCT& item);
bool draw_owner_item(const DRAWITEMSTRUCT& item);

// The text of the about box, lines separated by line feeds.
const wchar_t* about_text(bool with_source_components);

}  // namespace cad::desktop
