// The draw order of a block's entities by its sort table: the rule on lists of handles, then
// drawings written with the DXF pair writer whose SORTENTSTABLE moves a wipeout over the line drawn
// after it, in model space and inside block copies, tables of damaged or hostile content, and the
// paper-space pass of a layout.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/sort_entities_table.h"
#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/scene_walk.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using namespace testing_preview;
using OrderPairs = std::vector<test::DxfTestPair>;

OrderPairs order_join(std::initializer_list<OrderPairs> parts) {
    OrderPairs joined;
    for (const OrderPairs& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

SortEntitiesTable order_table(const std::vector<std::pair<Handle, Handle>>& entries) {
    SortEntitiesTable table = new_sort_entities_table();
    for (const auto& [entity, sort] : entries)
        (void)sort_entities_insert(table, entity, sort);
    return table;
}

TEST(SceneDrawOrder, ListsOrderedBySortHandles) {
    struct Case {
        const char* name;
        bool with_table;
        std::vector<std::pair<Handle, Handle>> entries;
        std::vector<Handle> listed;
        std::vector<Handle> drawn;
    };
    const Case cases[] = {
        {"no table: stored order, whatever the handles", false, {}, {0x32, 0x30, 0x31}, {0x32, 0x30, 0x31}},
        {"a sort handle above the others moves to the top",
         true,
         {{0x31, 0x40}},
         {0x30, 0x31, 0x32},
         {0x30, 0x32, 0x31}},
        {"a sort handle below the others moves to the bottom",
         true,
         {{0x32, 0x2}},
         {0x30, 0x31, 0x32},
         {0x32, 0x30, 0x31}},
        {"entities the table does not name go by their own handles",
         true,
         {},
         {0x32, 0x30, 0x31},
         {0x30, 0x31, 0x32}},
        {"equal keys keep stored order",
         true,
         {{0x30, 0x35}, {0x33, 0x35}},
         {0x33, 0x31, 0x30},
         {0x31, 0x33, 0x30}},
        {"a sort handle of 0 sorts last", true, {{0x30, 0}}, {0x30, 0x31, 0xFFFF}, {0x31, 0xFFFF, 0x30}},
        {"handles the list lacks change nothing",
         true,
         {{0x99, 0x1}, {0x98, 0x50}},
         {0x30, 0x31},
         {0x30, 0x31}},
        {"a handle listed twice is drawn twice",
         true,
         {{0x31, 0x40}},
         {0x31, 0x30, 0x31},
         {0x30, 0x31, 0x31}},
        {"the largest handles", true, {{0x30, ~Handle{0}}}, {0x30, ~Handle{0} - 1}, {~Handle{0} - 1, 0x30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SortEntitiesTable table = order_table(c.entries);
        std::vector<Handle> scratch;
        const std::span<const Handle> drawn =
            draw_order_by_sort_table(c.with_table ? &table : nullptr, c.listed, scratch);
        EXPECT_EQ(std::vector<Handle>(drawn.begin(), drawn.end()), c.drawn);
        // A list already in draw order is handed back as it is.
        if (c.drawn == c.listed) {
            EXPECT_EQ(drawn.data(), c.listed.data());
        }
    }
}

// ---- Drawings written with the DXF pair writer --------------------------------------------------

// A line along y from x 0 to 30, in `owner`.
OrderPairs order_line(const std::string& handle, const std::string& owner, const std::string& y) {
    return {{0, "LINE"}, {5, handle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
            {10, "0"},   {20, y},     {30, "0"},    {11, "30"},          {21, y},  {31, "0"}};
}

// A wipeout over 10 to 20 by 0 to 10 (a one-pixel image, a rectangle of its two corners), in
// `owner`.
OrderPairs order_wipeout(const std::string& handle, const std::string& owner) {
    return {
        {0, "WIPEOUT"}, {5, handle}, {330, owner}, {100, "AcDbEntity"}, {8, "0"},     {100, "AcDbWipeout"},
        {90, "0"},      {10, "10"},  {20, "0"},    {30, "0"},           {11, "10"},   {21, "0"},
        {31, "0"},      {12, "0"},   {22, "10"},   {32, "0"},           {13, "1"},    {23, "1"},
        {340, "0"},     {70, "7"},   {280, "1"},   {281, "50"},         {282, "50"},  {283, "0"},
        {360, "0"},     {71, "1"},   {91, "2"},    {14, "-0.5"},        {24, "-0.5"}, {14, "0.5"},
        {24, "0.5"},    {290, "0"}};
}

OrderPairs order_block_record(const std::string& handle, const std::string& name,
                              const OrderPairs& dictionary = {}) {
    return order_join(
        {{{0, "BLOCK_RECORD"}, {5, handle}},
         dictionary,
         {{330, "1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"}, {2, name}}});
}

OrderPairs order_block(const std::string& handle, const std::string& owner, const std::string& name,
                       const OrderPairs& entities, const std::string& end_handle) {
    return order_join({{{0, "BLOCK"},
                        {5, handle},
                        {330, owner},
                        {100, "AcDbEntity"},
                        {8, "0"},
                        {100, "AcDbBlockBegin"},
                        {2, name},
                        {70, "0"},
                        {10, "0"},
                        {20, "0"},
                        {30, "0"},
                        {3, name}},
                       entities,
                       {{0, "ENDBLK"},
                        {5, end_handle},
                        {330, owner},
                        {100, "AcDbEntity"},
                        {8, "0"},
                        {100, "AcDbBlockEnd"}}});
}

// A SORTENTSTABLE of `block` with the given (331, 5) pairs, or any pairs at all.
OrderPairs order_sort_table(const std::string& handle, const std::string& block, const OrderPairs& pairs) {
    return order_join(
        {{{0, "SORTENTSTABLE"}, {5, handle}, {330, block}, {100, "AcDbSortentsTable"}, {330, block}}, pairs});
}

// An R2000 drawing: model space 1F, paper space 1B and block "W" 50 (whose extension dictionary
// 70 names its table 61 "ACAD_SORTENTS"); model space holds `model`, "W" holds `block`; the objects
// `objects` follow the dictionaries.
OrderPairs order_drawing(const OrderPairs& model, const OrderPairs& block, const OrderPairs& objects) {
    const OrderPairs header = {{0, "SECTION"},   {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                               {9, "$HANDSEED"}, {5, "FFFF"},   {0, "ENDSEC"}};
    const OrderPairs classes = {{0, "SECTION"},
                                {2, "CLASSES"},
                                {0, "CLASS"},
                                {1, "WIPEOUT"},
                                {2, "AcDbWipeout"},
                                {3, "WipeOut"},
                                {90, "127"},
                                {280, "0"},
                                {281, "1"},
                                {0, "CLASS"},
                                {1, "SORTENTSTABLE"},
                                {2, "AcDbSortentsTable"},
                                {3, "ObjectDBX Classes"},
                                {90, "0"},
                                {280, "0"},
                                {281, "0"},
                                {0, "ENDSEC"}};
    const OrderPairs tables =
        order_join({{{0, "SECTION"},
                     {2, "TABLES"},
                     {0, "TABLE"},
                     {2, "BLOCK_RECORD"},
                     {5, "1"},
                     {330, "0"},
                     {100, "AcDbSymbolTable"},
                     {70, "3"}},
                    order_block_record("1F", "*Model_Space"),
                    order_block_record("1B", "*Paper_Space"),
                    order_block_record("50", "W", {{102, "{ACAD_XDICTIONARY"}, {360, "70"}, {102, "}"}}),
                    {{0, "ENDTAB"}, {0, "ENDSEC"}}});
    const OrderPairs blocks = order_join({{{0, "SECTION"}, {2, "BLOCKS"}},
                                          order_block("20", "1F", "*Model_Space", {}, "21"),
                                          order_block("1C", "1B", "*Paper_Space", {}, "1D"),
                                          order_block("51", "50", "W", block, "55"),
                                          {{0, "ENDSEC"}}});
    const OrderPairs entities = order_join({{{0, "SECTION"}, {2, "ENTITIES"}}, model, {{0, "ENDSEC"}}});
    const OrderPairs dictionaries = {
        {0, "DICTIONARY"},    {5, "C"},   {330, "0"},  {100, "AcDbDictionary"}, {281, "1"},
        {0, "DICTIONARY"},    {5, "70"},  {330, "50"}, {100, "AcDbDictionary"}, {281, "1"},
        {3, "ACAD_SORTENTS"}, {350, "61"}};
    return order_join({header,
                       classes,
                       tables,
                       blocks,
                       entities,
                       {{0, "SECTION"}, {2, "OBJECTS"}},
                       dictionaries,
                       objects,
                       {{0, "ENDSEC"}, {0, "EOF"}}});
}

// One open of the drawing through the interface; the snapshot is released with the object.
struct OrderOpened {
    explicit OrderOpened(const OrderPairs& pairs) {
        const std::vector<std::uint8_t> bytes = test::write_dxf_pairs(pairs, test::DxfWriteFormat::AsciiLf);
        const std::filesystem::path file = folder.write("order.dxf", std::string(bytes.begin(), bytes.end()));
        const std::u16string path = utf16_of(utf8_of(file));
        status = preview_open_drawing(units_of(path), &snapshot, nullptr);
        if (status != 0) message = last_error_utf8();
    }
    ~OrderOpened() { preview_release_snapshot(snapshot); }
    OrderOpened(const OrderOpened&) = delete;
    OrderOpened& operator=(const OrderOpened&) = delete;

    TempFolder folder;
    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
    std::string message;
};

// The y of the horizontal segments from x 0 to 30 (the lines) in snapshot order, offset by `dx`.
std::vector<double> order_line_ys(const PreviewSnapshot& s, double dx) {
    std::vector<double> ys;
    for (const SceneSegment& segment : s.segments) {
        if (segment.y1 == segment.y2 && std::fabs(std::fabs(segment.x2 - segment.x1) - 30.0) < 1e-9 &&
            std::fabs(std::fmin(segment.x1, segment.x2) - dx) < 1e-9)
            ys.push_back(segment.y1);
    }
    return ys;
}

// LINE (y 5), WIPEOUT, LINE (y 8) in model space, or in block "W" placed at (100, 0) by a model-space
// reference; the table orders the block that holds them. `masked` is how many of the lines are drawn
// before the mask, `ys` the lines' order.
struct OrderCase {
    const char* name;
    OrderPairs sort_pairs;
    std::size_t masked;
    std::vector<double> ys;
};

const std::vector<OrderCase>& order_cases() {
    static const std::vector<OrderCase> cases = {
        {"no table entries: own handles, stored order", {}, 1, {5, 8}},
        {"the wipeout moved to the top masks the line stored after it", {{331, "31"}, {5, "40"}}, 2, {5, 8}},
        {"the wipeout moved to the bottom masks nothing", {{331, "31"}, {5, "2"}}, 0, {5, 8}},
        {"the lines moved around it", {{331, "30"}, {5, "33"}, {331, "32"}, {5, "2"}}, 1, {8, 5}},
        {"an entity named twice: the later sort handle holds",
         {{331, "31"}, {5, "40"}, {331, "31"}, {5, "2"}},
         0,
         {5, 8}},
        {"a sort handle of 0 sorts last", {{331, "31"}, {5, "0"}}, 2, {5, 8}},
        {"unknown, unreadable and oversized handles change nothing",
         {{331, "999"},
          {5, "1"},
          {331, "ZZ"},
          {5, "3"},
          {331, "31"},
          {5, "1FFFFFFFFFFFFFFFF"},
          {331, "32"},
          {5, "32"},
          {5, "40"},
          {331, "-31"},
          {5, "40"},
          {331, "+"}},
         1,
         {5, 8}},
    };
    return cases;
}

TEST(SceneDrawOrder, SortTableMovesTheWipeoutInModelSpace) {
    for (const OrderCase& c : order_cases()) {
        SCOPED_TRACE(c.name);
        const OrderPairs model =
            order_join({order_line("30", "1F", "5"), order_wipeout("31", "1F"), order_line("32", "1F", "8")});
        const OrderOpened opened(order_drawing(model, {}, order_sort_table("60", "1F", c.sort_pairs)));
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        ASSERT_EQ(s.masks.size(), 1u);
        EXPECT_EQ(s.masks[0].segment_count, c.masked);
        EXPECT_EQ(order_line_ys(s, 0.0), c.ys);
    }
}

// The block's table is the one its extension dictionary names (61), not the one of least handle (60,
// which would leave the stored order); model space's own table (62) does not order the block.
TEST(SceneDrawOrder, SortTableMovesTheWipeoutInBlockCopies) {
    for (const OrderCase& c : order_cases()) {
        SCOPED_TRACE(c.name);
        const OrderPairs block =
            order_join({order_line("30", "50", "5"), order_wipeout("31", "50"), order_line("32", "50", "8")});
        const OrderPairs model = {{0, "INSERT"}, {5, "40"},
                                  {330, "1F"},   {100, "AcDbEntity"},
                                  {8, "0"},      {100, "AcDbBlockReference"},
                                  {2, "W"},      {10, "100"},
                                  {20, "0"},     {30, "0"}};
        const OrderPairs objects =
            order_join({order_sort_table("60", "50", {{331, "30"}, {5, "30"}}),
                        order_sort_table("61", "50", c.sort_pairs),
                        order_sort_table("62", "1F", {{331, "31"}, {5, "2"}, {331, "30"}, {5, "40"}})});
        const OrderOpened opened(order_drawing(model, block, objects));
        ASSERT_EQ(opened.status, 0) << opened.message;
        const PreviewSnapshot& s = *opened.snapshot;
        ASSERT_EQ(s.masks.size(), 1u);
        EXPECT_EQ(s.masks[0].segment_count, c.masked);
        EXPECT_EQ(order_line_ys(s, 100.0), c.ys);
    }
}

// ---- Documents built in memory ------------------------------------------------------------------

// A wipeout over 10 to 30 by 0 to 10.
Wipeout order_mask() {
    Wipeout wipeout = default_wipeout();
    wipeout.insertion = {10, 0, 0};
    wipeout.u_vector = {20, 0, 0};
    wipeout.v_vector = {0, 10, 0};
    return wipeout;
}

void order_add_table(Document& document, Handle own, Handle block,
                     const std::vector<std::pair<Handle, Handle>>& entries) {
    SortEntitiesTable table = order_table(entries);
    table.common.handle = own;
    table.block_handle = block;
    document.objects.insert(own, DocObject{std::move(table)});
}

// A line, a wipeout over it moved to the top by the block's table, and a line stored after it, in
// a layout's paper space drawn as its own pass, or in a named block that the fallback draws when
// model space is empty.
TEST(SceneDrawOrder, PaperSpaceAndFallbackInTheirBlocksOrder) {
    for (const bool paper : {true, false}) {
        SCOPED_TRACE(paper ? "paper space" : "fallback");
        Document document = drawing();
        const Handle block = paper ? block_record_by_name(document.block_records, "*Paper_Space")->handle
                                   : new_block(document, "NOTES");
        add_to(document, block, line(0, 5, 40, 5));
        const Handle mask = add_to(document, block, order_mask());
        const Handle over = add_to(document, block, line(0, 8, 40, 8));
        order_add_table(document, take_handles(document, 1), block, {{mask, over + 1}});
        SceneWalkOptions walk;
        if (paper) walk.block = block_record_by_name(document.block_records, "*Paper_Space");
        const SceneBuildResult built = build_display_scene(document, SceneClipBox{}, walk);
        EXPECT_EQ(built.snapshot.shows_other_blocks, !paper);
        ASSERT_EQ(built.snapshot.masks.size(), 1u);
        EXPECT_EQ(built.snapshot.masks[0].segment_count, 2u);
    }
}

// A table of many entries for handles the block does not hold, over a long list whose order it
// reverses: the list is drawn once each, in the table's order.
TEST(SceneDrawOrder, LargeTablesOrderOnlyWhatTheBlockHolds) {
    constexpr std::size_t LISTED = 20000;
    Document document = drawing();
    const Handle model = document.header.model_space_block_handle;
    std::vector<std::pair<Handle, Handle>> entries;
    std::vector<Handle> handles;
    for (std::size_t i = 0; i < LISTED; ++i) {
        const double y = static_cast<double>(i);
        handles.push_back(add(document, line(0, y, 30, y)));
    }
    for (std::size_t i = 0; i < LISTED; ++i)
        entries.emplace_back(handles[i], Handle{0x100000} - i);
    for (Handle unknown = 0x200000; unknown < 0x200000 + 200000; ++unknown)
        entries.emplace_back(unknown, unknown % 7);
    order_add_table(document, 0x9000, model, entries);
    const PreviewSnapshot s = build_display_scene(document, SceneClipBox{}).snapshot;
    ASSERT_EQ(s.segments.size(), LISTED);
    for (std::size_t i = 0; i < LISTED; ++i)
        ASSERT_EQ(s.segments[i].y1, static_cast<double>(LISTED - 1 - i)) << i;
}

}  // namespace
}  // namespace cad
