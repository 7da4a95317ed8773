// A DXF whose only picture is an OLE2FRAME, rendered by the program itself with --render-preview: the
// frame's left half shows red and its right half blue, as the embedded 4 x 2 bitmap has them.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/desktop/win/png_pixels.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/ole_payload_builder.h"

namespace cad::desktop {
namespace {

using cad::test::OleBytes;

// The 4 x 2 bitmap: left half red, right half blue.
OleBytes frame_render_bitmap() {
    std::vector<std::uint8_t> rgb;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(column < 2 ? 255 : 0), 0,
                                   static_cast<std::uint8_t>(column < 2 ? 0 : 255)});
    }
    return cad::test::bmp_file(4, 2, rgb);
}

// A 2000 drawing with one OLE2FRAME, corners (0, 10) and (20, 0), whose native stream holds the
// bitmap, and a short line at the origin.
std::vector<std::uint8_t> frame_render_drawing() {
    constexpr double corners[4][3] = {{0, 10, 0}, {20, 10, 0}, {20, 0, 0}, {0, 0, 0}};
    OleBytes payload = cad::test::ole2frame_test_header(0x80, corners);
    const OleBytes file =
        cad::test::ole_test_file({{u"\x01Ole10Native", cad::test::ole_native_stream(frame_render_bitmap())}});
    payload.insert(payload.end(), file.begin(), file.end());
    return cad::test::write_dxf_pairs(cad::test::ole2frame_test_drawing(payload),
                                      cad::test::DxfWriteFormat::AsciiCrLf);
}

struct FrameInkBox {
    long count = 0;
    UINT left = ~0u, top = ~0u, right = 0, bottom = 0;  // inclusive

    void add(UINT x, UINT y) {
        ++count;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

// Runs the program and answers its exit code (or a negative number when it could not run).
long frame_render_run(const std::wstring& exe, const std::wstring& drawing, const std::wstring& png) {
    std::wstring command = L"\"" + exe + L"\" --render-preview \"" + drawing + L"\" \"" + png + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    long result = -2;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

TEST(OleFrameRender, RedAndBlueHalves) {
    const wchar_t* exe = _wgetenv(L"BRENLOW_EXE_W");
    if (exe == nullptr || exe[0] == 0) GTEST_SKIP() << "BRENLOW_EXE_W is not set";
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring stem =
        std::wstring(folder) + L"brenlow_ole_frame_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring drawing = stem + L".dxf";
    const std::wstring png_path = stem + L".png";
    const std::vector<std::uint8_t> bytes = frame_render_drawing();
    HANDLE handle = CreateFileW(drawing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const bool stored =
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
        written == bytes.size();
    CloseHandle(handle);
    ASSERT_TRUE(stored);
    DeleteFileW(png_path.c_str());

    EXPECT_EQ(frame_render_run(exe, drawing, png_path), 0);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    test::DecodedPng png;
    const bool decoded = test::decode_png_file(png_path, png);
    CoUninitialize();
    DeleteFileW(drawing.c_str());
    DeleteFileW(png_path.c_str());
    ASSERT_TRUE(decoded);

    FrameInkBox red, blue;
    for (UINT y = 0; y < png.height; ++y) {
        for (UINT x = 0; x < png.width; ++x) {
            const std::uint32_t c = png.rgb(x, y);
            const unsigned r = c >> 16, g = (c >> 8) & 255, b = c & 255;
            if (r > 200 && g < 60 && b < 60) red.add(x, y);
            if (b > 200 && r < 60 && g < 60) blue.add(x, y);
        }
    }
    ASSERT_GT(red.count, 1000);
    ASSERT_GT(blue.count, 1000);
    // The frame spans from the red ink's left edge to the blue ink's right edge, 2 : 1 like its
    // corners; the picture may be smoothed, so the colours are read a quarter in from each side.
    const UINT left = red.left;
    const UINT right = blue.right;
    const UINT top = std::min(red.top, blue.top);
    const UINT bottom = std::max(red.bottom, blue.bottom);
    ASSERT_GT(right, left);
    EXPECT_NEAR((right - left + 1.0) / (bottom - top + 1.0), 2.0, 0.05);
    const UINT quarter = left + (right - left) / 4;
    const UINT three_quarters = left + 3 * (right - left) / 4;
    const UINT middle = (top + bottom) / 2;
    EXPECT_EQ(png.rgb(quarter, middle), 0xFF0000u);
    EXPECT_EQ(png.rgb(three_quarters, middle), 0x0000FFu);
    // Red only in the left half and blue only in the right half, give or take the smoothing across
    // the middle (Wine's GDI+ blends a source pixel later than Windows does: up to an eighth of the
    // frame here).
    const UINT half = left + (right - left) / 2;
    const UINT blend = (right - left) / 8 + 2;
    EXPECT_LT(red.right, half + blend);
    EXPECT_GT(blue.left + blend, half);
}

}  // namespace
}  // namespace cad::desktop
