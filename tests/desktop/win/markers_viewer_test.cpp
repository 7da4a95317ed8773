// Markers of a real selection in the running viewer: a small drawing is opened, searched and selected
// through the core, and the painted canvas is compared with what the marker drawing recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/markers.h"
#include "desktop/diagnostics.h"
#include "tests/desktop/win/message_pump.h"

namespace cad::desktop {
namespace {

// TEXT "K1" at (0, 0) and (100, 0) on layer A, "K12" at (50, 40) and "H" (height 10) at (50, −40) on
// layer B, other heights 5, and a rectangle of lines (−20, −60)–(130, 60) on layer 0.
std::string markers_viewer_dxf() {
    std::string out;
    // Each DXF pair is the group code on one line and its value on the next: pair(8, "A") adds
    // "8\nA\n".
    const auto pair = [&out](int code, const std::string& value) {
        out += std::to_string(code) + "\n" + value + "\n";
    };
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    int handle = 0x40;
    const auto text = [&](const char* layer, double x, double y, double h, const char* value) {
        pair(0, "TEXT");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", handle++);
        pair(5, hex);
        pair(8, layer);
        pair(10, std::to_string(x));
        pair(20, std::to_string(y));
        pair(30, "0");
        pair(40, std::to_string(h));
        pair(1, value);
    };
    text("A", 0, 0, 5, "K1");
    text("A", 100, 0, 5, "K1");
    text("B", 50, 40, 5, "K12");
    text("B", 50, -40, 10, "H");
    // The first corner is repeated as the fifth, so line i can run from corner i to i + 1 and the
    // last one closes the rectangle.
    const double corners[5][2] = {{-20, -60}, {130, -60}, {130, 60}, {-20, 60}, {-20, -60}};
    for (int i = 0; i < 4; ++i) {
        pair(0, "LINE");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", handle++);
        pair(5, hex);
        pair(8, "0");
        pair(10, std::to_string(corners[i][0]));
        pair(20, std::to_string(corners[i][1]));
        pair(11, std::to_string(corners[i + 1][0]));
        pair(21, std::to_string(corners[i + 1][1]));
    }
    pair(0, "ENDSEC");
    pair(0, "EOF");
    return out;
}

// Reads one pixel of the composed buffer in COLORREF order, the order of the recorded samples. The
// buffer keeps red in the high byte, so red and blue trade places: 0x112233 comes back as
// 0x332211. The GDI queue is flushed first, since the memory is read directly. Nothing checks the
// range here: x and y must lie inside the buffer.
std::uint32_t markers_viewer_pixel(int x, int y) {
    GdiFlush();
    const FrameBuffer& b = app.composed_buffer;
    const std::uint32_t p =
        static_cast<const std::uint32_t*>(b.pixels)[static_cast<std::size_t>(y) * b.width + x];
    return ((p >> 16) & 0xff) | (p & 0xff00) | ((p & 0xff) << 16);
}

// Starts a viewer for each test and closes it afterwards. The app and search_run globals outlive
// the window, so TearDown puts back what a test changed in them that could reach the next one.
class MarkersViewer : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        // The process id keeps test programs running at the same time from sharing a file.
        path_ = std::wstring(folder) + L"brenlow_markers_" + std::to_wstring(GetCurrentProcessId()) + L".dxf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it.
        std::ofstream(path_.c_str(), std::ios::binary) << markers_viewer_dxf();
        app.window_closing = false;
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        test::pump();
    }
    void TearDown() override {
        search_run = SearchRunState{};
        test::close_viewer(window_);
        app.window_closing = false;
        app.loading = false;
        app.status_text.clear();
        DeleteFileW(path_.c_str());
    }
    // Searches the texts category for a word, selects every hit and lists them in order.
    std::uint32_t select(const std::u16string& word) {
        // A failed search or selection returns 0, which the caller's check of the hit count then
        // reports.
        std::uint32_t ids[64];
        std::uint32_t total = 0;
        std::uint32_t exact = 0;
        if (preview_search_texts(app.current_snapshot, reinterpret_cast<const std::uint16_t*>(word.c_str()),
                                 1, 0, ids, 64, &total, &exact) != 0)
            return 0;
        // The total may be larger than the array. Only the first 64 hits are then selected and
        // listed, while search_total and the returned value keep the full count.
        const std::uint32_t n = std::min<std::uint32_t>(total, 64);
        if (preview_select_results(app.current_snapshot, ids, n) != 0) return 0;
        search_run = SearchRunState{};
        search_run.search_total = total;
        for (std::uint32_t i = 0; i < n; ++i) {
            search_run.result_rows.push_back(ids[i]);
            // Rows count from 1 here but from 0 in result_rows: the third hit is result_rows[2]
            // and has row 3.
            search_run.row_of_result[ids[i]] = i + 1;
        }
        // Targets resolved for an earlier selection must not answer for the new one.
        clear_marker_target_cache();
        return total;
    }
    // Returns once the canvas has been painted: the first pump handles the redraw request,
    // UpdateWindow forces a paint still outstanding, and the second pump handles whatever that
    // posted.
    void repaint() {
        request_redraw();
        test::pump();
        if (app.canvas != nullptr) UpdateWindow(app.canvas);
        test::pump();
    }
    // The scale is in pixels per drawing unit, so at 4 the two K1 texts, 100 units apart, are 400
    // pixels apart.
    void view(double cx, double cy, double scale) {
        app.camera.centre_x = cx;
        app.camera.centre_y = cy;
        app.camera.scale = scale;
        repaint();
    }

    HWND window_ = nullptr;
    std::wstring path_;
};

TEST_F(MarkersViewer, AlphaSamplesMatchThePaintedCanvas) {
    ASSERT_TRUE(test::open_and_wait(path_, 60));
    // The search matches parts of a text: both K1 and also K12 contain the word, which makes
    // three.
    ASSERT_EQ(select(u"K1"), 3u);
    view(50, 0, 4);
    ASSERT_EQ(current_selection().markers.size(), 3u);
    EXPECT_EQ(place_markers_on_screen(), 0u);
    // With a redraw still pending, the buffer and the samples could belong to different views.
    ASSERT_FALSE(app.scene_dirty);
    ASSERT_FALSE(marker_alpha_samples.empty());
    ASSERT_LE(marker_alpha_samples.size(), MARKER_ALPHA_SAMPLE_LIMIT);
    const int header = header_band_height(app.current_dpi);
    int compared = 0;
    for (const MarkerAlphaSample& s : marker_alpha_samples) {
        // Samples under the header band or outside the buffer have no marker pixel to compare, and
        // reading outside would leave the pixel memory.
        if (s.y < header || s.x < 0 || s.y < 0 || s.x >= app.composed_buffer.width ||
            s.y >= app.composed_buffer.height)
            continue;
        const std::uint32_t painted = markers_viewer_pixel(s.x, s.y);
        // Each channel is compared on its own, because a difference of 1 in the top one would be
        // 65536 in the whole value. Two steps are allowed for rounding in the blend.
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((painted >> shift) & 0xff),
                        static_cast<int>((s.blended_colour >> shift) & 0xff), 2)
                << s.part << " of marker " << s.marker_index;
        ++compared;
    }
    // Without this the test would pass even if every sample had been skipped.
    EXPECT_GT(compared, 0);

    // Each flag points at the ink of its texts.
    const SelectionSource selection = current_selection();
    for (const SearchMarker& marker : selection.markers) {
        const MarkerTarget& t = resolve_marker_target(*marker_item(selection, marker), marker);
        EXPECT_TRUE(t.resolved);
        EXPECT_TRUE(t.glyph_ink);
        EXPECT_TRUE(t.rendered);
        EXPECT_EQ(t.text_indices.size(), 1u);
    }
}

TEST_F(MarkersViewer, AnchorOfH) {
    ASSERT_TRUE(test::open_and_wait(path_, 60));
    ASSERT_EQ(select(u"H"), 1u);
    // H is 10 units high, so scale 10 makes it 100 pixels tall and scale 80 makes it 800. At the
    // larger size the target is still rendered, but no glyph ink is expected.
    const struct {
        const char* name;
        double scale;
        bool glyph_ink;
    } cases[] = {
        {"about 100 px tall", 10, true},
        {"about 800 px tall", 80, false},
    };
    for (const auto& c : cases) {
        // The view is centred on half the height of H: its base is at −40 and it is 10 high, which
        // gives −35.
        view(50, -35, c.scale);
        const SelectionSource selection = current_selection();
        ASSERT_EQ(selection.markers.size(), 1u);
        const SearchMarker& marker = selection.markers[0];
        const MarkerPlacement p = place_marker(*marker_item(selection, marker), marker);
        const MarkerTarget& t = resolve_marker_target(*marker_item(selection, marker), marker);
        ASSERT_TRUE(p.visible) << c.name;
        EXPECT_EQ(t.glyph_ink, c.glyph_ink) << c.name;
        EXPECT_TRUE(t.rendered) << c.name;
        if (c.glyph_ink) {
            // The anchor has to be at mid-height of the letter. At scale 10 the 2 pixels allowed
            // are 0.2 drawing units.
            EXPECT_NEAR(p.anchor_y, screen_y_of(app.camera, -35.0), 2.0) << c.name;
        }
    }
}

}  // namespace
}  // namespace cad::desktop
