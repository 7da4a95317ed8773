/*
 * Checks how display values read from storage or typed by a user become usable settings. Stored
 * numbers outside their range are replaced by defaults, while numbers applied directly are clamped
 * to the nearest bound, and the two rules are tested apart. Typed text goes through separate
 * parsers for numbers, a single folder and a folder list. The rest fixes the label font height and
 * the wording shown after a save succeeds or fails. Most tests are tables, one row to a case.
 */
#include "desktop/display_ini.h"
#include "desktop/measure_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cad::desktop {
namespace {

// Here 2 turns snapping on as 1 does, unlike light_canvas below, where only exactly 1 counts. The
// chosen kinds are kept while snapping is off, so switching it on again finds them. Kinds of -1, 0
// or an unknown bit give the default set.
TEST(DisplayIni, SnapChoicesBecomeEffective) {
    const struct {
        std::int32_t snaps, kinds;
        bool on;
        std::uint32_t effective;
    } cases[] = {
        {1, -1, true, SNAP_KINDS_DEFAULT},  // no file
        {0, PREVIEW_SNAP_ENDPOINT, false, PREVIEW_SNAP_ENDPOINT},
        {2, PREVIEW_SNAP_ENDPOINT | PREVIEW_SNAP_NEAREST, true, PREVIEW_SNAP_ENDPOINT | PREVIEW_SNAP_NEAREST},
        {1, 0, true, SNAP_KINDS_DEFAULT},                     // no kind: the default
        {1, PREVIEW_SNAP_ALL + 1, true, SNAP_KINDS_DEFAULT},  // an unknown bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snaps << " " << c.kinds);
        StoredDisplayValues stored;
        stored.snaps = c.snaps;
        stored.snap_kinds = c.kinds;
        DisplaySettings s;
        apply_stored_display_values(s, stored);
        EXPECT_EQ(s.snaps, c.on);
        EXPECT_EQ(s.snap_kinds, c.effective);
    }
}

// Width is accepted from 1 to 30 with default 10, and marker size from 50 to 180 with default 100.
// A value outside its range is not pulled to the bound: a stored width of 31 gives 10, not 30.
TEST(DisplayIni, StoredValuesBecomeEffective) {
    const struct {
        StoredDisplayValues stored;
        bool light;
        std::int32_t width, percent;
        bool persisted;
        // Rows that leave this out expect line weights off.
        bool line_weights = false;
    } cases[] = {
        {{0, -1, -1}, false, 10, 100, false},   // no file
        {{1, 7, 150}, true, 7, 150, true},      // all valid
        {{2, 1, 50}, false, 1, 50, true},       // only exactly 1 is light; lower bounds
        {{-1, 30, 180}, false, 30, 180, true},  // upper bounds
        {{1, 0, 100}, true, 10, 100, false},    // width out of range: the default, not the bound
        {{0, 31, 100}, false, 10, 100, false},
        {{0, 10, 49}, false, 10, 100, false},
        {{0, 10, 181}, false, 10, 100, false},
        {{0, 10, -1}, false, 10, 100, false},         // one key missing
        {{0, 7, 150, 1}, false, 7, 150, true, true},  // line weights on
        {{1, 7, 150, 2}, true, 7, 150, true, false},  // only exactly 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.light_canvas << " " << c.stored.route_line_width << " "
                                        << c.stored.marker_size_percent);
        DisplaySettings s;
        // Set before the call to show that applying stored values leaves the path alone.
        s.ini_path = L"x";
        apply_stored_display_values(s, c.stored);
        EXPECT_EQ(s.light_canvas, c.light);
        EXPECT_EQ(s.line_weights, c.line_weights);
        EXPECT_EQ(s.route_line_width, c.width);
        EXPECT_EQ(s.marker_size_percent, c.percent);
        // The raw stored numbers are kept even when refused. For a stored width of 31 the
        // effective width is 10, this field holds 31 and persist_succeeded is false.
        EXPECT_EQ(s.persisted_route_line_width, c.stored.route_line_width);
        EXPECT_EQ(s.persisted_marker_size_percent, c.stored.marker_size_percent);
        EXPECT_EQ(s.persist_succeeded, c.persisted);
        EXPECT_EQ(s.ini_path, L"x");
    }
}

// One input is tried against both ranges: 45 is above the width limit and becomes 30, but below
// the size limit and becomes 50. 150 is too wide yet a valid size.
TEST(DisplayIni, ApplyingClampsToTheNearestBound) {
    const struct {
        std::int32_t in, width, percent;
    } cases[] = {{45, 30, 50},   {20, 20, 50}, {0, 1, 50},    {-5, 1, 50},
                 {200, 30, 180}, {7, 7, 50},   {150, 30, 150}};
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_route_line_width(c.in), c.width) << c.in;
        EXPECT_EQ(clamp_marker_size_percent(c.in), c.percent) << c.in;
    }
}

// One sign and then digits up to the end are accepted; blanks, a second sign or trailing letters
// refuse the text. Numbers too large for 32 bits stop at the nearest limit instead of wrapping.
// Setting ranges are not applied at this stage: "-3" comes back as -3, and the clamp functions do
// that separately.
TEST(DisplayIni, EditNumbers) {
    const struct {
        const wchar_t* text;
        // No value means the text is not a number, which must stay distinct from a typed 0.
        std::optional<std::int32_t> value;
    } cases[] = {
        {L"7", 7},
        {L"007", 7},
        {L"+12", 12},
        {L"-3", -3},
        {L"99999999999", 2147483647},
        {L"-99999999999", -2147483647 - 1},
        {L"2147483648", 2147483647},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"12abc", std::nullopt},
        {L"abc", std::nullopt},
        {L" 7", std::nullopt},
        {L"7 ", std::nullopt},
        {L"1.5", std::nullopt},
        {L"+-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_settings_number(c.text), c.value) << testing::PrintToString(std::wstring(c.text));
}

// The height is 12 pixels at 100 percent and 96 dpi, scaled by both and rounded to nearest: 180
// percent gives 21.6, so 22, and 55 percent gives 6.6, so 7. The sign is negative because Windows
// font calls read a negative height as character height, not cell height.
TEST(DisplayIni, MarkerLabelFontFollowsTheSize) {
    const struct {
        std::int32_t percent;
        std::uint32_t dpi;
        std::int32_t height;
    } cases[] = {{50, 96, -6}, {100, 96, -12}, {180, 96, -22}, {50, 144, -9}, {100, 144, -18}, {55, 96, -7}};
    for (const auto& c : cases)
        EXPECT_EQ(marker_label_font_height(c.percent, c.dpi), c.height) << c.percent << " @" << c.dpi;
}

// In the first pair, false reports that the values were applied but could not be saved. In the
// second pair, false is a neutral hint that changes are saved automatically.
TEST(DisplayIni, StatusTexts) {
    EXPECT_STREQ(display_settings_status_text(true), L"显示参数已保存 · 下次打开继续使用");
    EXPECT_STREQ(display_settings_status_text(false), L"显示参数已应用 · 无法保存到本机");
    EXPECT_STREQ(settings_window_status_line(true), L"即时生效 · 已保存到本机");
    EXPECT_STREQ(settings_window_status_line(false), L"调整后自动保存到本机");
}

// Blanks are trimmed, one surrounding pair of quotes is removed, and blanks are trimmed again. In
// the quoted C:\x row the outer blanks go first, then the quotes, then the blanks that stood
// inside them.
TEST(DisplayIni, PlotStyleFolderAsTyped) {
    const struct {
        const wchar_t* typed;
        const wchar_t* folder;
    } cases[] = {
        {L"", L""},
        {L"   ", L""},
        {L"D:\\CAD\\Plot Styles", L"D:\\CAD\\Plot Styles"},
        {L"  D:\\styles\t", L"D:\\styles"},
        {L"\"C:\\My Styles\"", L"C:\\My Styles"},  // a path copied from Explorer
        {L" \" C:\\x \" ", L"C:\\x"},
        {L"\u3000D:\\样式\u3000", L"D:\\样式"},  // ideographic blanks of a Chinese keyboard
        {L"\"", L"\""},                          // a lone quote is not a pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(plot_style_folder_of(c.typed), c.folder) << static_cast<const void*>(c.typed);
}

// The text is split at semicolons, pieces that are empty after cleaning are dropped, and a repeat
// is dropped in favour of its first place. "B;A;B" gives B, A and is written back as "B;A", so the
// order the user typed survives.
TEST(DisplayIni, ReferenceFoldersAsTypedAndKept) {
    const struct {
        const wchar_t* typed;
        std::vector<std::wstring> folders;
        const wchar_t* kept;  // as written to ReferenceFolders and shown again
    } cases[] = {
        {L"", {}, L""},
        {L" ; ;", {}, L""},
        {L"D:\\Plans", {L"D:\\Plans"}, L"D:\\Plans"},
        // In order, each cleaned as a typed folder is, with no empty pieces between.
        {L"D:\\Plans; \"E:\\Site Plans\" ;;C:\\底图\u3000",
         {L"D:\\Plans", L"E:\\Site Plans", L"C:\\底图"},
         L"D:\\Plans;E:\\Site Plans;C:\\底图"},
        // A repeat is looked in once, where it first stands.
        {L"B;A;B", {L"B", L"A"}, L"B;A"},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> folders = reference_folders_of(c.typed);
        EXPECT_EQ(folders, c.folders) << static_cast<const void*>(c.typed);
        // The kept form joins the cleaned folders with bare semicolons; the blanks and quotes
        // around a typed piece are not written back.
        EXPECT_EQ(reference_folders_text(folders), c.kept);
        // What is kept reads back as the same list.
        EXPECT_EQ(reference_folders_of(reference_folders_text(folders)), folders);
    }
}

}  // namespace
}  // namespace cad::desktop
