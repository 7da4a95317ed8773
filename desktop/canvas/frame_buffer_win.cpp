/*
 * Keeps an off-screen bitmap at the size asked for and marks the picture as out of date.
 * ensure_frame_buffer reuses a buffer of the same size and otherwise builds a new one before it
 * lets the old one go. request_redraw only sets flags and invalidates windows; the painting
 * follows with their paint messages.
 */
#include "desktop/canvas/frame_buffer.h"

#include "desktop/app_state.h"
#include "desktop/commands.h"
#include "desktop/diagnostics.h"
#include "desktop/icons.h"

namespace cad::desktop {

bool ensure_frame_buffer(FrameBuffer& buffer, HDC reference, std::int32_t width, std::int32_t height) {
    if (reference == nullptr || width < 1 || height < 1 || width > FRAME_BUFFER_MAX_SIDE ||
        height > FRAME_BUFFER_MAX_SIDE) {
        return false;
    }
    if (buffer.dc != nullptr && buffer.width == width && buffer.height == height) return true;

    HDC dc = CreateCompatibleDC(reference);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom, so the first row in `pixels` is the
    // top one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap =
        dc != nullptr ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
    HGDIOBJ previous = nullptr;
    if (bitmap != nullptr && pixels != nullptr) previous = SelectObject(dc, bitmap);
    if (previous == nullptr || previous == HGDI_ERROR) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
        return false;
    }
    // Only now that the new bitmap is selected is the old one released: a failure above leaves the
    // buffer as it was.
    release_frame_buffer(buffer);
    buffer.dc = dc;
    buffer.bitmap = bitmap;
    buffer.previous_object = previous;
    buffer.pixels = pixels;
    buffer.width = width;
    buffer.height = height;
    ++buffer.allocations;
    return true;
}

void release_frame_buffer(FrameBuffer& buffer) {
    // GDI does not delete a bitmap that is still selected, so the earlier object goes back in
    // first.
    if (buffer.dc != nullptr && buffer.previous_object != nullptr)
        SelectObject(buffer.dc, buffer.previous_object);
    if (buffer.bitmap != nullptr) DeleteObject(buffer.bitmap);
    if (buffer.dc != nullptr) DeleteDC(buffer.dc);
    // The count outlives the reset, so it tells how often the buffer was built over its whole
    // life.
    const std::uint64_t allocations = buffer.allocations;
    buffer = FrameBuffer{};
    buffer.allocations = allocations;
}

void request_redraw() {
    app.scene_dirty = true;
    app.frame_dirty = true;
    if (app.canvas != nullptr) InvalidateRect(app.canvas, nullptr, FALSE);
    if (app.main_window != nullptr) {
        InvalidateRect(app.main_window, nullptr, FALSE);
        // The buttons are windows of their own and are invalidated one by one; an id without a
        // window is skipped.
        for (const int id :
             {COMMAND_ZOOM_BOX, COMMAND_LIGHT_CANVAS, COMMAND_LINE_WEIGHTS, COMMAND_MEASURE, COMMAND_SNAPS}) {
            if (HWND button = GetDlgItem(app.main_window, id)) InvalidateRect(button, nullptr, FALSE);
        }
    }
    if (app.search_window != nullptr) InvalidateRect(app.search_window, nullptr, FALSE);
    if (app.search_results != nullptr) InvalidateRect(app.search_results, nullptr, FALSE);
    if (!app.diagnostics_report_path.empty()) write_ui_diagnostics();
}

}  // namespace cad::desktop
