// The index and bookkeeping objects of the shared loop (IDBUFFER, LAYER_INDEX, TABLEGEOMETRY,
// BREAKDATA, CELLSTYLEMAP, ...) on pair scripts, in every file format, each followed by a
// dictionary that must read whole.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using IndexPairs = std::vector<DxfTestPair>;

// Checks how scripts of group-code pairs turn into IndexObject values. A case joins an object name
// and its pairs with a callback; the runner puts a handle in front, reads the object back in the
// write formats and hands the result to the callback. Callbacks reach the data of one kind through
// index_kind, or through cell_styles_of for cell style maps, and the owner, reactors and extension
// dictionary through the common part. Cell style scripts are put together by small helpers,
// because groups that come before the first style are dropped.
struct IndexObjectCase {
    const char* what;
    const char* name;
    IndexPairs pairs;
    std::function<void(const IndexObject&)> check;
    bool ascii_only = false;  // values a binary file cannot hold
};

// Reads each case once per format. A null result trips ASSERT_NE, which returns from this helper,
// so the formats and cases after it do not run; the two SCOPED_TRACE lines name the case and
// format in the failure message.
void run_index_object_cases(const std::vector<IndexObjectCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            // A case with text in a numeric group can only be written as text, so it runs in the
            // plain ASCII format alone.
            if (c.ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
            SCOPED_TRACE(test::dxf_write_format_name(format));
            // The handle goes in front of the case's own pairs because the lookup below asks for
            // the object with handle A1.
            IndexPairs all{{5, "A1"}};
            all.insert(all.end(), c.pairs.begin(), c.pairs.end());
            const auto read = test::read_object_in_section(c.name, all, format);
            const IndexObject* o = test::object_read_whole<IndexObject>(read, 0xA1);
            ASSERT_NE(o, nullptr);
            c.check(*o);
        }
    }
}

// Returns the alternative K of the object's kind. On a mismatch it records a non-fatal failure and
// returns an empty K, so the calling check can go on; that fallback is static because a reference
// to it leaves the function. Callers should assert a list's size before indexing, since the
// fallback's lists are empty.
template <class K>
const K& index_kind(const IndexObject& o) {
    static const K empty{};
    const K* k = std::get_if<K>(&o.kind);
    EXPECT_NE(k, nullptr) << "kind " << o.kind.index();
    return k ? *k : empty;
}

TEST(DxfIndexObjects, SharedLoop) {
    run_index_object_cases({
        {"an id buffer: the first 330 outside the reactors is the owner, later ones ids",
         "IDBUFFER",
         {{102, "{ACAD_REACTORS"},
          {330, "1E"},
          {102, "}"},
          {330, "1F"},
          {100, "AcDbIdBuffer"},
          {330, "2A"},
          {330, "2B"}},
         [](const IndexObject& o) {
             // The 330 between the braces goes to the reactors and does not count as the first 330
             // of the object, so the owner is still open when the group closes.
             EXPECT_EQ(o.common.reactors, std::vector<Handle>{0x1E});
             EXPECT_EQ(o.common.owner, 0x1Fu);
             // The extra parentheses keep the macro from splitting its argument at the comma
             // between the two handles.
             EXPECT_EQ(index_kind<IndexIdBuffer>(o).ids, (std::vector<Handle>{0x2A, 0x2B}));
         }},
        {"a layer index: the first 90 is not used, a 360 closes the pending entry",
         "LAYER_INDEX",
         {{100, "AcDbIndex"},
          {40, "3.25"},
          {100, "AcDbLayerIndex"},
          {8, "0"},
          {360, "A0"},
          {90, "3"},
          {8, "A"},
          {360, "A1"},
          {90, "7"},
          {360, "A2"}},
         [](const IndexObject& o) {
             const auto& k = index_kind<IndexLayerIndex>(o);
             ASSERT_EQ(k.entries.size(), 3u);
             // The 90 with value 3 follows this entry's 360 but is the first 90 of the object, so
             // the entry keeps a count of 0.
             EXPECT_EQ(k.entries[0], (LayerIndexEntry{"0", 0xA0, 0}));
             // The second 90 goes to the entry closed just before it, which gives layer A the 7.
             EXPECT_EQ(k.entries[1], (LayerIndexEntry{"A", 0xA1, 7}));
             // A 360 with no 8 since the last entry still adds one, with an empty name.
             EXPECT_EQ(k.entries[2], (LayerIndexEntry{"", 0xA2, 0}));
             // 3.25 splits into day 3 and a quarter of 86,400,000 milliseconds, which is
             // 21,600,000.
             EXPECT_EQ(k.timestamp, (IndexTimestamp{3, 21'600'000}));
         }},
        {"an index time stamp before day 0 counts the milliseconds from the day below",
         "INDEX",
         {{40, "-0.25"}},
         [](const IndexObject& o) {
             // The day is rounded down, not towards zero, so the milliseconds stay non-negative:
             // -0.25 is day -1 plus 0.75 of a day, or 64,800,000 milliseconds.
             EXPECT_EQ(index_kind<IndexPlain>(o).timestamp, (IndexTimestamp{-1, 64'800'000}));
         }},
        {"a table geometry cell with one content",
         "TABLEGEOMETRY",
         {{90, "2"},
          {91, "3"},
          {93, "1"},
          {40, "2.5"},
          {41, "0.5"},
          {330, "0"},
          {330, "3C"},
          {10, "1.0"},
          {20, "2.0"},
          {30, "0.0"},
          {11, "4.0"},
          {43, "0.2"},
          {95, "5"}},
         [](const IndexObject& o) {
             const auto& k = index_kind<IndexTableGeometry>(o);
             EXPECT_EQ(k.value_90, 2);
             EXPECT_EQ(k.value_91, 3);
             ASSERT_EQ(k.cells.size(), 1u);
             const auto& cell = k.cells[0];
             EXPECT_EQ(cell.value_93, 1);
             EXPECT_EQ(cell.real_40, 2.5);
             EXPECT_EQ(cell.real_41, 0.5);
             // The cell has two 330 groups, 0 and then 3C, and ends up with the second.
             EXPECT_EQ(cell.handle, 0x3Cu);
             ASSERT_EQ(cell.contents.size(), 1u);
             EXPECT_EQ(cell.contents[0].point_1, (Point3{1.0, 2.0, 0.0}));
             // Only the x of the second point is in the script (code 11); the coordinates that are
             // not given stay 0.
             EXPECT_EQ(cell.contents[0].point_2, (Point3{4.0, 0.0, 0.0}));
             EXPECT_EQ(cell.contents[0].real_43, 0.2);
             EXPECT_EQ(cell.contents[0].value_95, 5);
         }},
        {"table geometry values before their cell or content are dropped",
         "TABLEGEOMETRY",
         {{10, "1.0"}, {40, "7.0"}, {93, "4"}, {20, "9.0"}, {43, "1.0"}},
         [](const IndexObject& o) {
             const auto& k = index_kind<IndexTableGeometry>(o);
             ASSERT_EQ(k.cells.size(), 1u);
             // The 40 with 7.0 comes before the 93 that opens the cell, so it must not be held
             // back and applied to that cell later.
             EXPECT_EQ(k.cells[0].real_40, 0.0);
             // A content is opened by code 10. The only 10 here precedes the cell, and the 20 and
             // 43 inside the cell do not open one by themselves.
             EXPECT_TRUE(k.cells[0].contents.empty());
         }},
        {"break data: points only under a reference, 70 only under the break data subclass",
         "BREAKDATA",
         {{100, "AcDbBreakData"},
          {70, "1"},
          {10, "5.0"},
          {331, "4D"},
          {100, "AcDbBreakPointRef"},
          {70, "9"},
          {10, "6.0"},
          {21, "7.0"},
          {71, "2"},
          {72, "3"},
          {91, "4"}},
         [](const IndexObject& o) {
             // The later 70 with value 9 stands under AcDbBreakPointRef and must not overwrite the
             // 1 read under AcDbBreakData.
             EXPECT_EQ(o.break_value, 1);
             const auto& k = index_kind<IndexBreakData>(o);
             EXPECT_EQ(k.reference_handle, 0x4Du);
             // The 10 with 5.0 comes before the reference subclass and creates no entry; only the
             // marker's own reference is counted.
             ASSERT_EQ(k.refs.size(), 1u);
             // The members are not in script order: after the two points come the values of 71, 91
             // and 72, so 2, 4 and 3. Code 21 alone sets the y of the second point.
             EXPECT_EQ(k.refs[0], (BreakPointRef{{6.0, 0.0, 0.0}, {0.0, 7.0, 0.0}, 2, 4, 3}));
         }},
        {"a name without data keeps handle, owner, reactors and extension dictionary",
         "DUMMY",
         {{102, "{ACAD_XDICTIONARY"}, {360, "5E"}, {102, "}"}, {330, "C"}, {330, "D"}, {90, "1"}},
         [](const IndexObject& o) {
             // Comparing with the index of a freshly built IndexDummy keeps the check independent
             // of where that alternative stands in the variant.
             EXPECT_EQ(o.kind.index(), IndexObjectKind(IndexDummy{}).index());
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0x5E));
             // Two 330 groups follow the closed dictionary group; the first, C, is the owner and D
             // does not replace it.
             EXPECT_EQ(o.common.owner, 0xCu);
         }},
    });
}

// ZZ cannot be parsed as a handle, so the object is looked up under handle 0. The rest of the
// object must still be read, which the owner shows.
TEST(DxfIndexObjects, HandleThatIsNotHexadecimalIsZero) {
    const auto read = test::read_object_in_section("IDBUFFER", {{5, "ZZ"}, {330, "1"}});
    const IndexObject* o = test::object_read_whole<IndexObject>(read, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->common.owner, 1u);
}

// The pairs that start a cell style with its name, id and class.
IndexPairs cell_style_start(const char* name) {
    // Code 300 has two meanings here: outside a block the text CELLSTYLE starts a style, while
    // inside CELLSTYLE_BEGIN it is the style's name. The 309 closes the block, so a later 300 can
    // start another style.
    return {{300, "CELLSTYLE"}, {1, "CELLSTYLE_BEGIN"}, {90, "1"}, {91, "2"},
            {300, name},        {309, "CELLSTYLE_END"}};
}

// Puts the extra pairs after the closed name block. They still apply to the style just started,
// until another 300 with CELLSTYLE opens the next one.
IndexPairs cell_style_pairs(const char* name, const IndexPairs& rest) {
    IndexPairs all = cell_style_start(name);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// For an object of another kind this yields the empty list from index_kind, so callers either
// assert the size or use at(0), which throws on an empty list and lets the test fail instead of
// reading past the end.
const std::vector<NamedCellStyle>& cell_styles_of(const IndexObject& o) {
    return index_kind<IndexCellStyleMap>(o).styles;
}

TEST(DxfIndexObjects, CellStyleMap) {
    run_index_object_cases({
        {"a style block sets name, id and class, and its end lets the next style start", "CELLSTYLEMAP",
         cell_style_pairs("_TITLE", cell_style_start("_DATA")),
         [](const IndexObject& o) {
             const auto& styles = cell_styles_of(o);
             ASSERT_EQ(styles.size(), 2u);
             EXPECT_EQ(styles[0].name, "_TITLE");
             EXPECT_EQ(styles[0].id, 1);
             EXPECT_EQ(styles[0].style_class, 2);
             EXPECT_EQ(styles[1].name, "_DATA");
             // The script gives no formatting for either style, so these three lines pin the
             // defaults.
             EXPECT_EQ(styles[0].style.background_color, EntityColor::by_layer());
             EXPECT_EQ(styles[0].style.format_value_type, 512u);
             EXPECT_EQ(styles[0].style.alignment, 5u);
         }},
        {"a style does not start while a block marker is open", "CELLSTYLEMAP",
         cell_style_pairs("S", {{1, "TABLEFORMAT_BEGIN"}, {300, "CELLSTYLE"}, {62, "3"}}),
         [](const IndexObject& o) {
             // The 300 arrives while TABLEFORMAT_BEGIN is open, so it adds no second style, and
             // the 62 after it still colours the first one.
             const auto& styles = cell_styles_of(o);
             ASSERT_EQ(styles.size(), 1u);
             EXPECT_EQ(styles[0].style.background_color, EntityColor::index(3));
         }},
        {"seven margins: the sixth is overwritten by the seventh", "CELLSTYLEMAP",
         cell_style_pairs("S", {{1, "CELLMARGIN_BEGIN"},
                                {40, "1"},
                                {40, "2"},
                                {40, "3"},
                                {40, "4"},
                                {40, "5"},
                                {40, "6"},
                                {40, "7"},
                                {309, "CELLMARGIN_END"},
                                {40, "9"}}),
         [](const IndexObject& o) {
             const CellStyle& s = cell_styles_of(o).at(0).style;
             EXPECT_EQ(s.horizontal_margin, 1.0);
             EXPECT_EQ(s.bottom_margin, 4.0);
             EXPECT_EQ(s.horizontal_spacing, 5.0);
             // Seven values meet six places: the 6 is stored first and the 7 then replaces it in
             // the same field.
             EXPECT_EQ(s.vertical_spacing, 7.0);
             // The 40 with value 9 comes after the end marker. It must change neither the margins
             // nor the rotation.
             EXPECT_EQ(s.rotation, 0.0);
         }},
        {"a grid takes the edge mask set before it, which is cleared at its end", "CELLSTYLEMAP",
         cell_style_pairs("S", {{95, "4"},
                                {1, "GRIDFORMAT_BEGIN"},
                                {92, "-2"},
                                {91, "2"},
                                {93, "0"},
                                {340, "14"},
                                {40, "1.125"},
                                {62, "0"},
                                {309, "GRIDFORMAT_END"},
                                {1, "GRIDFORMAT_BEGIN"},
                                {93, "1"},
                                {309, "GRIDFORMAT_END"}}),
         [](const IndexObject& o) {
             const CellStyle& s = cell_styles_of(o).at(0).style;
             // The 95 with value 4 stands before the grid and selects the bottom edge for it.
             const CellBorder& bottom = s.bottom_border;
             // A 92 of -2 is a line weight of ByBlock, not a negative width.
             EXPECT_EQ(bottom.line_weight, (LineWeight{LineWeightKind::ByBlock, 0}));
             EXPECT_EQ(bottom.border_type, 2);
             EXPECT_FALSE(bottom.invisible);
             EXPECT_EQ(bottom.linetype_handle, std::optional<Handle>(0x14));
             EXPECT_EQ(bottom.spacing, 1.125);
             EXPECT_EQ(bottom.color, EntityColor::by_block());
             ASSERT_EQ(s.extra_borders.size(), 1u);
             // The second grid has no 95 of its own. Since the mask was cleared when the first
             // grid ended, it matches no named edge and is kept as an extra border with mask 0.
             EXPECT_EQ(s.extra_borders[0].first, 0u);
             EXPECT_TRUE(s.extra_borders[0].second.invisible);
             // Only the mask waiting for the next grid is cleared; the style's own flags keep the
             // 4.
             EXPECT_EQ(s.edge_flags, 4u);
         }},
        {"a grid end without its start appends a default grid of mask 0", "CELLSTYLEMAP",
         cell_style_pairs("S", {{95, "32"}, {309, "GRIDFORMAT_END"}, {1, "GRIDFORMAT_BEGIN"}}),
         [](const IndexObject& o) {
             const CellStyle& s = cell_styles_of(o).at(0).style;
             // One entry comes from the stray end marker, the other from the grid that is begun
             // and not ended before the object's pairs run out. The 32 set in front reaches
             // neither of them.
             ASSERT_EQ(s.extra_borders.size(), 2u);
             EXPECT_EQ(s.extra_borders[0].first, 0u);
             EXPECT_EQ(s.extra_borders[1].first, 0u);
             EXPECT_EQ(s.extra_borders[0].second.line_weight, (LineWeight{LineWeightKind::ByBlock, 0}));
         }},
        {"colours by marker: 256 ByLayer, 0 ByBlock, 420 a true colour; 144 under any marker", "CELLSTYLEMAP",
         cell_style_pairs("S", {{1, "TABLEFORMAT_BEGIN"},
                                {62, "0"},
                                {62, "256"},
                                {1, "CONTENTFORMAT_BEGIN"},
                                {420, "255"},
                                {300, "%lu2"},
                                {94, "1"},
                                {309, "CONTENTFORMAT_END"},
                                {144, "0.25"},
                                {94, "9"}}),
         [](const IndexObject& o) {
             const CellStyle& s = cell_styles_of(o).at(0).style;
             // The later 62 wins: 0 first gives ByBlock, then 256 gives ByLayer.
             EXPECT_EQ(s.background_color, EntityColor::by_layer());
             // 255 is 0x0000FF, so only the blue channel is set.
             EXPECT_EQ(s.content_color, EntityColor::rgb(0, 0, 255));
             EXPECT_EQ(s.format_text, "%lu2");
             // The 94 inside the content block sets the alignment to 1; the 94 with value 9 after
             // its end is ignored, although the 144 between them is still taken.
             EXPECT_EQ(s.alignment, 1u);
             EXPECT_EQ(s.text_height, 0.25);
         }},
        {"a colour number that is not a number reads as ByLayer", "CELLSTYLEMAP",
         cell_style_pairs("S", {{1, "TABLEFORMAT_BEGIN"}, {62, "0"}, {62, "x"}}),
         [](const IndexObject& o) {
             // The 62 with 0 before it matters: ByLayer is also the default, so without a first
             // change to ByBlock the check could not tell a conversion from a skipped pair.
             EXPECT_EQ(cell_styles_of(o).at(0).style.background_color, EntityColor::by_layer());
         },
         true},
        {"groups before the first style are dropped",
         "CELLSTYLEMAP",
         {{1, "GRIDFORMAT_BEGIN"},
          {144, "3"},
          {309, "GRIDFORMAT_END"},
          {309, "TABLEFORMAT_END"},
          {300, "CELLSTYLE"}},
         [](const IndexObject& o) {
             const auto& styles = cell_styles_of(o);
             ASSERT_EQ(styles.size(), 1u);
             // The early 144 with 3 must not leak into the style that starts later, so the height
             // stays at its default of 0.18.
             EXPECT_EQ(styles[0].style.text_height, 0.18);
             EXPECT_TRUE(styles[0].style.extra_borders.empty());
         }},
    });
}

}  // namespace
}  // namespace cad
