/*
 * Paints the canvas into an off-screen bitmap and encodes it as a PNG. save_canvas_png checks the
 * shared app state, lets paint_canvas draw, copies the pixels into a plain buffer and frees the
 * GDI objects before the imaging encoder reads that buffer. Failures after the first check are
 * reported through write_standard_error.
 */
#include "desktop/capture.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "desktop/app_state.h"
#include "desktop/canvas/frame_buffer.h"

namespace cad::desktop {

namespace {

// A step that never ran leaves its pointer null, which is skipped here, so one cleanup path serves
// success and failure alike.
template <typename T>
void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

void report(const char* text) {
    write_standard_error(text);
}

}  // namespace

// Written to the standard-error handle itself: a windowed program's C streams may not be attached.
void write_standard_error(const char* text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // Null means that the process has no such handle, INVALID_HANDLE_VALUE that the lookup failed;
    // the text is dropped in both cases.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

bool save_canvas_png() {
    if (app.current_snapshot == nullptr || app.render_output_path.empty() || app.canvas == nullptr)
        return false;

    // Client coordinates start at 0,0, so right and bottom are the size. If GetClientRect fails,
    // the zeroed rectangle is caught by the size test below.
    RECT client{};
    GetClientRect(app.canvas, &client);
    const LONG w = client.right;
    const LONG h = client.bottom;
    char line[160];
    if (w < 1 || h < 1) {
        std::snprintf(line, sizeof line, "preview bitmap read failed: %ld x %ld, error %lu\n", w, h, 0ul);
        report(line);
        return false;
    }
    HDC window_dc = GetDC(app.canvas);
    HDC memory_dc = window_dc != nullptr ? CreateCompatibleDC(window_dc) : nullptr;
    HBITMAP bitmap = window_dc != nullptr ? CreateCompatibleBitmap(window_dc, w, h) : nullptr;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    int rows = 0;
    DWORD error = 0;
    if (memory_dc != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory_dc, bitmap);
        paint_canvas(memory_dc, client);
        // GetDIBits requires a bitmap that is not selected into a device context, so the previous
        // one goes back first.
        SelectObject(memory_dc, previous);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height asks for top-down rows, the order WritePixels takes; a positive one
        // would turn the picture upside down.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        rows = GetDIBits(memory_dc, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    }
    // Read before the cleanup calls, which could replace the thread's last error.
    if (rows == 0) error = GetLastError();
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory_dc != nullptr) DeleteDC(memory_dc);
    if (window_dc != nullptr) ReleaseDC(app.canvas, window_dc);
    if (rows == 0) {
        std::snprintf(line, sizeof line, "preview bitmap read failed: %ld x %ld, error %lu\n", w, h,
                      static_cast<unsigned long>(error));
        report(line);
        return false;
    }

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (COM already initialised on this thread) counts as success and must be balanced too;
    // a failure must not be. Encoding is tried either way.
    const bool com_started = SUCCEEDED(com);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // From here each step runs only while hr is a success, so hr keeps the first failure for the
    // report.
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(app.render_output_path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h));

    // GDI leaves the fourth byte as it likes; the picture is opaque.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;

    if (SUCCEEDED(hr)) {
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        hr = frame->SetPixelFormat(&format);
        // SetPixelFormat may write back a different format that the encoder prefers. The buffer is
        // laid out as BGRA, so any other answer ends the export.
        if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        // Rows of 32-bit pixels need no padding: 800 x 600 gives a stride of 3200 and a buffer of
        // 1920000 bytes.
        const UINT stride = static_cast<UINT>(w) * 4;
        hr =
            frame->WritePixels(static_cast<UINT>(h), stride, static_cast<UINT>(pixels.size()), pixels.data());
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();

    // The interfaces must be released before CoUninitialize closes COM on this thread.
    release(frame);
    release(encoder);
    release(stream);
    release(factory);
    if (com_started) CoUninitialize();
    if (FAILED(hr)) {
        std::snprintf(line, sizeof line, "preview PNG encode failed: HRESULT 0x%08lx, %ld x %ld\n",
                      static_cast<unsigned long>(hr), w, h);
        report(line);
        return false;
    }
    return true;
}

}  // namespace cad::desktop
