// ACAD_TABLE: table-level codes and overrides, grid assembly, cells, style overrides, contents,
// value blocks and block attributes. LIGHT: the light part and the photometric part.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/light_reader.h"
#include "core/dxf/entities/table_reader.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using Bytes = std::vector<std::uint8_t>;

// Wraps the reader so that run_cases gets a plain function from a pair reader to a Result; the
// case lists of this entity share it.
Result<Table> read_table(DxfPairReader& reader) {
    return dxf_read_entity_acad_table(reader);
}

// The same shape as read_table, so one run_cases template serves both entities.
Result<Light> read_light(DxfPairReader& reader) {
    return dxf_read_entity_light(reader);
}

// `n` cells, each a text cell whose text is its number.
Pairs cells(int n) {
    // A 171 has to come before its text because it opens the cell that the following 1 fills.
    // cells(2) gives 171, 1 "0", 171, 1 "1", and the numbers later show which row and position a
    // cell reached.
    Pairs pairs;
    for (int i = 0; i < n; ++i) {
        pairs.push_back({171, "1"});
        pairs.push_back({1, std::to_string(i)});
    }
    return pairs;
}

// Reduces a row to the first text of each cell. A cell without contents shows as "-", which keeps
// it apart from a cell whose text is the empty string.
std::vector<std::string> texts_of(const TableRow& row) {
    std::vector<std::string> texts;
    for (const TableCell& cell : row.cells)
        texts.push_back(cell.contents.empty() ? "-" : cell.contents[0].value.text);
    return texts;
}

// Collecting the heights lets one comparison check the row count, the order and the padding
// together.
std::vector<double> heights_of(const Table& t) {
    std::vector<double> heights;
    for (const TableRow& row : t.rows)
        heights.push_back(row.height);
    return heights;
}

using Texts = std::vector<std::string>;

// The grid is built from the claimed counts (91, 92), the listed sizes (141, 142) and the cells.
// The last case claims 2147483647 rows over a single pair and expects 2, so the padding follows
// the pairs read and not the claim.
TEST(DxfTableReader, GridAssembly) {
    const std::vector<ReaderCase<Table>> cases = {
        {"91 = 92 = 2 with five cells: two rows of two, the fifth dropped",
         test::joined({{91, "2"}, {92, "2"}, {141, "1"}, {141, "2"}, {142, "3"}, {142, "4"}}, cells(5)),
         [](const Table& t) {
             // Stops the case before rows[0] and rows[1] are indexed. With two columns, cells 0
             // and 1 go to the first row and 2 and 3 to the second; cell 4 would need a third row.
             ASSERT_EQ(t.rows.size(), 2u);
             EXPECT_EQ(texts_of(t.rows[0]), (Texts{"0", "1"}));
             EXPECT_EQ(texts_of(t.rows[1]), (Texts{"2", "3"}));
             ASSERT_EQ(t.columns.size(), 2u);
             // Widths keep the order of the 142 values: 3 for the first column, 4 for the second.
             EXPECT_EQ(t.columns[1].width, 4.0);
             EXPECT_EQ(t.columns[1].name, "");
         }},
        {"91 = 3 with one height: heights padded with 0",
         {{91, "3"}, {141, "5"}},
         [](const Table& t) {
             // The one given height goes to the first row, and the two rows that only 91 asks for
             // get 0.
             EXPECT_EQ(heights_of(t), (std::vector<double>{5.0, 0.0, 0.0}));
         }},
        {"no 92: the column count is the number of 142 values",
         test::joined({{141, "1"}, {141, "1"}, {142, "1"}, {142, "1"}, {142, "1"}}, cells(6)),
         [](const Table& t) {
             // Three widths make three columns, so the six cells split into 0 to 2 and 3 to 5.
             ASSERT_EQ(t.rows.size(), 2u);
             EXPECT_EQ(texts_of(t.rows[0]), (Texts{"0", "1", "2"}));
             EXPECT_EQ(texts_of(t.rows[1]), (Texts{"3", "4", "5"}));
         }},
        {"no columns at all: the first row holds every cell", test::joined({{141, "1"}}, cells(4)),
         [](const Table& t) {
             // With neither 92 nor 142 the column count is 0 and there is no row length to split
             // by, so the single row takes the four cells.
             ASSERT_EQ(t.rows.size(), 1u);
             EXPECT_EQ(texts_of(t.rows[0]), (Texts{"0", "1", "2", "3"}));
             EXPECT_TRUE(t.columns.empty());
         }},
        {"no rows: every cell dropped", test::joined({{92, "2"}}, cells(3)),
         [](const Table& t) { EXPECT_TRUE(t.rows.empty()); }},
        {"92 decides the distribution only: 92 = 3 and two widths",
         test::joined({{92, "3"}, {141, "1"}, {142, "1"}, {142, "1"}}, cells(3)),
         [](const Table& t) {
             // The row below holds three cells while only two columns exist, so a cell's position
             // in its row is not always a valid index into columns.
             EXPECT_EQ(t.columns.size(), 2u);
             EXPECT_EQ(texts_of(t.rows[0]), (Texts{"0", "1", "2"}));
         }},
        {"a negative row count is 0", {{91, "-4"}}, [](const Table& t) { EXPECT_TRUE(t.rows.empty()); }},
        {"141 and 142 count inside cells too",
         {{171, "1"}, {141, "2"}, {142, "3"}},
         [](const Table& t) {
             // The cell is opened before a row or column is known and still ends up in the row, so
             // cells can be placed only after the sizes have been gathered.
             EXPECT_EQ(heights_of(t), (std::vector<double>{2.0}));
             EXPECT_EQ(t.columns.size(), 1u);
             EXPECT_EQ(t.rows[0].cells.size(), 1u);
         }},
        {"padding stops at the entity's pair count: 91 2147483647 alone",
         {{91, "2147483647"}},
         [](const Table& t) { EXPECT_EQ(t.rows.size(), 2u); }},
    };
    run_cases(cases, read_table);
}

// Many codes here change meaning with what came before: a 93 with a nonzero value, an opened cell,
// the current subclass or an open 102 group. The order of the pairs in a case is therefore part of
// what it checks.
TEST(DxfTableReader, TableLevelCodes) {
    const std::vector<ReaderCase<Table>> cases = {
        {"block name, points, handles, value flags",
         {{2, "*T13"},
          {10, "1"},
          {20, "2"},
          {11, "0"},
          {21, "1"},
          {210, "0"},
          {220, "0"},
          {230, "-1"},
          {342, " 29B "},
          {343, "4F3"},
          {90, "22"},
          {1, "dropped"},
          {8, "L"},
          {62, "5"}},
         [](const Table& t) {
             EXPECT_EQ(t.details->block_name, "*T13");
             // 10 and 20 come without a 30 and z becomes 0. The next case gives a 30 alone, which
             // does not move the point from the origin.
             EXPECT_EQ(t.insertion, (Point3{1, 2, 0}));
             EXPECT_EQ(t.horizontal_direction, (Vector3{0, 1, 0}));
             EXPECT_EQ(t.normal, (Vector3{0, 0, -1}));
             // The handle text is " 29B ": the blanks around it are ignored and the digits are
             // read as hexadecimal.
             EXPECT_EQ(t.details->table_style_handle, std::optional<Handle>(0x29B));
             EXPECT_EQ(t.details->block_record_handle, std::optional<Handle>(0x4F3));
             EXPECT_EQ(t.details->table_value_flags, 22);
             EXPECT_EQ(t.common.layer, "L");
             // No cell is open yet, so 62 still belongs to the table.
             EXPECT_EQ(t.common.color, EntityColor::index(5));
         },
         "end"},
        {"only 30: insertion (0, 0, 0)",
         {{30, "4"}},
         [](const Table& t) { EXPECT_EQ(t.insertion, Point3{}); }},
        {"42, 43 and 50 are common codes; 41 without overrides is dropped",
         {{41, "2"}, {42, "3"}, {43, "4"}, {50, "5"}},
         [](const Table& t) {
             // Only a 93 creates the override record; the 41 seen here has nothing to write to and
             // does not create one.
             EXPECT_FALSE(t.details->overrides.has_value());
             // Comparing the whole table with an untouched one shows that none of the four codes
             // left a trace in any compared field.
             EXPECT_EQ(t, ([] {
                           // A grid of 0 rows and 0 columns at the origin is what the reader
                           // yields when nothing takes effect.
                           Table plain = new_table_grid(Point3{}, 0, 0);
                           return plain;
                       }()));
         }},
        {"280 before 93 is the data version; after it title suppressed",
         {{280, "3"}, {93, "1"}, {280, "1"}, {281, "0"}},
         [](const Table& t) {
             // Position alone separates the two 280 groups: the 3 comes before 93 and is the
             // version, the 1 comes after it and is an override.
             EXPECT_EQ(t.details->data_version, 3);
             ASSERT_TRUE(t.details->overrides.has_value());
             // The suppression fields are optional so that a given false, as from 281 with 0,
             // differs from a value that was not overridden.
             EXPECT_EQ(t.details->overrides->title_suppressed, std::optional<bool>(true));
             EXPECT_EQ(t.details->overrides->header_suppressed, std::optional<bool>(false));
         }},
        {"override lists; a second 93 starts over; 0 removes",
         {{93, "1"},
          {7, "A"},
          {140, "2"},
          {93, "2"},
          {7, "B"},
          {170, "5"},
          {40, "0.5"},
          {70, "1"},
          {283, "1"}},
         [](const Table& t) {
             // Dereferencing relies on the last 93 being nonzero; a final 93 of 0 would leave no
             // record.
             const TableOverrides& o = *t.details->overrides;
             EXPECT_EQ(o.override_flags, 2u);
             // "A" was gathered under the first 93 and went away with that record; the list holds
             // what followed the second one.
             EXPECT_EQ(o.row_text_style_names, (std::vector<std::string>{"B"}));
             // The 140 also came before the second 93, and no height followed it.
             EXPECT_TRUE(o.row_text_heights.empty());
             EXPECT_EQ(o.row_alignments, (std::vector<std::int16_t>{5}));
             EXPECT_EQ(o.horizontal_cell_margin, std::optional<double>(0.5));
             EXPECT_EQ(o.flow_direction, std::optional<std::int16_t>(1));
             // The stored sense is the reverse of the code: 283 with 1 asks for a fill, so "fill
             // none" is false.
             EXPECT_EQ(o.row_fill_none, (std::vector<bool>{false}));
         }},
        {"93 0 removes the record",
         {{93, "1"}, {93, "0"}, {7, "A"}},
         [](const Table& t) { EXPECT_FALSE(t.details->overrides.has_value()); }},
        {"content colours up to bits 5 to 7, the rest to border colours",
         {{93, "160"}, {94, "1"}, {64, "1"}, {64, "2"}, {64, "3"}, {65, "4"}},
         [](const Table& t) {
             // 160 is 128 + 32, bits 7 and 5, so two content colours are due. The first two 64
             // groups fill them and the third, colour 3, moves on to the border colours.
             EXPECT_EQ(t.details->overrides->row_colors,
                       (std::vector<EntityColor>{EntityColor::index(1), EntityColor::index(2)}));
             // The nonzero 94 created this record; without it the third colour would have no place
             // to go.
             ASSERT_TRUE(t.details->border_color_overrides.has_value());
             // The overflow from 64 and the direct border code 65 share one list in order of
             // arrival.
             EXPECT_EQ(t.details->border_color_overrides->entries,
                       (std::vector<BorderOverrides::Entry>{EntityColor::index(3), EntityColor::index(4)}));
         }},
        {"without border overrides an excess colour is dropped; 63 counts bits 11 to 13",
         {{93, "2048"}, {63, "1"}, {63, "2"}},
         [](const Table& t) {
             // 2048 is bit 11, the one set bit among 11 to 13, so one 63 is taken and the second
             // is over the count.
             EXPECT_EQ(t.details->overrides->row_fill_colors,
                       (std::vector<EntityColor>{EntityColor::index(1)}));
             // An excess colour must not create the border record by itself; that needs a 94.
             EXPECT_FALSE(t.details->border_color_overrides.has_value());
         }},
        {"border line weights and visibilities",
         {{95, "3"}, {274, "-2"}, {279, "25"}, {96, "1"}, {284, "0"}},
         [](const Table& t) {
             // 274 and 279 feed the same list, so an entry's place tells the order of arrival.
             EXPECT_EQ(t.details->border_line_weight_overrides->entries.size(), 2u);
             // The 0 of 284 is kept as visibility false here, whereas a cell's border stores the
             // opposite, as invisible.
             EXPECT_EQ(t.details->border_visibility_overrides->entries,
                       (std::vector<BorderOverrides::Entry>{false}));
             // The presence of line weight overrides is also kept as a flag on the details, apart
             // from the list itself.
             EXPECT_TRUE(t.details->has_border_line_weight_overrides);
         }},
        {"62 after the first cell leaves the table's colour",
         {{171, "1"}, {62, "3"}, {370, "25"}, {8, "L"}},
         [](const Table& t) {
             // After the 171 a 62 no longer reaches the table, so its colour keeps the by-layer
             // default.
             EXPECT_EQ(t.common.color, EntityColor::by_layer());
             // The layer code has no cell meaning and reaches the common data even with a cell
             // open.
             EXPECT_EQ(t.common.layer, "L");
         }},
        {"proxy graphics under AcDbEntity, also inside a cell",
         {{100, "AcDbEntity"},
          {92, "3"},
          {171, "1"},
          {310, "0A0B0C0D"},
          {100, "AcDbBlockReference"},
          {92, "4"}},
         [](const Table& t) {
             // Under AcDbEntity the 92 is a byte count. Four bytes arrive and three are kept, and
             // the 171 in between does not divert the 310 to the cell.
             EXPECT_EQ(*t.common.extras->rare->graphics_data, (Bytes{0x0A, 0x0B, 0x0C}));
             // A cell was opened, but neither 91 nor 141 gives a row to hold it.
             EXPECT_EQ(t.rows.size(), 0u);
         }},
        {"reactor group; a group left open ends before the next entity",
         {{102, "{ACAD_REACTORS"},
          {330, "1A"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "2B"},
          {0, "LINE"}},
         [](const Table& t) {
             // Inside the named group 330 is a reactor handle; the closing brace ends that meaning
             // before the next group begins.
             EXPECT_EQ(t.common.extras->rare->reactors, (std::vector<Handle>{0x1A}));
             // The group has no closing brace, so the 0 ends both it and the entity. That pair has
             // to stay in the source for whoever reads the next entity.
             EXPECT_EQ(t.common.extras->rare->xdictionary, std::optional<Handle>(0x2B));
         },
         "0 LINE"},
    };
    run_cases(cases, read_table);
}

// A table of one row and one column around the cell pairs.
Pairs one_cell(const Pairs& cell) {
    // The 171 comes last of the three so that the pairs passed in land in an open cell; the 141
    // and 142 give it a row and a column.
    return test::joined({{141, "1"}, {142, "1"}, {171, "1"}}, cell);
}

// at() throws when the row or cell is missing, which the test framework reports as a failure
// instead of reading out of range. The reference is valid only as long as the table.
const TableCell& cell_of(const Table& t) {
    return t.rows.at(0).cells.at(0);
}

// Codes such as 11, 92, 93, 140 and 310 mean one thing inside a value block, from 301 to 304, and
// another outside it. The cases place them on both sides to hold the two meanings apart.
TEST(DxfTableReader, Cells) {
    const std::vector<ReaderCase<Table>> cases = {
        {"171 2 a block cell, 3 and text a text cell", test::joined({{141, "1"}}, {{171, "2"}, {171, "3"}}),
         [](const Table& t) {
             ASSERT_EQ(t.rows[0].cells.size(), 2u);
             EXPECT_EQ(t.rows[0].cells[0].cell_type, 2);
             // The 3 is not kept as read: what is no block cell is stored as a text cell.
             EXPECT_EQ(t.rows[0].cells[1].cell_type, 1);
         }},
        {"cell fields",
         one_cell({{172, "258"},
                   {173, "-1"},
                   {174, "1"},
                   {175, "9"},
                   {176, "2"},
                   {177, "7"},
                   {178, "3"},
                   {145, "30"},
                   {144, "2"},
                   {92, "5"}}),
         [](const Table& t) {
             const TableCell& c = cell_of(t);
             // 258 is 256 + 2, and only the 2 is stored.
             EXPECT_EQ(c.cell_flags, 2);
             EXPECT_EQ(c.merged_value, -1);
             EXPECT_TRUE(c.autofit);
             EXPECT_EQ(c.merged_width, 9u);
             EXPECT_EQ(c.merged_height, 2u);
             // A 91 outside a value block writes this field too. The next case stores 70000
             // through it, so the field needs more than 16 bits.
             EXPECT_EQ(c.override_flags, 7);
             EXPECT_EQ(c.virtual_edge_flags, 3);
             EXPECT_EQ(c.rotation, 30.0);
             EXPECT_EQ(c.block_scale, 2.0);
             // In an open cell 92 holds the cell's flags and no longer the table's column count.
             EXPECT_EQ(c.extended_flags, 5);
         }},
        {"91 outside value blocks writes the override flags like 177", one_cell({{177, "1"}, {91, "70000"}}),
         [](const Table& t) { EXPECT_EQ(cell_of(t).override_flags, 70000); }},
        {"172 without a cell is dropped",
         {{172, "5"}, {141, "1"}},
         [](const Table& t) { EXPECT_TRUE(t.rows[0].cells.empty()); }},
        {"63 creates the style override with its defaults", one_cell({{63, "1"}}),
         [](const Table& t) {
             // Starting from a default style and changing one field lets the comparison also show
             // that a 63 touches nothing else.
             CellStyle expected;
             expected.background_color = EntityColor::index(1);
             EXPECT_EQ(cell_of(t).override_style, Box<CellStyle>(expected));
             // The defaults are written out as numbers because the comparison above uses the same
             // CellStyle and would follow any change to them unnoticed.
             EXPECT_EQ(cell_of(t).override_style->text_height, 0.18);
             EXPECT_EQ(cell_of(t).override_style->horizontal_margin, 0.06);
         }},
        {"style codes: name, height, alignment, borders, fill",
         one_cell({{7, "Std"},
                   {140, "2.5"},
                   {170, "5"},
                   {64, "2"},
                   {69, "3"},
                   {65, "4"},
                   {66, "6"},
                   {68, "7"},
                   {279, "50"},
                   {289, "0"},
                   {285, "1"},
                   {283, "1"},
                   {274, "9"},
                   {62, "1"}}),
         [](const Table& t) {
             const CellStyle& s = *cell_of(t).override_style;
             EXPECT_EQ(s.text_style_name, "Std");
             // 140 is the text height here because no value block is open; inside one it is the
             // number.
             EXPECT_EQ(s.text_height, 2.5);
             EXPECT_EQ(s.alignment, 5u);
             EXPECT_EQ(s.content_color, EntityColor::index(2));
             // The colour codes do not follow the order of the edges: 69 is top, 65 right, 66
             // bottom and 68 left, while 64 colours the content.
             EXPECT_EQ(s.top_border.color, EntityColor::index(3));
             EXPECT_EQ(s.right_border.color, EntityColor::index(4));
             EXPECT_EQ(s.bottom_border.color, EntityColor::index(6));
             EXPECT_EQ(s.left_border.color, EntityColor::index(7));
             // In a cell 279 belongs to the top border, while at table level it goes into the
             // shared list. The raw 50 passes through the conversion of group 370.
             EXPECT_EQ(s.top_border.line_weight, line_weight_from_group_370(50));
             // The code says visible and the field says invisible, so the 0 of 289 becomes true
             // and the 1 of 285 becomes false.
             EXPECT_TRUE(s.top_border.invisible);
             EXPECT_FALSE(s.right_border.invisible);
             // Here 283 is stored as read, unlike the table-level list, which keeps its negation.
             EXPECT_TRUE(s.background_fill);
             // The 62 came inside the cell and must not recolour the table.
             EXPECT_EQ(t.common.color, EntityColor::by_layer());
         }},
        {"1 then 2: the texts joined, data type text", one_cell({{1, "Hello"}, {2, "World"}}),
         [](const Table& t) {
             const CellContent& c = cell_of(t).contents.at(0);
             // The second group is appended to the first with nothing put between them.
             EXPECT_EQ(c.value.text, "HelloWorld");
             EXPECT_EQ(c.value.value_type, CellValueType::String);
             // No 90 was given, so the text itself sets the type, both as the enum and as its raw
             // number 4.
             EXPECT_EQ(c.value.raw_value_type, 4u);
             EXPECT_EQ(c.content_type, CellContentType::Value);
         }},
        {"a first 340 gives a block content", one_cell({{340, "2C"}}),
         [](const Table& t) {
             // The 340 has to create the content, since no text or value block came before it.
             ASSERT_EQ(cell_of(t).contents.size(), 1u);
             EXPECT_EQ(cell_of(t).contents[0].content_type, CellContentType::Block);
             EXPECT_EQ(cell_of(t).contents[0].block_handle, std::optional<Handle>(0x2C));
         }},
        {"344 0 gives a field content without a handle", one_cell({{344, "0"}}),
         [](const Table& t) {
             EXPECT_EQ(cell_of(t).contents[0].content_type, CellContentType::Field);
             // Handle 0 means no handle for a field, yet the content is still made. A value's own
             // handle of 0 is kept, as a later case shows.
             EXPECT_FALSE(cell_of(t).contents[0].field_handle.has_value());
         }},
        {"value flag bit 0 blocks the number",
         one_cell({{301, "CELL_VALUE"}, {93, "1"}, {91, "5"}, {304, "ACVALUE_END"}}),
         [](const Table& t) { EXPECT_EQ(cell_of(t).contents[0].value.number, 0.0); }},
        {"value flags 6 block the text too; the value string holds it",
         one_cell(
             {{301, "CELL_VALUE"}, {93, "6"}, {90, "4"}, {1, "test"}, {302, "test"}, {304, "ACVALUE_END"}}),
         [](const Table& t) {
             // 6 is 4 + 2, so bit 0, which blocks the number in the case before, is clear. The
             // text from 1 is refused all the same, while 302 fills a separate field.
             const CellValue& v = cell_of(t).contents[0].value;
             EXPECT_EQ(v.text, "");
             EXPECT_EQ(v.value_text, "test");
             EXPECT_EQ(v.value_type, CellValueType::String);
             EXPECT_EQ(v.flags, 6u);
         }},
        {"data type 2 and a real number",
         one_cell({{301, "CELL_VALUE"}, {90, "2"}, {140, "2.5"}, {304, "ACVALUE_END"}}),
         [](const Table& t) {
             // Between 301 and 304 the 140 is the value's number and not a text height.
             EXPECT_EQ(cell_of(t).contents[0].value.value_type, CellValueType::Double);
             EXPECT_EQ(cell_of(t).contents[0].value.number, 2.5);
         }},
        {"data type 3 is no type; 3 as read", one_cell({{301, "CELL_VALUE"}, {90, "3"}, {94, "64"}}),
         [](const Table& t) {
             const CellValue& v = cell_of(t).contents[0].value;
             // A number without a matching type falls back to Untyped, and the raw 3 is kept
             // beside it so that nothing read is lost.
             EXPECT_EQ(v.value_type, CellValueType::Untyped);
             EXPECT_EQ(v.raw_value_type, 3u);
             // Unit types follow the same rule: 64 matches none, and the raw field still tells
             // what was read.
             EXPECT_EQ(v.unit_type, CellUnitType::None);
             EXPECT_EQ(v.raw_unit_type, 64u);
         }},
        {"unit type 12 drops the value string",
         one_cell({{301, "CELL_VALUE"}, {94, "12"}, {302, "text"}, {304, "ACVALUE_END"}}),
         [](const Table& t) { EXPECT_EQ(cell_of(t).contents[0].value.value_text, ""); }},
        {"value block: point, bytes, handle 0, extended flags; 11 outside feeds the direction",
         one_cell({{301, "CELL_VALUE"},
                   {11, "1"},
                   {31, "3"},
                   {310, "0A0B"},
                   {330, "0"},
                   {92, "9"},
                   {304, "ACVALUE_END"},
                   {11, "0"},
                   {21, "-1"}}),
         [](const Table& t) {
             const CellValue& v = cell_of(t).contents[0].value;
             // 21 is absent, so y stays 0 between the given 1 and 3.
             EXPECT_EQ(v.point, (std::array<double, 3>{1, 0, 3}));
             // Inside the block 310 adds to the value's bytes instead of the proxy graphics.
             EXPECT_EQ(v.date_bytes, (Bytes{0x0A, 0x0B}));
             // An explicit 0 is stored as a present handle, not as an empty optional.
             EXPECT_EQ(v.handle, std::optional<Handle>(0));
             EXPECT_EQ(v.extended_flags, 9u);
             // After 304 the codes belong to the table again. The 1 and 3 read inside the block do
             // not leak into the direction.
             EXPECT_EQ(t.horizontal_direction, (Vector3{0, -1, 0}));
         }},
        {"a new 301 starts over on the same content",
         one_cell({{301, "CELL_VALUE"}, {90, "2"}, {140, "1"}, {301, "CELL_VALUE"}, {304, "ACVALUE_END"}}),
         [](const Table& t) {
             ASSERT_EQ(cell_of(t).contents.size(), 1u);
             // The second 301 clears the type and the number gathered so far, so the value equals
             // a default one.
             EXPECT_EQ(cell_of(t).contents[0].value, CellValue{});
         }},
        {"block attributes: one entry per 331 with the following 300",
         one_cell({{179, "2"},
                   {331, "1A"},
                   {300, "A"},
                   {300, "fmt"},
                   {331, "1B"},
                   {300, "B"},
                   {331, "zz"},
                   {300, "C"}}),
         [](const Table& t) {
             const CellContent& c = cell_of(t).contents.at(0);
             // Each valid 331 adds an entry that waits for one 300. "A" fills the first, "fmt"
             // finds none waiting and becomes the format, "B" fills the second. The "zz" is no
             // handle and adds no entry.
             EXPECT_EQ(c.attributes, (std::vector<CellAttribute>{{"A", 0x1A, 0}, {"B", 0x1B, 1}}));
             // With no attribute waiting, "C" goes to the format text and replaces the earlier
             // "fmt".
             EXPECT_EQ(c.value.format_text, "C");
         }},
        {"179 switches the attribute pointer off", one_cell({{331, "1A"}, {179, "1"}, {300, "F"}}),
         [](const Table& t) {
             // The 179 comes between the 331 and its 300, so the entry remains with an empty text
             // and the "F" becomes the format.
             EXPECT_EQ(cell_of(t).contents[0].attributes[0].text, "");
             EXPECT_EQ(cell_of(t).contents[0].value.format_text, "F");
         }},
        {"300 and 302 without a content are dropped", one_cell({{300, "x"}, {302, "y"}}),
         [](const Table& t) { EXPECT_TRUE(cell_of(t).contents.empty()); }},
    };
    run_cases(cases, read_table);
}

TEST(DxfTableReader, TextFormsOfAsciiFiles) {
    // A 171 that is no integer opens a text cell; a 63 that is no integer creates the style
    // override and sets nothing.
    auto source = test::dxf_source_after_marker({{141, "1"}, {171, "x"}, {63, "x"}});
    auto read = dxf_read_entity_acad_table(*source);
    ASSERT_TRUE(read);
    const TableCell& cell = read->rows.at(0).cells.at(0);
    EXPECT_EQ(cell.cell_type, 1);
    // The box holds a default style and is not empty: creating the record comes before reading the
    // number.
    EXPECT_EQ(cell.override_style, Box<CellStyle>(CellStyle{}));
}

TEST(DxfTableReader, PairSourceErrorsEndTheEntity) {
    // The unreadable code line "xx" comes in three states: at table level, inside an open cell and
    // inside an open reactor group.
    const char* texts[] = {
        "0\nDXF\n91\n1\nxx\n1\n",
        "0\nDXF\n171\n1\n1\nA\nxx\n",
        "0\nDXF\n102\n{ACAD_REACTORS\n330\n1A\nxx\n1\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto source = test::dxf_source_text(text);
        // Consumes the leading 0 pair, since the entity reader starts after its marker.
        ASSERT_TRUE(source->next_pair());
        // The result is an error, not a table of what was read up to that point.
        EXPECT_FALSE(dxf_read_entity_acad_table(*source).has_value());
    }
}

TEST(DxfTableReader, ManyCellsStayBounded) {
    // 10^6 cells under one row and one column: one cell is kept.
    Pairs pairs = {{91, "1"}, {92, "1"}};
    for (int i = 0; i < 1'000'000; ++i)
        pairs.push_back({171, "1"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_entity_acad_table(*source);
    ASSERT_TRUE(read);
    // The row comes from 91 alone, as no 141 is given.
    ASSERT_EQ(read->rows.size(), 1u);
    EXPECT_EQ(read->rows[0].cells.size(), 1u);
}

TEST(DxfLightReader, Codes) {
    // The file's angles are in degrees and the light stores radians, so the expected values are
    // built from pi.
    const double pi = std::acos(-1.0);
    const std::vector<ReaderCase<Light>> cases = {
        {"no codes: the defaults",
         {},
         [](const Light& l) {
             // Without codes the fields take set defaults that are not all zero, among them
             // version 1, intensity 1, colour index 7 and switched on.
             EXPECT_EQ(l.light_type, 2u);
             EXPECT_EQ(l.version, 1);
             EXPECT_EQ(l.intensity, 1.0);
             EXPECT_EQ(l.color, EntityColor::index(7));
             EXPECT_TRUE(l.is_on);
             EXPECT_FALSE(l.cast_shadows);
             EXPECT_FALSE(l.photometry);
             // Without any 310 the optional is empty, which is different from the empty list that
             // bytes without a count produce.
             EXPECT_FALSE(l.common.extras->rare->graphics_data.has_value());
         }},
        {"light part",
         {{1, "Spotlight1"}, {70, "3"},   {72, "1"},   {73, "2"},    {90, "-1023410171"},
          {290, "1"},        {40, "5.4"}, {41, "1"},   {42, "2"},    {10, "1"},
          {20, "2"},         {11, "4"},   {21, "5"},   {31, "6"},    {50, "30"},
          {51, "60"},        {293, "1"},  {91, "256"}, {280, "100"}, {8, "ADSK_SYSTEM_LIGHTS"},
          {62, "5"}},
         [pi](const Light& l) {
             EXPECT_EQ(l.name, "Spotlight1");
             EXPECT_EQ(l.light_type, 3u);
             EXPECT_EQ(l.attenuation_type, 1);
             EXPECT_EQ(l.shadow_type, 2);
             // The value is below zero, so the version has to be a signed number.
             EXPECT_EQ(l.version, -1023410171);
             EXPECT_EQ(l.intensity, 5.4);
             EXPECT_EQ(l.attenuation_values[0], 1.0);
             EXPECT_EQ(l.attenuation_values[1], 2.0);
             EXPECT_EQ(l.position, (Point3{1, 2, 0}));
             EXPECT_EQ(l.target, (Point3{4, 5, 6}));
             // 30 degrees is pi / 6, and the 60 of group 51 is pi / 3.
             EXPECT_DOUBLE_EQ(l.hotspot_angle, pi / 6);
             EXPECT_DOUBLE_EQ(l.falloff_angle, pi / 3);
             EXPECT_TRUE(l.cast_shadows);
             EXPECT_EQ(l.shadow_map_size, 256);
             EXPECT_EQ(l.shadow_softness, 100);
             EXPECT_EQ(l.common.layer, "ADSK_SYSTEM_LIGHTS");
             // 62 is the entity's display colour; the light's own colour comes from 63 or 421.
             EXPECT_EQ(l.common.color, EntityColor::index(5));
         }},
        {"softness below 0 is 0; 63 = 0 by block, a bad 63 by layer",
         {{280, "-5"}, {63, "0"}},
         [](const Light& l) {
             // The negative value is raised to 0 and does not wrap to a large number.
             EXPECT_EQ(l.shadow_softness, 0);
             EXPECT_EQ(l.color, EntityColor::by_block());
         }},
        {"421 is a true colour",
         {{421, "16711680"}},
         [](const Light& l) { EXPECT_EQ(l.color, EntityColor::rgb(255, 0, 0)); }},
        {"after 295 groups take their photometric meaning",
         {{40, "2.5"},
          {295, "1"},
          {40, "7"},
          {1, "other"},
          {50, "3"},
          {54, "4"},
          {300, "ies"},
          {43, "1"},
          {53, "2"},
          {63, "3"},
          {70, "4"},
          {77, "8"},
          {290, "1"},
          {10, "9"},
          {20, "9"}},
         [](const Light& l) {
             // The 40 before 295 is the intensity. The second 40, with 7, goes to the photometric
             // part and must not overwrite it.
             EXPECT_EQ(l.intensity, 2.5);
             // The 1 came after 295, so it no longer sets the name.
             EXPECT_EQ(l.name, "");
             EXPECT_TRUE(l.has_photometric_data);
             ASSERT_TRUE(l.photometry);
             EXPECT_EQ(l.photometry->value_40, 7.0);
             EXPECT_EQ(l.photometry->value_50, 3.0);
             // After a 43 the 53 is the middle of the triple, so its own field keeps 0.
             EXPECT_EQ(l.photometry->value_53, 0.0);
             EXPECT_EQ(l.photometry->value_54, 4.0);
             EXPECT_EQ(l.photometry->text, "ies");
             // 43, 53 and 63 supply x, y and z, giving (1, 2, 3).
             EXPECT_EQ(l.photometry->triple, (Point3{1, 2, 3}));
             EXPECT_EQ(l.photometry->integers[0], 4);
             // 70 lands at index 0 and 77 at index 7, so the index is the code less 70.
             EXPECT_EQ(l.photometry->integers[7], 8);
             EXPECT_TRUE(l.photometry->flag);
             // 10 and 20 keep their meaning after 295.
             EXPECT_EQ(l.position, (Point3{9, 9, 0}));
             // The 63 became the triple's z, which leaves the colour at its default.
             EXPECT_EQ(l.color, EntityColor::index(7));
         }},
        {"no 43: the triple stays (1, 1, 1)",
         {{295, "1"}, {53, "2"}},
         [](const Light& l) {
             EXPECT_EQ(l.photometry->triple, (Point3{1, 1, 1}));
         }},
        {"proxy graphics cut to the count; 310 under another subclass is dropped",
         {{100, "AcDbEntity"}, {92, "3"}, {310, "0A0B0C0D"}, {100, "AcDbLight"}, {310, "0E"}},
         [](const Light& l) {
             // The 0A0B0C0D is cut to three bytes, and the 0E under AcDbLight is not appended.
             EXPECT_EQ(*l.common.extras->rare->graphics_data, (Bytes{0x0A, 0x0B, 0x0C}));
         }},
        {"bytes without a count give an empty list",
         {{100, "AcDbEntity"}, {310, "0A"}},
         [](const Light& l) {
             // The 310 creates the list even though the missing count lets no byte into it.
             ASSERT_TRUE(l.common.extras->rare->graphics_data.has_value());
             EXPECT_TRUE(l.common.extras->rare->graphics_data->empty());
         }},
        {"the next entity is pushed back",
         {{1, "L"}, {0, "LINE"}},
         [](const Light& l) { EXPECT_EQ(l.name, "L"); },
         "0 LINE"},
    };
    run_cases(cases, read_light);
}

TEST(DxfLightReader, TextFormsOfAsciiFiles) {
    // Binary files carry numbers as numbers, so these forms exist only in ASCII.
    auto source = test::dxf_source_after_marker(
        {{100, "AcDbEntity"}, {92, "2"}, {310, "0AZZ0B"}, {290, "x"}, {63, "x"}, {421, "x"}});
    auto read = dxf_read_entity_light(*source);
    ASSERT_TRUE(read);
    // The pair "ZZ" is not hexadecimal and is skipped, and reading goes on with 0B.
    EXPECT_EQ(*read->common.extras->rare->graphics_data, (Bytes{0x0A, 0x0B}));
    // A light is on by default, so this shows that the unreadable 290 counts as 0 and is not
    // ignored.
    EXPECT_FALSE(read->is_on);
    // The 421 comes last and decides the colour: its "x" reads as 0, which is black. A real value
    // splits into bytes, as 16711680 = 255 * 65536 gives pure red.
    EXPECT_EQ(read->color, EntityColor::rgb(0, 0, 0));
}

}  // namespace
}  // namespace cad
