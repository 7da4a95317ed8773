// The vector icons of the commands and the small painting helpers shared by the windows.
#pragma once

#include <windows.h>

#include <cstdint>

namespace cad::desktop {

// Draws the icon of a command at an origin in device pixels, scaled to current_dpi; nothing for an
// id without one. The device context's pen and brush are restored.
void draw_toolbar_icon(HDC dc, std::uint32_t id, int x, int y, COLORREF colour);

// One line between two points of the icon grid.
void icon_line(HDC dc, int x, int y, int x0, int y0, int x1, int y1);

void fill_rect_solid(HDC dc, const RECT& rect, COLORREF colour);
// Blends a colour over a rectangle with a constant alpha (0 to 255), through the scratch buffer.
void fill_rect_blended(HDC dc, const RECT& rect, COLORREF colour, std::uint8_t alpha);
void fill_rounded_button(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner, int percent);
void fill_rounded_panel(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner);
void fill_rounded_chip(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner);

// The GDI+ token of the process (started once, shut down at exit); 0 when GDI+ could not start.
ULONG_PTR gdiplus_token();

}  // namespace cad::desktop
