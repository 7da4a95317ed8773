// Off-screen 32-bit pictures of the canvas and the redraw request.
#pragma once

#include <windows.h>

#include <cstdint>

namespace cad::desktop {

struct FrameBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous_object = nullptr;
    void* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t allocations = 0;
};

constexpr std::int32_t FRAME_BUFFER_MAX_SIDE = 32768;

bool ensure_frame_buffer(FrameBuffer& buffer, HDC reference, std::int32_t width, std::int32_t height);
void release_frame_buffer(FrameBuffer& buffer);

// Marks the scene and the frame dirty and invalidates the windows that show them.
void request_redraw();

// Paints the canvas into a device context over its client rectangle.
void paint_canvas(HDC dc, const RECT& client);

}  // namespace cad::desktop
