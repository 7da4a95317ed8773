// A click on the running viewer's canvas selects an entity and shows its properties: mouse and key
// messages go through the thread's queue to the canvas and the panel as the user's would.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "desktop/app_entry.h"
#include "desktop/app_state.h"
#include "desktop/canvas/camera.h"
#include "desktop/canvas/frame_buffer.h"
#include "desktop/canvas/marker_targets.h"
#include "desktop/canvas/markers.h"
#include "desktop/commands.h"
#include "desktop/properties_panel.h"
#include "desktop/search_run.h"
#include "tests/desktop/win/message_pump.h"

namespace cad::desktop {
namespace {

// Block TB: two lines (−5, ±5)–(5, ±5) and the attributes NO (at y 1) and SIG (at y −3). Model
// space: LINE 50 on WIRE from (0, 0) to (100, 0), TEXT 51 "K1" at (40, 30) and INSERT 60 of TB at
// (150, 0) with NO = X1 (ATTRIB 61) and SIG = S1 (ATTRIB 62).
std::string properties_dxf() {
    std::string out;
    const auto pair = [&out](int code, const std::string& value) {
        out += std::to_string(code) + "\n" + value + "\n";
    };
    const auto entity = [&](const char* kind, const char* handle, const char* layer) {
        pair(0, kind);
        pair(5, handle);
        pair(8, layer);
    };
    const auto points = [&](std::initializer_list<std::pair<int, double>> values) {
        for (const auto& [code, value] : values)
            pair(code, std::to_string(value));
    };
    const auto attribute = [&](const char* kind, const char* handle, double x, double y, const char* tag,
                               const char* value) {
        entity(kind, handle, "0");
        points({{10, x}, {20, y}, {30, 0}, {40, 2}});
        pair(1, value);
        if (std::string(kind) == "ATTDEF") pair(3, tag);
        pair(2, tag);
        pair(70, "0");
    };
    pair(0, "SECTION");
    pair(2, "BLOCKS");
    entity("BLOCK", "20", "0");
    pair(2, "TB");
    pair(70, "2");
    points({{10, 0}, {20, 0}, {30, 0}});
    pair(3, "TB");
    entity("LINE", "21", "0");
    points({{10, -5}, {20, -5}, {30, 0}, {11, 5}, {21, -5}, {31, 0}});
    entity("LINE", "22", "0");
    points({{10, -5}, {20, 5}, {30, 0}, {11, 5}, {21, 5}, {31, 0}});
    attribute("ATTDEF", "23", -4, 1, "NO", "");
    attribute("ATTDEF", "24", -4, -3, "SIG", "");
    entity("ENDBLK", "25", "0");
    pair(0, "ENDSEC");
    pair(0, "SECTION");
    pair(2, "ENTITIES");
    entity("LINE", "50", "WIRE");
    points({{10, 0}, {20, 0}, {30, 0}, {11, 100}, {21, 0}, {31, 0}});
    entity("TEXT", "51", "TEXT");
    points({{10, 40}, {20, 30}, {30, 0}, {40, 5}});
    pair(1, "K1");
    entity("INSERT", "60", "TERM");
    pair(66, "1");
    pair(2, "TB");
    points({{10, 150}, {20, 0}, {30, 0}});
    attribute("ATTRIB", "61", 146, 1, "NO", "X1");
    attribute("ATTRIB", "62", 146, -3, "SIG", "S1");
    entity("SEQEND", "63", "TERM");
    pair(0, "ENDSEC");
    pair(0, "EOF");
    return out;
}

// The colour of the selection's highlight.
constexpr COLORREF HIGHLIGHT = RGB(64, 160, 255);

class PropertiesPanel : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = test::write_temporary_file(
            (L"brenlow_properties_" + std::to_wstring(GetCurrentProcessId()) + L".dxf").c_str(),
            properties_dxf());
        ASSERT_FALSE(path_.empty());
        app.window_closing = false;
        window_ = start_viewer(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
        ASSERT_NE(window_, nullptr);
        test::pump();
        ASSERT_TRUE(test::open_and_wait(path_, 60));
        // Four pixels a unit, the wire's middle in the canvas's middle.
        app.camera.centre_x = 75;
        app.camera.centre_y = 0;
        app.camera.scale = 4;
        repaint();
    }
    void TearDown() override {
        select_result_row_hook = nullptr;
        search_run = SearchRunState{};
        test::close_viewer(window_);
        app.window_closing = false;
        app.loading = false;
        app.status_text.clear();
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    void repaint() {
        request_redraw();
        test::pump();
        if (app.canvas != nullptr) UpdateWindow(app.canvas);
        test::pump();
    }
    POINT screen_of(double x, double y) const {
        return {static_cast<LONG>(std::lround(screen_x_of(app.camera, x))),
                static_cast<LONG>(std::lround(screen_y_of(app.camera, y)))};
    }
    // Posts the messages of the left button to the canvas and dispatches them as the loop does.
    void click(POINT p, bool twice = false) {
        const LPARAM at = MAKELPARAM(p.x, p.y);
        PostMessageW(app.canvas, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(app.canvas, WM_LBUTTONUP, 0, at);
        if (twice) {
            PostMessageW(app.canvas, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            PostMessageW(app.canvas, WM_LBUTTONUP, 0, at);
        }
        test::pump();
        repaint();
    }
    void key(HWND target, WPARAM vk) {
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        test::pump();
        repaint();
    }
    static HWND panel_edit() { return FindWindowExW(properties_window_handle(), nullptr, L"EDIT", nullptr); }
    static std::wstring panel_text() {
        HWND edit = panel_edit();
        if (edit == nullptr) return {};
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    static COLORREF pixel(POINT p) {
        GdiFlush();
        const FrameBuffer& b = app.composed_buffer;
        const std::uint32_t v =
            static_cast<const std::uint32_t*>(b.pixels)[static_cast<std::size_t>(p.y) * b.width + p.x];
        return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    }

    HWND window_ = nullptr;
    std::wstring path_;
};

TEST_F(PropertiesPanel, ClicksSelectAndEscClears) {
    const POINT wire = screen_of(50, 0);
    const POINT block_top = screen_of(150, 5);
    const POINT block_bottom = screen_of(150, -5);
    const POINT empty = screen_of(75, -20);
    EXPECT_NE(pixel(wire), HIGHLIGHT);

    // A click two pixels off the wire selects it: its layer and length in the panel, its line
    // highlighted.
    click({wire.x, wire.y + 2});
    EXPECT_EQ(entity_selection.path, (std::vector<std::uint64_t>{0x50}));
    ASSERT_TRUE(properties_window_visible());
    std::wstring text = panel_text();
    EXPECT_NE(text.find(L"图层\tWIRE\r\n"), std::wstring::npos)
        << "panel: " << ::testing::PrintToString(text);
    EXPECT_NE(text.find(L"长度\t100.0000\r\n"), std::wstring::npos);
    EXPECT_EQ(pixel(wire), HIGHLIGHT);
    EXPECT_NE(pixel(block_top), HIGHLIGHT);

    // Ctrl+C in the panel copies its text.
    SetFocus(panel_edit());
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    keys[VK_CONTROL] |= 0x80;
    SetKeyboardState(keys);
    key(panel_edit(), 'C');
    keys[VK_CONTROL] &= 0x7f;
    SetKeyboardState(keys);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* copied = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    EXPECT_EQ(copied != nullptr ? std::wstring(copied) : std::wstring(), text);
    if (copied != nullptr) GlobalUnlock(data);
    CloseClipboard();

    // A click on the block reference selects the reference, highlighted whole: its attributes as
    // tag = value, and the line of its block that was hit.
    click(block_top);
    EXPECT_EQ(entity_selection.path, (std::vector<std::uint64_t>{0x60, 0x22}));
    text = panel_text();
    EXPECT_NE(text.find(L"块名\tTB\r\n"), std::wstring::npos) << "panel: " << ::testing::PrintToString(text);
    EXPECT_NE(text.find(L"属性\tNO = X1\r\n属性\tSIG = S1\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"块内对象\t直线\r\n"), std::wstring::npos);
    EXPECT_EQ(pixel(block_top), HIGHLIGHT);
    EXPECT_EQ(pixel(block_bottom), HIGHLIGHT);
    EXPECT_NE(pixel(wire), HIGHLIGHT);

    // A double click on it keeps the view and the selection.
    const double scale = app.camera.scale;
    click(block_top, true);
    EXPECT_EQ(app.camera.scale, scale);
    EXPECT_FALSE(entity_selection.empty());

    // Esc clears the selection, its highlight and the panel; the window stays as it was.
    key(app.canvas, VK_ESCAPE);
    EXPECT_TRUE(entity_selection.empty());
    EXPECT_EQ(panel_text(), PROPERTIES_EMPTY_TEXT);
    EXPECT_EQ(app.status_text, L"已取消选择");
    EXPECT_NE(pixel(block_top), HIGHLIGHT);
    EXPECT_FALSE(app.full_screen);

    // A click on nothing clears; a double click there fits the view.
    click(wire);
    EXPECT_FALSE(entity_selection.empty());
    click(empty);
    EXPECT_TRUE(entity_selection.empty());
    click(empty, true);
    EXPECT_DOUBLE_EQ(app.camera.scale, app.fit_scale);
    EXPECT_NE(app.camera.scale, scale);

    // The menu's entry hides the panel; a selection then leaves it hidden, until it is shown again.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(COMMAND_PROPERTIES, 0), 0);
    EXPECT_FALSE(properties_window_visible());
    click(screen_of(50, 0));
    EXPECT_FALSE(entity_selection.empty());
    EXPECT_FALSE(properties_window_visible());
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(COMMAND_PROPERTIES, 0), 0);
    EXPECT_TRUE(properties_window_visible());
    EXPECT_NE(panel_text().find(L"图层\tWIRE\r\n"), std::wstring::npos);
}

TEST_F(PropertiesPanel, EscStepsBackFromTheSelectionToFullScreen) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(106, 0), 0);
    ASSERT_TRUE(app.full_screen);
    repaint();
    click(screen_of(50, 0));
    ASSERT_FALSE(entity_selection.empty());
    key(app.canvas, VK_ESCAPE);
    EXPECT_TRUE(entity_selection.empty());
    EXPECT_TRUE(app.full_screen);
    key(app.canvas, VK_ESCAPE);
    EXPECT_FALSE(app.full_screen);
}

TEST_F(PropertiesPanel, AClickOnASearchMarkerPicksTheMarker) {
    std::uint32_t ids[4];
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    const std::u16string word = u"K1";
    ASSERT_EQ(preview_search_texts(app.current_snapshot, reinterpret_cast<const std::uint16_t*>(word.c_str()),
                                   1, 0, ids, 4, &total, &exact),
              0);
    ASSERT_EQ(total, 1u);
    ASSERT_EQ(preview_select_results(app.current_snapshot, ids, 1), 0);
    search_run = SearchRunState{};
    search_run.search_total = 1;
    search_run.result_rows.push_back(ids[0]);
    search_run.row_of_result[ids[0]] = 1;
    clear_marker_target_cache();
    repaint();

    // The marker's flag, near the text it marks.
    const POINT text = screen_of(42, 32);
    POINT flag{-1, -1};
    for (LONG dy = -60; dy <= 60 && flag.x < 0; dy += 2) {
        for (LONG dx = -60; dx <= 60; dx += 2) {
            if (marker_row_at(text.x + dx, text.y + dy) == 0) {
                flag = {text.x + dx, text.y + dy};
                break;
            }
        }
    }
    ASSERT_GE(flag.x, 0) << "no flag near the text";
    // The click on the flag is the marker's: it picks the result and leaves the selection alone.
    click(screen_of(50, 0));
    ASSERT_EQ(entity_selection.path, (std::vector<std::uint64_t>{0x50}));
    static std::vector<std::uint32_t>* picked_rows = nullptr;
    std::vector<std::uint32_t> picked;
    picked_rows = &picked;
    select_result_row_hook = [](std::uint32_t row) { picked_rows->push_back(row); };
    click(flag);
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(entity_selection.path, (std::vector<std::uint64_t>{0x50}));

    // Away from the flag a click selects as before.
    click(screen_of(150, 5));
    EXPECT_EQ(entity_selection.path.front(), 0x60u);
    EXPECT_EQ(picked.size(), 1u);
}

}  // namespace
}  // namespace cad::desktop
