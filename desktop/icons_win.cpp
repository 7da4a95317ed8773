/*
 * Paints the command icons and filled shapes the windows share, with plain GDI, and starts GDI+ on
 * first demand. An icon passes from draw_toolbar_icon, which selects the pen and a hollow brush,
 * to draw_icon_shapes, which picks the strokes for a command id and lets IconPainter scale them
 * from a 96-DPI grid to device pixels. The rounded fills differ in how they scale the corner and
 * then share fill_round_rect. Scaling uses app.current_dpi, except that the chip takes the search
 * window's DPI and the panel takes its corner as given. Blending borrows the scratch buffer in app
 * and overwrites its top-left pixel.
 */
#include "desktop/icons.h"

#include <objidl.h>
// objidl.h first: the lean windows.h leaves out what the GDI+ headers need.
#include <gdiplus.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>

#include "desktop/app_state.h"
#include "desktop/search_window.h"

namespace cad::desktop {

namespace {

// Carries a target, an origin and a DPI, so that shapes can be written in grid units. It owns
// nothing and selects nothing: strokes use whatever pen and brush the caller has put into dc.
struct IconPainter {
    HDC dc;
    int x;
    int y;
    int dpi;

    // MulDiv rounds to the nearest pixel, so at 144 DPI grid value 5 (7.5) becomes 8. The origin
    // is added after scaling, so strokes that share a grid point also share its pixel.
    int sx(int v) const { return x + MulDiv(v, dpi, 96); }
    int sy(int v) const { return y + MulDiv(v, dpi, 96); }
    // icon_line reads app.current_dpi and not the dpi member. The two agree because
    // draw_toolbar_icon fills dpi from the same value; a painter built with another DPI would
    // place its lines and its other shapes on different scales.
    void line(int x0, int y0, int x1, int y1) const { icon_line(dc, x, y, x0, y0, x1, y1); }
    void ellipse(int x0, int y0, int x1, int y1) const { Ellipse(dc, sx(x0), sy(y0), sx(x1), sy(y1)); }
    void rectangle(int x0, int y0, int x1, int y1) const { Rectangle(dc, sx(x0), sy(y0), sx(x1), sy(y1)); }
    // N is deduced from the braced list, so the point count cannot disagree with the array.
    // Polyline does not close a figure: a closed outline has to repeat its first point.
    template <std::size_t N>
    void polyline(const int (&points)[N][2]) const {
        POINT p[N];
        for (std::size_t i = 0; i < N; ++i)
            p[i] = {sx(points[i][0]), sy(points[i][1])};
        Polyline(dc, p, static_cast<int>(N));
    }
    // Four corner marks of a 16-unit square with arms 5 long, which leaves the middle free for the
    // sign a command adds, such as the plus of 105.
    void brackets() const {
        polyline({{0, 5}, {0, 0}, {5, 0}});
        polyline({{11, 0}, {16, 0}, {16, 5}});
        polyline({{16, 11}, {16, 16}, {11, 16}});
        polyline({{5, 16}, {0, 16}, {0, 11}});
    }
    // Walks 24 points around the centre, 15 degrees apart. One point in three (i = 1, 4, 7 and so
    // on) is pulled in to radius 6 while the others stay at 8, which gives eight notches.
    void gear() const {
        POINT p[25];
        const double scale = dpi / 96.0;
        const int cx = sx(8);
        const int cy = sy(8);
        for (int i = 0; i < 24; ++i) {
            const double angle = i * 2.0 * std::numbers::pi / 24.0;
            const double r = (i % 3 == 1 ? 6.0 : 8.0) * scale;
            // Offsets are rounded after scaling. At 96 DPI point 1 has radius 6 at 15 degrees,
            // (5.80, 1.55), and lands at cx + 6, cy + 2.
            p[i] = {cx + static_cast<int>(std::lround(r * std::cos(angle))),
                    cy + static_cast<int>(std::lround(r * std::sin(angle)))};
        }
        p[24] = p[0];
        Polyline(dc, p, 25);
        ellipse(5, 5, 11, 11);
    }
};

// A new command id needs a case here, or its button stays without an icon. Coordinates are not
// clipped to 16 units: the folder of 100 reaches x = 18, so the caller has to leave room.
void draw_icon_shapes(const IconPainter& p, std::uint32_t id) {
    switch (id) {
        case 100:
            p.polyline({{0, 4}, {0, 14}, {16, 14}, {18, 4}, {7, 4}, {5, 1}, {0, 1}});
            break;
        case 101:
        case 106:
            p.brackets();
            break;
        case 105:
            p.brackets();
            p.line(5, 8, 11, 8);
            p.line(8, 5, 8, 11);
            break;
        case 205:
            p.brackets();
            p.ellipse(5, 5, 11, 11);
            break;
        case 102:
            p.ellipse(0, 0, 12, 12);
            p.line(10, 10, 16, 16);
            p.line(3, 6, 9, 6);
            p.line(6, 3, 6, 9);
            break;
        case 103:
            p.ellipse(0, 0, 12, 12);
            p.line(10, 10, 16, 16);
            p.line(3, 6, 9, 6);
            break;
        case 104:
            p.line(0, 8, 16, 8);
            p.line(8, 0, 8, 16);
            p.line(0, 8, 4, 4);
            p.line(0, 8, 4, 12);
            p.line(8, 0, 4, 4);
            p.line(8, 0, 12, 4);
            break;
        case 109:
            p.ellipse(0, 0, 16, 16);
            p.line(8, 7, 8, 12);
            p.line(8, 3, 8, 4);
            break;
        case 203:
        case 209:
            p.ellipse(0, 0, 11, 11);
            p.line(10, 10, 16, 16);
            break;
        case 206:
            p.polyline({{11, 2}, {5, 8}, {11, 14}});
            break;
        case 207:
            p.polyline({{5, 2}, {11, 8}, {5, 14}});
            break;
        case 208:
            p.line(3, 4, 14, 4);
            p.line(6, 1, 11, 1);
            p.line(4, 5, 5, 16);
            p.line(12, 16, 13, 5);
            p.line(5, 16, 12, 16);
            p.line(7, 7, 7, 13);
            p.line(10, 7, 10, 13);
            break;
        case 210:
            // The rhombi span y 1 to 9, 5 to 13 and 9 to 17. They are unfilled outlines, so the
            // edges that overlap stay visible through each other.
            for (const int dy : {0, 4, 8}) {
                const int rhombus[5][2] = {{0, 5 + dy}, {8, 1 + dy}, {16, 5 + dy}, {8, 9 + dy}, {0, 5 + dy}};
                p.polyline(rhombus);
            }
            break;
        case 211:
            p.line(1, 2, 15, 2);
            p.line(8, 2, 8, 16);
            p.line(4, 16, 12, 16);
            break;
        case 212:
            p.polyline({{1, 8}, {8, 1}, {15, 8}, {8, 15}, {1, 8}});
            p.line(4, 6, 4, 10);
            p.line(8, 6, 8, 10);
            p.line(12, 6, 12, 10);
            break;
        case 213:
            p.ellipse(0, 0, 15, 15);
            p.line(7, 1, 7, 14);
            break;
        case 214:
            p.rectangle(0, 3, 17, 14);
            p.ellipse(5, 5, 12, 12);
            p.line(3, 2, 7, 2);
            break;
        case 215:
            p.rectangle(0, 0, 16, 16);
            p.line(5, 1, 5, 15);
            break;
        case 216:
            p.line(2, 12, 14, 12);
            break;
        case 217:
            p.rectangle(2, 2, 14, 14);
            break;
        case 218:
            p.line(3, 3, 13, 13);
            p.line(13, 3, 3, 13);
            break;
        case 219:
            p.rectangle(0, 0, 16, 16);
            p.line(7, 9, 13, 3);
            p.line(8, 3, 13, 3);
            p.line(13, 3, 13, 8);
            break;
        case 240:
            p.gear();
            break;
        case 242:
            // A folder with a magnifier over its corner: search through the drawings of a folder.
            p.polyline({{0, 3}, {0, 14}, {8, 14}});
            p.polyline({{0, 3}, {5, 3}, {7, 5}, {15, 5}, {15, 7}});
            p.ellipse(8, 8, 15, 15);
            p.line(14, 14, 17, 17);
            break;
        case 243:
            // A page with a turned corner and an arrow out of it: export.
            p.polyline({{2, 0}, {10, 0}, {14, 4}, {14, 16}, {2, 16}, {2, 0}});
            p.polyline({{10, 0}, {10, 4}, {14, 4}});
            p.line(8, 7, 8, 14);
            p.polyline({{5, 11}, {8, 14}, {11, 11}});
            break;
        case 260:
            // A ruler laid across, with its ticks.
            p.polyline({{0, 11}, {11, 0}, {16, 5}, {5, 16}, {0, 11}});
            // Each tick starts on the ruler's edge from (0, 11) to (11, 0), where x + y = 11, and
            // runs two units inward: t = 3 goes from (3, 8) to (5, 10).
            for (const int t : {3, 6, 9})
                p.line(t, 11 - t, t + 2, 13 - t);
            break;
        case 261:
            // An endpoint's square on the end of a line, as the canvas marks a snap.
            p.line(0, 16, 9, 7);
            p.rectangle(7, 1, 16, 10);
            break;
        case 241:
            // Three strokes, each heavier than the one above.
            p.line(1, 3, 16, 3);
            // The pen is about two units wide, so strokes on neighbouring rows merge into one
            // heavier stroke: two rows here, three below.
            for (const int y : {8, 9})
                p.line(1, y, 16, y);
            for (const int y : {13, 14, 15})
                p.line(1, y, 16, y);
            break;
        default:
            break;
    }
}

// The corner is the full width and height of the rounding ellipse in device pixels, so the visible
// radius is half of it. Equal fill and outline colours give a shape without a border.
void fill_round_rect(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
    // The previous objects go back first, because GDI does not delete a pen or brush that is still
    // selected into a device context.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace

void icon_line(HDC dc, int x, int y, int x0, int y0, int x1, int y1) {
    const int dpi = static_cast<int>(app.current_dpi);
    MoveToEx(dc, x + MulDiv(x0, dpi, 96), y + MulDiv(y0, dpi, 96), nullptr);
    LineTo(dc, x + MulDiv(x1, dpi, 96), y + MulDiv(y1, dpi, 96));
}

void draw_toolbar_icon(HDC dc, std::uint32_t id, int x, int y, COLORREF colour) {
    const int dpi = static_cast<int>(app.current_dpi);
    // Two pixels at 96 DPI and three at 144, but at least one.
    const int width = MulDiv(2, dpi, 96) > 1 ? MulDiv(2, dpi, 96) : 1;
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    // The hollow brush keeps ellipses and rectangles from painting over strokes drawn before them.
    // It is a stock object, so just the pen is deleted below.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    draw_icon_shapes(IconPainter{dc, x, y, dpi}, id);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

void fill_rect_solid(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Colours a single scratch pixel and has AlphaBlend stretch it over the rectangle. An empty
// rectangle, or a scratch buffer without a device context, draws nothing.
void fill_rect_blended(HDC dc, const RECT& rect, COLORREF colour, std::uint8_t alpha) {
    FrameBuffer& scratch = app.scratch_buffer;
    if (scratch.dc == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) return;
    const RECT one{0, 0, 1, 1};
    fill_rect_solid(scratch.dc, one, colour);
    // The last field is 0, so per-pixel alpha is ignored and the constant alone decides: alpha 51
    // gives one fifth colour and four fifths of what was there.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    AlphaBlend(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, scratch.dc, 0, 0, 1,
               1, blend);
}

void fill_rounded_button(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner, int percent) {
    // Percent and DPI go through one division by 9600 (100 × 96), so rounding happens once: corner
    // 8 at 50 percent and 192 DPI stays 8.
    fill_round_rect(dc, rect, fill, outline,
                    MulDiv(corner, percent * static_cast<int>(app.current_dpi), 9600));
}

// The corner is not scaled here; callers pass device pixels, as the layers window does with
// sc(12).
void fill_rounded_panel(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner) {
    fill_round_rect(dc, rect, fill, outline, corner);
}

// The search window's rounded rectangles: the corner scales with that window's DPI.
void fill_rounded_chip(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline, int corner) {
    fill_round_rect(dc, rect, fill, outline, MulDiv(corner, static_cast<int>(search_window_dpi()), 96));
}

// Callers that arrive together wait in call_once and then read the same token. The attempt is not
// repeated: after a failed start, later calls return 0 as well.
ULONG_PTR gdiplus_token() {
    static std::once_flag once;
    static ULONG_PTR token = 0;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR started = 0;
        if (Gdiplus::GdiplusStartup(&started, &input, nullptr) == Gdiplus::Ok) {
            token = started;
            // Shutdown is registered just when the start succeeded. The lambda needs no capture
            // because token is static.
            std::atexit([] { Gdiplus::GdiplusShutdown(token); });
        }
    });
    return token;
}

}  // namespace cad::desktop
