/*
 * Checks the helpers behind the properties panel, first one by one against tables of cases, then
 * together on a drawing. The last test opens a DXF through the preview API, builds its snap index,
 * turns layer visibility into hidden rows and a scale into an aperture, and picks entities with
 * both. The handles a pick returns form a path from outer to inner object, and the same kind of
 * path asks for the panel text.
 */
#include "desktop/properties_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "tests/support/fixtures.h"

namespace cad::desktop {
namespace {

// The expected values follow 4 pixels at 96 dpi, scaled by dpi / 96 and divided by the scale: 4 ×
// 2 / 10 = 0.8 units at scale 10 and 192 dpi. A scale that is zero, negative, infinite or not a
// number gives 0. So does 1e-310, because 4 / 1e-310 is beyond the largest double and would come
// out infinite.
TEST(PropertiesPanel, PickApertureInDrawingUnits) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double scale;
        std::uint32_t dpi;
        double expected;
    } cases[] = {
        {"one pixel a unit", 1.0, 96, 4.0},     {"zoomed in", 10.0, 96, 0.4},
        {"zoomed out", 0.01, 96, 400.0},        {"twice the dpi: twice the pixels", 10.0, 192, 0.8},
        {"an unknown dpi is 96", 10.0, 0, 0.4}, {"no scale", 0.0, 96, 0.0},
        {"negative scale", -2.0, 96, 0.0},      {"scale not a number", std::nan(""), 96, 0.0},
        {"infinite scale", inf, 96, 0.0},       {"an aperture past the doubles", 1e-310, 96, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pick_aperture(c.scale, c.dpi), c.expected) << c.name;
}

// The result swaps shown for hidden row by row. Any non-zero flag counts as shown, so the 2
// becomes 0, which flipping the lowest bit would get wrong.
TEST(PropertiesPanel, HiddenRowsAreTheLayersNotShown) {
    EXPECT_EQ(hidden_layer_rows(std::vector<std::uint8_t>{1, 0, 1, 0, 2}),
              (std::vector<std::uint8_t>{0, 1, 0, 1, 0}));
    EXPECT_TRUE(hidden_layer_rows({}).empty());
}

// The range starting at first is cut to the array: first 8 and count 5 in an array of 10 leave 8
// and 9. The end must not be computed as a plain 32-bit sum, since 3 + 4294967295 wraps to 2 and
// would lose the expected 3 and 4.
TEST(PropertiesPanel, RecordIndexesStayInTheArrays) {
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    const struct {
        const char* name;
        std::uint32_t first;
        std::uint32_t count;
        std::size_t size;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"inside", 2, 3, 10, {2, 3, 4}},
        {"up to the end", 7, 3, 10, {7, 8, 9}},
        {"past the end", 8, 5, 10, {8, 9}},
        {"starting at the end", 10, 1, 10, {}},
        {"none", 4, 0, 10, {}},
        {"empty array", 0, 3, 0, {}},
        {"count that wraps", 3, max, 5, {3, 4}},
        {"first far past", max, 2, 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selection_record_indexes(c.first, c.count, c.size), c.expected) << c.name;
}

// A lone line feed becomes CR LF, one already preceded by CR is not doubled, and a last row
// without a line feed gets none. Empty text is replaced by the placeholder.
TEST(PropertiesPanel, TextLinesEndAsTheEditShowsThem) {
    const struct {
        const char* name;
        std::u16string core;
        std::wstring expected;
    } cases[] = {
        {"nothing", u"", PROPERTIES_EMPTY_TEXT},
        {"rows", u"类型\t直线 (LINE)\n长度\t120\n", L"类型\t直线 (LINE)\r\n长度\t120\r\n"},
        {"last row without its line feed", u"图层\tWIRE", L"图层\tWIRE"},
        {"line ends already in CR LF", u"a\tb\r\nc\td\r\n", L"a\tb\r\nc\td\r\n"},
        {"indented rows inside a reference", u"块内对象\t属性\n  标记\tSIG\n",
         L"块内对象\t属性\r\n  标记\tSIG\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(properties_panel_text(c.core), c.expected) << c.name;
}

// The iterators of a string leave out its terminator, so the zero is added by hand. The vector
// owns the units: a pointer from data() on the returned temporary lasts only until the end of the
// calling statement.
std::vector<std::uint16_t> utf16_path(const std::filesystem::path& path) {
    const std::u16string text = path.u16string();
    std::vector<std::uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::wstring panel_text_of(const PreviewSnapshot* snapshot, const std::vector<std::uint64_t>& path) {
    const auto depth = static_cast<std::uint32_t>(path.size());
    // The first call has no buffer and only asks for the length. That length leaves out the
    // terminator, hence the extra unit in the buffer and in the capacity of the second call; the
    // resize afterwards cuts it off again.
    const std::uint32_t length = preview_get_properties_text(snapshot, path.data(), depth, nullptr, 0);
    std::u16string units(length + 1, u'\0');
    preview_get_properties_text(snapshot, path.data(), depth, reinterpret_cast<std::uint16_t*>(units.data()),
                                length + 1);
    units.resize(length);
    return properties_panel_text(units);
}

// The panel drawing: a wire LINE on layer WIRE from (0, 0) to (120, 0), and a terminal INSERT at
// (130, -2) whose attributes NO = X0:0 (at y 3) and SIG = S0 (at y -4) sit on layer 0.
TEST(PropertiesPanel, ClicksOnThePanelDrawing) {
    const std::filesystem::path file = cad::test::fixtures_root() / "other_writers" / "terminals20.dxf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "fixture absent: " << file;
    PreviewSnapshot* snapshot = nullptr;
    ASSERT_EQ(preview_open_drawing(utf16_path(file).data(), &snapshot, nullptr), 0);
    PreviewSnapIndex* index = nullptr;
    ASSERT_EQ(preview_build_snap_index(snapshot, &index), 0);

    std::vector<std::uint8_t> shown(preview_count_layers(snapshot), 1);
    std::uint32_t wire_row = 0;
    const SceneLayer* layers = preview_get_layers(snapshot);
    const std::uint16_t* names = preview_get_layer_names(snapshot);
    for (std::uint32_t r = 0; r < shown.size(); ++r) {
        // The names of all layers lie in one array of 16-bit units, so each is cut out by its
        // start and length and not by a terminator.
        if (std::u16string(reinterpret_cast<const char16_t*>(names) + layers[r].name_start,
                           layers[r].name_length) == u"WIRE")
            wire_row = r;
    }
    std::vector<std::uint8_t> wire_hidden = shown;
    wire_hidden[wire_row] = 0;

    // Ten pixels a unit: the aperture is 0.4 units.
    const double aperture = pick_aperture(10.0, 96);
    // The aperture of 0.4 separates the second case from the third: 0.3 units off the wire still
    // hits, 0.6 misses. A hit inside the block reference expects two handles, the INSERT 0x3D and
    // then its attribute 0x40.
    const struct {
        const char* name;
        double x;
        double y;
        const std::vector<std::uint8_t>* visibility;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"on the wire", 60.0, 0.0, &shown, {0x3B}},
        {"three pixels off the wire", 60.0, 0.3, &shown, {0x3B}},
        {"six pixels off the wire", 60.0, 0.6, &shown, {}},
        {"the wire's layer hidden", 60.0, 0.0, &wire_hidden, {}},
        {"on the terminal's SIG attribute", 130.2, -3.6, &shown, {0x3D, 0x40}},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> hidden = hidden_layer_rows(*c.visibility);
        std::uint64_t path[17] = {};
        const std::int32_t depth = preview_pick_entity(snapshot, index, c.x, c.y, aperture, hidden.data(),
                                                       static_cast<std::uint32_t>(hidden.size()), path, 17);
        // A negative depth must end the test here, as path + depth would otherwise lie before the
        // array. Depth 0 means no hit and gives the empty vector that the misses expect.
        ASSERT_GE(depth, 0) << c.name;
        EXPECT_EQ(std::vector<std::uint64_t>(path, path + depth), c.expected) << c.name;
    }

    // The panel: the wire's layer and length; the terminal's attributes as tag = value and the
    // attribute hit inside it.
    const std::wstring wire = panel_text_of(snapshot, {0x3B});
    EXPECT_NE(wire.find(L"图层\tWIRE\r\n"), std::wstring::npos);
    EXPECT_NE(wire.find(L"长度\t120.0000\r\n"), std::wstring::npos);
    const std::wstring terminal = panel_text_of(snapshot, {0x3D, 0x40});
    EXPECT_NE(terminal.find(L"块名\tTB\r\n"), std::wstring::npos);
    // Both attribute rows are searched for as one string, so their order and that nothing stands
    // between them are checked too.
    EXPECT_NE(terminal.find(L"属性\tNO = X0:0\r\n属性\tSIG = S0\r\n"), std::wstring::npos);
    EXPECT_NE(terminal.find(L"块内对象\t属性\r\n"), std::wstring::npos);

    // A block reference is highlighted whole: its block's records and its attributes' texts.
    PreviewEntityRecords records{};
    ASSERT_EQ(preview_get_entity_records(snapshot, 0x3D, &records), 1);
    EXPECT_GT(records.segment_count, 0u);
    // The two texts are the attributes NO and SIG.
    EXPECT_EQ(records.text_count, 2u);

    preview_release_snap_index(index);
    preview_release_snapshot(snapshot);
}

}  // namespace
}  // namespace cad::desktop
