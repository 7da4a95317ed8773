// TABLECONTENT objects on pair scripts, in every file format, each followed by a dictionary that
// must read whole: the subclass counts, merged ranges, rows, cells, contents, values, data maps
// and formats.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using TablePairs = std::vector<DxfTestPair>;

// TABLECONTENT objects are put together from small pair lists, read back and compared field by
// field. The builders nest: a value goes into a content, a content into a cell, a cell into a row
// and a row into the object, with this join gluing the parts in order. A runner then writes each
// case in one file format after another and hands the object to the case's check, which can use
// accessors for the only cell, the only content or the row's format. A builder writes the begin
// and end of its blocks, so cases spell them out by hand where they need an unusual layout.
TablePairs table_join(std::initializer_list<TablePairs> parts) {
    TablePairs all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A TABLECONTENT under handle A1 owned by B1: `linked` in "AcDbLinkedTableData", then `formatted`
// in "AcDbFormattedTableData".
TablePairs table_object(const TablePairs& linked, const TablePairs& formatted = {}) {
    // The handle is part of the list here, because the runner adds none. The second marker is
    // written even when `formatted` is empty. It matters because codes change meaning with the
    // subclass: 90 counts columns in the linked part and merged ranges in the formatted part.
    return table_join({{{5, "A1"},
                        {330, "B1"},
                        {100, "AcDbLinkedData"},
                        {1, "T"},
                        {300, "D"},
                        {100, "AcDbTableContent"},
                        {340, "C1"},
                        {100, "AcDbLinkedTableData"}},
                       linked,
                       {{100, "AcDbFormattedTableData"}},
                       formatted});
}

// A row of the given cells, with its height in the TABLEROW block.
TablePairs table_row(const TablePairs& cells, const TablePairs& row_values = {{40, "9.0"}}) {
    // The linked block and the TABLEROW block follow one another and do not nest. The same code
    // means different things in them, so `cells` and `row_values` must not be swapped: a 40 is the
    // height only in the second block.
    return table_join({{{301, "ROW"}, {1, "LINKEDTABLEDATAROW_BEGIN"}, {90, "1"}},
                       cells,
                       {{309, "LINKEDTABLEDATAROW_END"}, {1, "TABLEROW_BEGIN"}},
                       row_values,
                       {{309, "TABLEROW_END"}}});
}

// A cell: `linked` inside the LINKEDTABLEDATACELL block, `table_cell` inside the TABLECELL block.
TablePairs table_cell(const TablePairs& linked, const TablePairs& table_cell_values = {}) {
    return table_join({{{300, "CELL"}, {1, "LINKEDTABLEDATACELL_BEGIN"}},
                       linked,
                       {{309, "LINKEDTABLEDATACELL_END"}, {1, "TABLECELL_BEGIN"}},
                       table_cell_values,
                       {{309, "TABLECELL_END"}}});
}

// A content whose CELLCONTENT block holds `values`.
TablePairs table_content(const TablePairs& values, const TablePairs& formatted = {}) {
    // The content is written as two blocks in a row. `values` holds its type, value and
    // attributes; `formatted` is where a content format goes.
    return table_join({{{302, "CONTENT"}, {1, "CELLCONTENT_BEGIN"}},
                       values,
                       {{309, "CELLCONTENT_END"}, {1, "FORMATTEDCELLCONTENT_BEGIN"}},
                       formatted,
                       {{309, "FORMATTEDCELLCONTENT_END"}}});
}

// One row of one cell of one content holding a value block of `value`.
TablePairs table_with_value(const TablePairs& value) {
    // The 90 of 1 makes this a value content, and the 300 opens the value that the 304 closes.
    // `value` may therefore hold only pairs that belong inside that block.
    return table_object(table_row(
        table_cell(table_content(table_join({{{90, "1"}, {300, "VALUE"}}, value, {{304, "ACVALUE_END"}}})))));
}

// A table whose row carries a format block of `format` (after TABLEFORMAT_BEGIN).
TablePairs table_with_row_format(const TablePairs& format) {
    // The row has no cells, so only_cell would fail on it. `format` must bring a 170 of 1, or the
    // row gets no style and row_format reports a failure.
    return table_object(table_row(
        {}, table_join({{{40, "9.0"}, {1, "TABLEFORMAT_BEGIN"}}, format, {{309, "TABLEFORMAT_END"}}})));
}

struct TableContentCase {
    const char* what;
    TablePairs pairs;
    std::function<void(const TableContent&)> check;
    bool ascii_only = false;  // values a binary file cannot hold
};

void run_table_content_cases(const std::vector<TableContentCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
            if (c.ascii_only && format != test::DxfWriteFormat::AsciiLf) continue;
            SCOPED_TRACE(test::dxf_write_format_name(format));
            const auto read = test::read_object_in_section("TABLECONTENT", c.pairs, format);
            const TableContent* o = test::object_read_whole<TableContent>(read, 0xA1);
            // Both loops are in this function, so a failed ASSERT here also skips the cases that
            // would have followed.
            ASSERT_NE(o, nullptr);
            c.check(*o);
        }
    }
}

// Returns a reference into `o`, or to an empty static cell when there is none. The EXPECT records
// the failure and goes on, so the checks on empty lists are what keep the indexing in range.
const TableCell& only_cell(const TableContent& o) {
    static const TableCell none{};
    const Table& t = o.table.value();
    EXPECT_EQ(t.rows.size(), 1u);
    if (t.rows.empty()) return none;
    EXPECT_EQ(t.rows[0].cells.size(), 1u);
    return t.rows[0].cells.empty() ? none : t.rows[0].cells[0];
}

// Goes through only_cell, so a wrong number of rows or cells is reported as well as a wrong number
// of contents.
const CellContent& only_content(const TableContent& o) {
    static const CellContent none{};
    const TableCell& cell = only_cell(o);
    EXPECT_EQ(cell.contents.size(), 1u);
    return cell.contents.empty() ? none : cell.contents[0];
}

const CellStyle& row_format(const TableContent& o) {
    static const CellStyle none{};
    const Table& t = o.table.value();
    if (t.rows.empty() || !t.rows[0].cell_style) {
        // Reports the failure without leaving the function, since a reference must still be
        // returned. The caller then compares against a default style.
        ADD_FAILURE() << "no row format";
        return none;
    }
    return *t.rows[0].cell_style;
}

TEST(DxfTableContent, ObjectAndSubclasses) {
    run_table_content_cases({
        {"only a handle and an owner",
         {{5, "A1"}, {330, "B1"}},
         [](const TableContent& o) {
             // With no subclass marker before it, the 330 is the owner. The table itself still
             // exists with empty lists, so the checks below can follow it.
             EXPECT_EQ(o.common.owner, 0xB1u);
             EXPECT_TRUE(o.table->rows.empty());
             EXPECT_TRUE(o.table->columns.empty());
             EXPECT_TRUE(o.table->details->merged_ranges.empty());
             EXPECT_FALSE(o.table->details->table_cell_style);
             EXPECT_TRUE(o.handles.empty());
         }},
        {"groups: the reactors and the extension dictionary; a 330 after them is the owner",
         {{5, "A1"},
          {102, " {ACAD_REACTORS "},
          {330, "9"},
          {330, "xyz"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "B"},
          {102, "}"},
          {330, "B1"}},
         [](const TableContent& o) {
             // The group name is matched although blanks surround it. "xyz" is no handle and is
             // left out of the reactors, with no 0 kept in its place.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{9}));
             EXPECT_EQ(o.common.xdictionary, std::optional<Handle>(0xB));
             EXPECT_EQ(o.common.owner, 0xB1u);
         }},
        {"name, description and style by their subclasses", table_object({}),
         [](const TableContent& o) {
             // 1 and 300 are the name and description because they follow the AcDbLinkedData
             // marker, and the 340 is the style because it follows AcDbTableContent.
             EXPECT_EQ(o.table->details->name, "T");
             EXPECT_EQ(o.table->details->description, "D");
             EXPECT_EQ(o.table->details->table_style_handle, Handle{0xC1});
         }},
        {"a 330 after a subclass marker is not the owner; listed handles only while a 92 count lasts",
         {{5, "A1"},
          {100, "AcDbLinkedTableData"},
          {330, "B2"},
          {90, "0"},
          {91, "0"},
          {92, "2"},
          {330, "0"},
          {330, "1A"},
          {330, "2B"}},
         [](const TableContent& o) {
             EXPECT_EQ(o.common.owner, 0u);
             // The 92 allows two handles. The 0 uses up the first place without being listed, 1A
             // takes the second, and 2B comes too late. B2 stands before the count and is neither
             // owner nor listed.
             EXPECT_EQ(o.handles, std::vector<Handle>{0x1A});
         }},
        {"a 91 before every announced column was read is ignored; a second accepted 91 is too",
         table_object(table_join({{{90, "2"},
                                   {300, "COLUMN"},
                                   {1, "TABLECOLUMN_BEGIN"},
                                   {40, "5.0"},
                                   {309, "TABLECOLUMN_END"},
                                   {91, "7"},
                                   {300, "COLUMN"},
                                   {309, "TABLECOLUMN_END"},
                                   {91, "1"},
                                   {91, "3"}},
                                  table_row({}),
                                  {{92, "1"}, {360, "D5"}}})),
         [](const TableContent& o) {
             // Two columns are announced. The 91 of 7 comes after only one of them and is ignored,
             // the 91 of 1 after the second is accepted, and the 91 of 3 no longer changes it.
             ASSERT_EQ(o.table->columns.size(), 2u);
             EXPECT_EQ(o.table->columns[0].width, 5.0);
             // The second column has no 40, so it keeps the default width.
             EXPECT_EQ(o.table->columns[1].width, 2.5);
             EXPECT_EQ(o.table->rows.size(), 1u);
             // The row count is 1: the 92 after the one row is taken.
             EXPECT_EQ(o.handles, std::vector<Handle>{0xD5});
         }},
        {"one merged range; the second set is ignored once none remains",
         table_object({}, {{90, "1"},
                           {91, "2"},
                           {92, "3"},
                           {93, "4"},
                           {94, "5"},
                           {91, "6"},
                           {92, "7"},
                           {93, "8"},
                           {94, "9"}}),
         [](const TableContent& o) {
             // The 94 completes a range: 91 to 94 give 2, 3, 4 and 5 and use up the one announced.
             // The next four pairs then have nothing left to fill.
             EXPECT_EQ(o.table->details->merged_ranges, (std::vector<MergedCellRange>{{2, 3, 4, 5}}));
         }},
        {"a 91 while a range is open only changes its top row",
         table_object({}, {{90, "2"}, {91, "2"}, {92, "3"}, {91, "6"}, {93, "4"}, {94, "5"}}),
         [](const TableContent& o) {
             // The second 91 turns the top row from 2 into 6 and keeps the 3 already read, without
             // opening another range. Two ranges were announced but only one is completed, so the
             // list holds one.
             EXPECT_EQ(o.table->details->merged_ranges, (std::vector<MergedCellRange>{{6, 3, 4, 5}}));
         }},
        {"a code 0 inside a content ends the content, its cell, its row and the object",
         table_object(table_join({{{301, "ROW"},
                                   {1, "LINKEDTABLEDATAROW_BEGIN"},
                                   {300, "CELL"},
                                   {1, "LINKEDTABLEDATACELL_BEGIN"},
                                   {302, "CONTENT"},
                                   {1, "CELLCONTENT_BEGIN"},
                                   {90, "1"},
                                   {300, "VALUE"},
                                   {1, "half"}}})),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).value.text, "half"); }},
    });
}

TEST(DxfTableContent, RowsColumnsAndCells) {
    run_table_content_cases({
        {"a column's name, custom data value, width and flags by their blocks",
         table_object({{300, "COLUMN"},
                       {1, "LINKEDTABLEDATACOLUMN_BEGIN"},
                       {300, "Name"},
                       {91, "4"},
                       {40, "1.0"},
                       {309, "LINKEDTABLEDATACOLUMN_END"},
                       {1, "TABLECOLUMN_BEGIN"},
                       {90, "6"},
                       {40, "63.5"},
                       {300, "ignored"},
                       {309, "TABLECOLUMN_END"}}),
         [](const TableContent& o) {
             ASSERT_EQ(o.table->columns.size(), 1u);
             const TableColumn& c = o.table->columns[0];
             // The name is the 300 inside the linked block. The 300 of the TABLECOLUMN block comes
             // later and must not replace it.
             EXPECT_EQ(c.name, "Name");
             EXPECT_EQ(c.custom_data_value, 4u);
             // The 40 of 1.0 in the linked block is no width, and only the one in the TABLECOLUMN
             // block counts.
             EXPECT_EQ(c.width, 63.5);
             EXPECT_EQ(c.flags, 6);
         }},
        {"a row's height and flags in the TABLEROW block, its 91 in the linked block",
         table_object(table_row({{91, "3"}, {40, "5.0"}}, {{40, "11.0"}, {90, "2"}})),
         [](const TableContent& o) {
             ASSERT_EQ(o.table->rows.size(), 1u);
             // The 40 of 5.0 stands in the linked block and is not taken as the height. Both
             // values are sent so that reading the wrong block shows.
             EXPECT_EQ(o.table->rows[0].height, 11.0);
             EXPECT_EQ(o.table->rows[0].flags, 2);
             EXPECT_EQ(o.table->rows[0].custom_data_value, 3u);
         }},
        {"geometry before a 10 is ignored; three items give a count of 3 and the first geometry",
         table_object(table_row(table_cell({}, {{20, "9.0"},
                                                {10, "1.0"},
                                                {20, "2.0"},
                                                {11, "3.0"},
                                                {43, "4.0"},
                                                {95, "7"},
                                                {10, "5.0"},
                                                {10, "6.0"},
                                                {46, "8.0"}}))),
         [](const TableContent& o) {
             const TableCell& cell = only_cell(o);
             // Each 10 opens a new item, and the codes after it fill that item. The 20 of 9.0
             // comes before any 10 and has nowhere to go, so 1.0, 5.0 and 6.0 start the three
             // items.
             ASSERT_EQ(cell.geometry.size(), 3u);
             EXPECT_EQ(cell.geometry_count, 3u);
             ContentGeometry first;
             // The ten values have fixed places: 10, 20, 11, 43 and 46 go to places 0, 1, 3, 6 and
             // 9. Codes that do not occur leave 0.0, and the 95 goes to the flags.
             first.values = {1.0, 2.0, 0.0, 3.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0};
             first.flags = 7;
             ASSERT_TRUE(cell.first_geometry);
             EXPECT_EQ(*cell.first_geometry, first);
             EXPECT_EQ(cell.geometry[2].values[9], 8.0);
         }},
        {"an announced geometry count stays; the first 91 of a TABLECELL block is skipped",
         table_object(table_row(table_cell(
             {}, {{92, "5"}, {91, "1"}, {91, "2"}, {90, "3"}, {40, "25.1"}, {41, "9.0"}, {330, "3C"}}))),
         [](const TableContent& o) {
             const TableCell& cell = only_cell(o);
             // The 92 announced 5 and no item follows, so the number stays as read. In the case
             // above no 92 was sent, and the count came from the items.
             EXPECT_EQ(cell.geometry_count, 5u);
             // The two 91 pairs hold 1 and 2, so the expected 2 shows that the second was taken.
             EXPECT_EQ(cell.value_91, 2);
             EXPECT_EQ(cell.flags, 3u);
             EXPECT_EQ(cell.width_with_gap, 25.1);
             EXPECT_EQ(cell.height_with_gap, 9.0);
             EXPECT_EQ(cell.cell_handle, Handle{0x3C});
             EXPECT_FALSE(cell.first_geometry);
         }},
        {"link values only while the cell has linked data",
         table_object(table_row(table_cell({{90, "4"},
                                            {91, "5"},
                                            {93, "1"},
                                            {340, "E1"},
                                            {92, "1"},
                                            {93, "2"},
                                            {94, "3"},
                                            {96, "4"},
                                            {340, "E2"},
                                            {300, "tip"}}))),
         [](const TableContent& o) {
             const TableCell& cell = only_cell(o);
             EXPECT_EQ(cell.state, 4);
             EXPECT_EQ(cell.custom_data_value, 5u);
             // The 92 of 1 switches the link codes on. The 93 of 1 and the 340 of E1 come before
             // it and are ignored, so the count is 2 and the handle E2.
             EXPECT_TRUE(cell.has_linked_data);
             EXPECT_EQ(cell.linked_row_count, 2u);
             EXPECT_EQ(cell.linked_column_count, 3u);
             EXPECT_EQ(cell.linked_extra, 4u);
             EXPECT_EQ(cell.data_link_handle, Handle{0xE2});
             EXPECT_EQ(cell.tooltip, "tip");
         }},
        {"a block content makes a block cell; its 340 is the block, a field content's the field",
         table_object(table_row(table_join({table_cell(table_content({{90, "4"}, {340, "F1"}})),
                                            table_cell(table_join({table_content({{90, "2"}, {340, "F2"}}),
                                                                   table_content({{340, "F3"}})}))}))),
         [](const TableContent& o) {
             const auto& cells = o.table->rows.at(0).cells;
             ASSERT_EQ(cells.size(), 2u);
             // The cell takes its type from its content: a content of type 4 gives 2 here, while
             // the second cell, whose first content has type 2, gives 1.
             EXPECT_EQ(cells[0].cell_type, 2);
             EXPECT_EQ(cells[0].contents.at(0).block_handle, Handle{0xF1});
             EXPECT_EQ(cells[1].cell_type, 1);
             EXPECT_EQ(cells[1].contents.at(0).field_handle, Handle{0xF2});
             // This content has no 90 and so no type, and its 340 is stored neither as a field nor
             // as a block.
             EXPECT_FALSE(cells[1].contents.at(1).field_handle);
             EXPECT_FALSE(cells[1].contents.at(1).block_handle);
         }},
        {"content types keep 1, 2 and 4 of the low byte",
         table_object(table_row(table_cell(table_join(
             {table_content({{90, "3"}}), table_content({{90, "257"}}), table_content({{90, "4"}})})))),
         [](const TableContent& o) {
             const auto& contents = only_cell(o).contents;
             ASSERT_EQ(contents.size(), 3u);
             // 3 is 1 and 2 together, which is not one of the known types. 257 is 0x101, so its
             // low byte 1 makes the next content a value.
             EXPECT_EQ(contents[0].content_type, CellContentType::None);
             EXPECT_EQ(contents[1].content_type, CellContentType::Value);
             EXPECT_EQ(contents[2].content_type, CellContentType::Block);
         }},
        {"attributes: 330 opens one, 301 sets its text, 92 its index and closes it",
         table_object(table_row(table_cell(table_content(
             {{330, "A5"}, {301, "x"}, {301, "y"}, {92, "7"}, {301, "lost"}, {330, "A6"}, {92, "3"}})))),
         [](const TableContent& o) {
             // The 330 of A5 opens an attribute, "y" replaces "x", and the 92 closes it with index
             // 7. "lost" then finds none open. A6 gets no 301 and keeps an empty text.
             EXPECT_EQ(only_content(o).attributes,
                       (std::vector<CellAttribute>{{"y", 0xA5, 7}, {"", 0xA6, 3}}));
         }},
        {"a content format after FORMATTEDCELLCONTENT_BEGIN",
         table_object(table_row(table_cell(table_content({}, {{300, "CONTENTFORMAT"},
                                                              {1, "CONTENTFORMAT_BEGIN"},
                                                              {90, "3"},
                                                              {92, "4"},
                                                              {94, "1"},
                                                              {62, "3"},
                                                              {340, "11"},
                                                              {144, "6.0"},
                                                              {140, "2.0"},
                                                              {40, "0.5"},
                                                              {7, "Std"},
                                                              {309, "CONTENTFORMAT_END"}})))),
         [](const TableContent& o) {
             const CellContent& c = only_content(o);
             // Inside the content format 90 holds override flags and 92 a value type, although in
             // the CELLCONTENT block 90 is the content type and 92 an attribute index.
             EXPECT_EQ(c.format_override_flags, 3u);
             EXPECT_EQ(c.format_value_type, 4u);
             EXPECT_EQ(c.alignment, 1u);
             EXPECT_EQ(c.color, EntityColor::index(3));
             EXPECT_EQ(c.text_style_handle, Handle{0x11});
             // Three reals that are easily confused: 144 is the text height, 140 the block scale
             // and 40 the rotation. Different numbers are sent so that a mix-up fails.
             EXPECT_EQ(c.text_height, 6.0);
             EXPECT_EQ(c.block_scale, 2.0);
             EXPECT_EQ(c.rotation, 0.5);
             EXPECT_EQ(c.text_style_name, "Std");
         }},
        {"a content format's text height falls back to 0.18 on a pair without a real",
         table_object(table_row(table_cell(table_content(
             {}, {{300, "CONTENTFORMAT"}, {144, "6.0"}, {144, "x"}, {309, "CONTENTFORMAT_END"}})))),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).text_height, 0.18); }, true},
    });
}

TEST(DxfTableContent, ValuesAndDataMaps) {
    run_table_content_cases({
        {"a value's data type, texts, value string and its 93",
         table_with_value(
             {{93, "6"}, {90, "4"}, {1, "te"}, {2, "st"}, {94, "0"}, {300, "fmt"}, {302, "test"}}),
         [](const TableContent& o) {
             const CellValue& v = only_content(o).value;
             EXPECT_EQ(v.value_type, CellValueType::String);
             EXPECT_EQ(v.raw_value_type, 4u);
             // The text is joined from the 1 and the 2, "te" and "st", in the order they arrive.
             EXPECT_EQ(v.text, "test");
             // This one comes from the 302. The script gives it the same word as the joined text,
             // so the two fields agree without one being copied from the other.
             EXPECT_EQ(v.value_text, "test");
             EXPECT_EQ(v.format_text, "fmt");
             EXPECT_EQ(v.extended_flags, 6u);
         }},
        {"a data type that is not a single known bit is untyped, kept as read",
         table_with_value({{90, "3"}, {94, "64"}}),
         [](const TableContent& o) {
             const CellValue& v = only_content(o).value;
             // 3 sets two bits, 1 and 2, and a type must be one known bit. The unit type 64 is
             // unknown in the same way, and both raw numbers are kept beside the replaced ones.
             EXPECT_EQ(v.value_type, CellValueType::Untyped);
             EXPECT_EQ(v.raw_value_type, 3u);
             EXPECT_EQ(v.unit_type, CellUnitType::None);
             EXPECT_EQ(v.raw_unit_type, 64u);
         }},
        {"unit type 12 before 302 ignores the value string", table_with_value({{94, "12"}, {302, "lost"}}),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).value.value_text, ""); }},
        {"302 before unit type 12 keeps the value string", table_with_value({{302, "kept"}, {94, "12"}}),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).value.value_text, "kept"); }},
        {"91 then 140: the real wins", table_with_value({{91, "5"}, {140, "2.5"}}),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).value.number, 2.5); }},
        {"140 then 91: the integer wins", table_with_value({{140, "2.5"}, {91, "5"}}),
         [](const TableContent& o) { EXPECT_EQ(only_content(o).value.number, 5.0); }},
        {"a point, an object and binary data of hexadecimal pairs",
         table_with_value({{11, "1.5"},
                           {21, "2.5"},
                           {31, "3.5"},
                           {330, "2F"},
                           {310, " 0A0b "},
                           {311, "ZZ1c"},
                           {312, "fF7"}}),
         [](const TableContent& o) {
             const CellValue& v = only_content(o).value;
             EXPECT_EQ(v.point, (std::array<double, 3>{1.5, 2.5, 3.5}));
             EXPECT_EQ(v.handle, Handle{0x2F});
             // The three codes add to one list in order. " 0A0b " is trimmed and gives 0A and 0B,
             // "ZZ1c" loses its unreadable pair and gives 1C, and "fF7" gives FF and loses the
             // digit left without a partner.
             EXPECT_EQ(v.date_bytes, (std::vector<std::uint8_t>{0x0A, 0x0B, 0x1C, 0xFF}));
         },
         true},
        {"values closed without 304, as older files write them, end at the enclosing 309",
         table_object(
             table_row(table_join({table_cell({{302, "CONTENT"},
                                               {1, "CELLCONTENT_BEGIN"},
                                               {90, "1"},
                                               {300, "VALUE"},
                                               {90, "4"},
                                               {1, "first"},
                                               {309, "CELLCONTENT_END"},
                                               {1, "FORMATTEDCELLCONTENT_BEGIN"},
                                               {309, "FORMATTEDCELLCONTENT_END"}}),
                                   table_cell(table_content({{90, "1"}, {300, "VALUE"}, {1, "second"}}))}))),
         [](const TableContent& o) {
             // The first value has no 304, so the CELLCONTENT_END must close the value and its
             // content together. If it closed only the value, the blocks after it would be read
             // one level too deep.
             ASSERT_EQ(o.table->rows.size(), 1u);
             const auto& cells = o.table->rows[0].cells;
             ASSERT_EQ(cells.size(), 2u);
             EXPECT_EQ(cells[0].contents.at(0).value.text, "first");
             EXPECT_EQ(cells[1].contents.at(0).value.text, "second");
             // The height stands in the TABLEROW block behind both cells, so reading it shows that
             // the nesting came back to the row.
             EXPECT_EQ(o.table->rows[0].height, 9.0);
         }},
        {"rows of different cell counts keep their own cells, in order",
         table_object(table_join(
             {table_row(table_join({table_cell(table_content({{90, "1"}, {300, "VALUE"}, {1, "a"}})),
                                    table_cell(table_content({{90, "1"}, {300, "VALUE"}, {1, "b"}})),
                                    table_cell(table_content({{90, "1"}, {300, "VALUE"}, {1, "c"}}))})),
              table_row({}), table_row(table_cell(table_content({{90, "1"}, {300, "VALUE"}, {1, "d"}})))})),
         [](const TableContent& o) {
             std::vector<std::vector<std::string>> texts;
             for (const TableRow& row : o.table->rows) {
                 // The inner list is added before the cells are visited, so a row without cells
                 // keeps its place as an empty list.
                 texts.emplace_back();
                 for (const TableCell& cell : row.cells)
                     texts.back().push_back(cell.contents.at(0).value.text);
             }
             EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {}, {"d"}}));
         }},
        {"a data map: a key goes to the next value only",
         table_object(table_row(table_cell({{301, "CUSTOMDATA"},
                                            {1, "DATAMAP_BEGIN"},
                                            {90, "2"},
                                            {300, "K"},
                                            {301, "DATAMAP_VALUE"},
                                            {90, "2"},
                                            {140, "1127.0"},
                                            {304, "ACVALUE_END"},
                                            {301, "DATAMAP_VALUE"},
                                            {91, "3"},
                                            {304, "ACVALUE_END"},
                                            {309, "DATAMAP_END"},
                                            {91, "8"}}))),
         [](const TableContent& o) {
             const TableCell& cell = only_cell(o);
             ASSERT_EQ(cell.custom_data_items.size(), 2u);
             // "K" is used up by the first value. No 300 comes before the second one, which
             // therefore gets an empty name and not "K" again.
             EXPECT_EQ(cell.custom_data_items[0].name, "K");
             EXPECT_EQ(cell.custom_data_items[0].value.number, 1127.0);
             EXPECT_EQ(cell.custom_data_items[1].name, "");
             EXPECT_EQ(cell.custom_data_items[1].value.number, 3.0);
             // A 91 inside a map value is that value's number, here 3. After DATAMAP_END the same
             // code belongs to the cell again and gives 8.
             EXPECT_EQ(cell.custom_data_value, 8u);
         }},
    });
}

// A format block gives a style only when its last 170 is not 0 in these cases. Each TABLEFORMAT
// block decides afresh, so a later one without a 170 removes the style that an earlier one had
// set.
TEST(DxfTableContent, Formats) {
    run_table_content_cases({
        {"no 170: no format", table_with_row_format({{301, "MARGIN"}, {40, "1.0"}, {309, "CELLMARGIN_END"}}),
         [](const TableContent& o) { EXPECT_FALSE(o.table->rows.at(0).cell_style); }},
        {"170 1 then 0: no format", table_with_row_format({{170, "1"}, {170, "0"}}),
         [](const TableContent& o) { EXPECT_FALSE(o.table->rows.at(0).cell_style); }},
        {"a format without 170 clears one read earlier",
         table_object(table_row({}, {{1, "TABLEFORMAT_BEGIN"},
                                     {170, "1"},
                                     {309, "TABLEFORMAT_END"},
                                     {1, "TABLEFORMAT_BEGIN"},
                                     {309, "TABLEFORMAT_END"}})),
         [](const TableContent& o) { EXPECT_FALSE(o.table->rows.at(0).cell_style); }},
        {"three margins set margins 1 to 3 and leave the others",
         table_with_row_format({{170, "1"},
                                {301, "MARGIN"},
                                {1, "CELLMARGIN_BEGIN"},
                                {40, "0.1"},
                                {40, "0.2"},
                                {40, "0.3"},
                                {309, "CELLMARGIN_END"}}),
         [](const TableContent& o) {
             const CellStyle& s = row_format(o);
             // Each 40 fills the next place in this order, so 0.1, 0.2 and 0.3 set the first
             // three. The bottom margin keeps its default of 0.06 and the two spacings stay 0.0.
             EXPECT_EQ((std::array<double, 6>{s.horizontal_margin, s.vertical_margin, s.right_margin,
                                              s.bottom_margin, s.horizontal_spacing, s.vertical_spacing}),
                       (std::array<double, 6>{0.1, 0.2, 0.3, 0.06, 0.0, 0.0}));
         }},
        {"eight margins: the last two are dropped",
         table_with_row_format({{170, "1"},
                                {301, "MARGIN"},
                                {40, "1"},
                                {40, "2"},
                                {40, "3"},
                                {40, "4"},
                                {40, "5"},
                                {40, "6"},
                                {40, "7"},
                                {40, "8"},
                                {309, "CELLMARGIN_END"}}),
         [](const TableContent& o) {
             const CellStyle& s = row_format(o);
             EXPECT_EQ(s.horizontal_margin, 1.0);
             // There are six places, so the sixth 40 is the last one used. The 7 and 8 neither
             // overwrite it nor start again at the first margin.
             EXPECT_EQ(s.vertical_spacing, 6.0);
         }},
        {"grids: 95 of 16 and 3 append, 4 replaces its edge, two under 2 keep the second",
         table_with_row_format({{170, "1"},
                                {95, "16"},
                                {302, "GRIDFORMAT"},
                                {40, "1.5"},
                                {309, "GRIDFORMAT_END"},
                                {95, "3"},
                                {302, "GRIDFORMAT"},
                                {309, "GRIDFORMAT_END"},
                                {95, "4"},
                                {302, "GRIDFORMAT"},
                                {92, "-2"},
                                {91, "2"},
                                {62, "1"},
                                {340, "14"},
                                {309, "GRIDFORMAT_END"},
                                {95, "2"},
                                {302, "GRIDFORMAT"},
                                {92, "25"},
                                {309, "GRIDFORMAT_END"},
                                {302, "GRIDFORMAT"},
                                {92, "65535"},
                                {91, "3"},
                                {309, "GRIDFORMAT_END"}}),
         [](const TableContent& o) {
             const CellStyle& s = row_format(o);
             // Each 95 is added to the flags bit by bit. 16, 3 and 4 already make 23, and the 2 is
             // contained in the 3.
             EXPECT_EQ(s.edge_flags, 16u | 3u | 4u | 2u);
             // A border goes to a field of its own only when its 95 names a single known edge. 3
             // is two edges at once and is kept as one entry with that number, not split between
             // the top and right borders.
             ASSERT_EQ(s.extra_borders.size(), 2u);
             EXPECT_EQ(s.extra_borders[0].first, 16u);
             EXPECT_EQ(s.extra_borders[0].second.spacing, 1.5);
             EXPECT_EQ(s.extra_borders[1].first, 3u);
             // Inside a grid the 92 is the line weight, and -2 means by block. The same code
             // outside the grid holds the merge flags.
             EXPECT_EQ(s.bottom_border.line_weight, (LineWeight{LineWeightKind::ByBlock, 0}));
             EXPECT_EQ(s.bottom_border.border_type, 2);
             EXPECT_EQ(s.bottom_border.color, EntityColor::index(1));
             EXPECT_EQ(s.bottom_border.linetype_handle, Handle{0x14});
             // 65535 is -1 in signed 16 bits, which means by layer. The earlier grid under the
             // same 95 had sent 25, so the second grid has replaced it.
             EXPECT_EQ(s.right_border.line_weight, (LineWeight{LineWeightKind::ByLayer, 0}));
             // A border type of 3 is not accepted and becomes 1, while the 2 of the bottom border
             // above is kept as sent.
             EXPECT_EQ(s.right_border.border_type, 1);
             // The edge value 3 includes the bit of the top edge, but the top border must still be
             // untouched.
             EXPECT_EQ(s.top_border, CellBorder{});
         }},
        {"an explicit grid line weight",
         table_with_row_format(
             {{170, "1"}, {95, "1"}, {302, "GRIDFORMAT"}, {92, "25"}, {309, "GRIDFORMAT_END"}}),
         [](const TableContent& o) {
             // A weight that is neither -2 nor 65535 is stored as a number, here 25, and the 95 of
             // 1 places it on the top edge.
             EXPECT_EQ(row_format(o).top_border.line_weight, (LineWeight{LineWeightKind::Value, 25}));
         }},
        {"format values and a content format replacing the style's text fields",
         table_with_row_format({{170, "1"},
                                {91, "2"},
                                {92, "3"},
                                {93, "4"},
                                {171, "5"},
                                {300, "CONTENTFORMAT"},
                                {144, "4.5"},
                                {62, "5"},
                                {92, "512"},
                                {309, "CONTENTFORMAT_END"}}),
         [](const TableContent& o) {
             const CellStyle& s = row_format(o);
             EXPECT_EQ(s.property_override_flags, 2u);
             // The 92 of 512 inside the content format comes later but belongs to that block, so
             // the merge flags keep their 3 and the value type below takes the 512.
             EXPECT_EQ(s.merge_flags, 3u);
             EXPECT_EQ(s.content_layout_flags, 4u);
             EXPECT_EQ(s.margin_override_flags, 5u);
             // The content format stands inside the table format, and its height, colour and value
             // type are written straight into the row's style.
             EXPECT_EQ(s.text_height, 4.5);
             EXPECT_EQ(s.content_color, EntityColor::index(5));
             EXPECT_EQ(s.format_value_type, 512u);
         }},
    });
}

TEST(DxfTableContent, FormatColoursAndStyleTypes) {
    struct Case {
        const char* colour;
        EntityColor expected;
        // Whether the cell is filled follows from the colour alone: by block and by entity switch
        // the fill off, while by layer and an index switch it on.
        bool fill;
    };
    // 257 is not cut to its low byte here and means by entity. -300 ends at index 255, the same
    // result that a visual style colour gives.
    const Case colours[] = {{"256", EntityColor::by_layer(), true},
                            {"0", EntityColor::by_block(), false},
                            {"257", EntityColor::by_entity(), false},
                            {"-300", EntityColor::index(255), true},
                            {"3", EntityColor::index(3), true}};
    std::vector<TableContentCase> cases;
    for (const Case& c : colours) {
        // The cases are only gathered here and run after the loops, so the lambda takes a copy of
        // `c` and does not hold on to the loop variable.
        cases.push_back(
            {c.colour, table_with_row_format({{170, "1"}, {62, c.colour}}), [c](const TableContent& o) {
                 EXPECT_EQ(row_format(o).background_color, c.expected);
                 EXPECT_EQ(row_format(o).background_fill, c.fill);
             }});
    }
    // 3 is kept, 0 and 6 are out of range and become 1, and 258 is 0x102, of which only the low
    // byte 2 counts.
    const std::pair<const char*, std::uint8_t> style_types[] = {{"3", 3}, {"0", 1}, {"6", 1}, {"258", 2}};
    for (const auto& [value, expected] : style_types) {
        // The value is copied into a capture of its own, because a name from a structured binding
        // cannot be captured directly before C++20.
        cases.push_back({value, table_with_row_format({{170, "1"}, {90, value}}),
                         [expected = expected](const TableContent& o) {
                             EXPECT_EQ(row_format(o).style_type, expected);
                         }});
    }
    run_table_content_cases(cases);
}

// The formats of the table, a column and a cell go to their own records.
TEST(DxfTableContent, FormatsOfTableColumnAndCell) {
    // The same block is placed at three levels. Its 170 of 1 makes it count, and the 62 of 2 gives
    // a colour by which the style can be recognised.
    const TablePairs kept{{1, "TABLEFORMAT_BEGIN"}, {170, "1"}, {62, "2"}, {309, "TABLEFORMAT_END"}};
    run_table_content_cases({
        {"table, column and cell",
         table_object(table_join({{{300, "COLUMN"}, {1, "FORMATTEDTABLEDATACOLUMN_BEGIN"}},
                                  kept,
                                  {{309, "TABLECOLUMN_END"}},
                                  table_row(table_join({{{300, "CELL"}}, kept, {{309, "TABLECELL_END"}}}))}),
                      kept),
         [](const TableContent& o) {
             // This copy was passed as `formatted`, so it follows the AcDbFormattedTableData
             // marker and belongs to the table as a whole.
             ASSERT_TRUE(o.table->details->table_cell_style);
             EXPECT_EQ(o.table->details->table_cell_style->background_color, EntityColor::index(2));
             ASSERT_EQ(o.table->columns.size(), 1u);
             // The column has no linked block here. Its format stands between
             // FORMATTEDTABLEDATACOLUMN_BEGIN and the 309 that ends the column.
             EXPECT_TRUE(o.table->columns[0].cell_style);
             const TableCell& cell = only_cell(o);
             // The cell is written without its usual blocks, only the 300, the format and the
             // closing 309. The format must reach the cell, not the row around it.
             ASSERT_TRUE(cell.override_style);
             EXPECT_TRUE(cell.override_style->background_fill);
         }},
    });
}

}  // namespace
}  // namespace cad
