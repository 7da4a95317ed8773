#include "desktop/capture.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/main_window.h"
#include "tests/desktop/win/message_pump.h"
#include "tests/desktop/win/png_pixels.h"

namespace cad::desktop {
namespace {

using test::pump;
// A window with a stand-in drawing whose scene is empty: the capture shows the background and the header.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        // The address is that of an int, so it serves only as a non-null pointer and must not be
        // read through. TearDown nulls it before the viewer closes.
        app.current_snapshot = reinterpret_cast<PreviewSnapshot*>(&stand_in_);
        app.current_scene = SceneSource{};
        layout_main_window();
        pump();
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path_ = std::wstring(folder) + L"brenlow_capture_test.png";
        // A file left by an earlier run could otherwise be decoded in place of the one under test.
        DeleteFileW(path_.c_str());
    }
    void TearDown() override {
        app.current_snapshot = nullptr;
        app.current_scene = SceneSource{};
        app.display_settings.light_canvas = false;
        app.render_output_path.clear();
        test::close_viewer(window_);
        DeleteFileW(path_.c_str());
        CoUninitialize();
    }
    HWND window_ = nullptr;
    int stand_in_ = 0;
    std::wstring path_;
};

TEST_F(Capture, OpaqueLightAndDarkCanvases) {
    for (const bool light : {false, true}) {
        app.display_settings.light_canvas = light;
        app.scene_dirty = true;
        app.render_output_path = path_;
        ASSERT_TRUE(save_canvas_png()) << light;
        test::DecodedPng png;
        ASSERT_TRUE(test::decode_png_file(path_, png));
        RECT client;
        GetClientRect(app.canvas, &client);
        EXPECT_EQ(png.width, static_cast<UINT>(client.right));
        EXPECT_EQ(png.height, static_cast<UINT>(client.bottom));
        std::size_t transparent = 0;
        // Alpha is the fourth byte of a BGRA pixel, hence the start at 3 and the step of 4.
        for (std::size_t i = 3; i < png.bgra.size(); i += 4)
            transparent += png.bgra[i] != 255;
        EXPECT_EQ(transparent, 0u) << light;
        // Below the header band, where nothing is drawn.
        const std::size_t at = (static_cast<std::size_t>(png.height - 10) * png.width + 10) * 4;
        const std::uint32_t expected = light ? 0xf4f7fbu : 0x091321u;
        // Bytes are stored blue first: 21 13 09 in the dark picture becomes 0x091321.
        const std::uint32_t got = (png.bgra[at + 2] << 16) | (png.bgra[at + 1] << 8) | png.bgra[at];
        EXPECT_EQ(got, expected) << light;
    }
}

TEST_F(Capture, EncoderFailureIsReported) {
    app.render_output_path = L"C:\\no\\such\\folder\\out.png";
    EXPECT_FALSE(save_canvas_png());
}

}  // namespace
}  // namespace cad::desktop
