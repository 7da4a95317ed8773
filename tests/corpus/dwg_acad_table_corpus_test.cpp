// Tables of the corpus DWGs: the ACAD_TABLE of the example files and their TABLECONTENT objects
// against the values their DXF twins hold, and every such record cut short decoded or contained.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/dwg_reader.h"
#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/entities/acad_table.h"
#include "core/dwg/object_reader/entities/table_content.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/document.h"
#include "core/model/entities/table_content.h"
#include "tests/support/cut_sample.h"
#include "tests/support/dwg_record_cuts.h"
#include "tests/support/dwg_twins.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

constexpr const char* TABLE_EXAMPLES[] = {"example_2000.dwg", "example_2004.dwg", "example_2007.dwg",
                                          "example_2010.dwg", "example_2013.dwg", "example_2018.dwg"};
constexpr const char* TABLE_COLUMN_0_TEXTS[] = {"test", "test", "xx", "xx", "xx", "xx", "xx"};

// The text a cell shows: that of its last value content, from its value text when the value
// carries no text of its own.
std::string table_cell_text(const TableCell& cell) {
    for (auto it = cell.contents.rbegin(); it != cell.contents.rend(); ++it) {
        if (it->content_type != CellContentType::Value) continue;
        return it->value.text.empty() ? it->value.value_text : it->value.text;
    }
    return {};
}

// The grid of the example table: 20 rows (11.0, then 9.0) of 9 cells, 9 columns of 63.5, and the
// texts of column 0.
void expect_example_grid(const std::vector<TableRow>& rows, const std::vector<TableColumn>& columns) {
    ASSERT_EQ(rows.size(), 20u);
    ASSERT_EQ(columns.size(), 9u);
    for (const TableColumn& column : columns)
        EXPECT_EQ(column.width, 63.5);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].height, r == 0 ? 11.0 : 9.0) << r;
        ASSERT_EQ(rows[r].cells.size(), 9u) << r;
    }
    for (std::size_t r = 0; r < std::size(TABLE_COLUMN_0_TEXTS); ++r)
        EXPECT_EQ(table_cell_text(rows[r].cells[0]), TABLE_COLUMN_0_TEXTS[r]) << "row " << r;
}

TEST(DwgAcadTableCorpus, ExampleTablesAsTheirTwins) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : TABLE_EXAMPLES) {
        SCOPED_TRACE(name);
        const auto pair = test::read_dwg_twin_pair(root / name);
        ASSERT_TRUE(pair);
        const auto dwg_entities = test::twin_entities_by_handle(pair->dwg);
        const auto dxf_entities = test::twin_entities_by_handle(pair->dxf);
        ASSERT_TRUE(dwg_entities.contains(0x4F2) && dxf_entities.contains(0x4F2));
        const Entity& dwg_entity = *dwg_entities.at(0x4F2);
        const auto* t = std::get_if<Table>(&dwg_entity);
        const auto* twin = std::get_if<Table>(dxf_entities.at(0x4F2));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(t->common.layer, "Tavolo 3");
        EXPECT_DOUBLE_EQ(t->insertion.x, 3298.794776911746);
        EXPECT_DOUBLE_EQ(t->insertion.y, 839.6133480853896);
        EXPECT_EQ(t->insertion.z, 0.0);
        EXPECT_TRUE(test::twin_points_agree(t->insertion, twin->insertion));
        EXPECT_EQ(t->details->table_style_handle, std::optional<Handle>(0x29B));
        EXPECT_EQ(t->details->block_record_handle, std::optional<Handle>(0x4F3));
        EXPECT_EQ(t->details->table_style_handle, twin->details->table_style_handle);
        EXPECT_EQ(t->details->block_record_handle, twin->details->block_record_handle);
        for (const std::string& difference :
             test::twin_common_differences(dwg_entity, *dxf_entities.at(0x4F2)))
            ADD_FAILURE() << difference;
        expect_example_grid(t->rows, t->columns);
        ASSERT_EQ(twin->rows.size(), t->rows.size());
        for (std::size_t r = 0; r < t->rows.size(); ++r) {
            ASSERT_EQ(twin->rows[r].cells.size(), t->rows[r].cells.size());
            for (std::size_t c = 0; c < t->rows[r].cells.size(); ++c)
                EXPECT_EQ(table_cell_text(t->rows[r].cells[c]), table_cell_text(twin->rows[r].cells[c]))
                    << r << ", " << c;
        }
    }
}

TEST(DwgAcadTableCorpus, TableContentsHoldTheSameGrid) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : TABLE_EXAMPLES) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        std::size_t contents = 0;
        for (const auto& [handle, object] : output->document.objects) {
            const auto* content = std::get_if<TableContent>(&object);
            if (!content) continue;
            ++contents;
            SCOPED_TRACE(handle);
            EXPECT_EQ(content->common.handle, handle);
            expect_example_grid(content->table->rows, content->table->columns);
        }
        EXPECT_EQ(contents, 1u);
    }
}

// The R13 and R14 examples hold the same table, which their twins keep only as a block reference.
TEST(DwgAcadTableCorpus, R13AndR14TablesHoldTheSameGrid) {
    CAD_REQUIRE_CORPUS(root);
    for (const char* name : {"example_r13.dwg", "example_r14.dwg"}) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        const auto entities = test::twin_entities_by_handle(output->document);
        ASSERT_TRUE(entities.contains(0x4F2));
        const auto* t = std::get_if<Table>(entities.at(0x4F2));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->details->block_record_handle, std::optional<Handle>(0x4F3));
        expect_example_grid(t->rows, t->columns);
    }
}

bool table_code_is_ours(DwgTypeCode code);

// Every table and table content of the examples decodes exactly to the end of its main data.
TEST(DwgAcadTableCorpus, RecordsEndWithTheirMainData) {
    CAD_REQUIRE_CORPUS(root);
    std::vector<const char*> names(std::begin(TABLE_EXAMPLES), std::end(TABLE_EXAMPLES));
    names.insert(names.end(), {"example_r13.dwg", "example_r14.dwg"});
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto output = read_dwg_file(root / name, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, table_code_is_ours);
        ASSERT_EQ(records.size(), 2u);
        for (const test::DwgCorpusRecord& record : records) {
            DwgStreamSet streams = record.whole.streams;
            // Where the main data ends is known once the common data is read (R13 and R14 store it there).
            const auto main_end = [&streams] {
                return streams.header.string_stream_start_bit > 0 ? streams.header.string_stream_start_bit
                                                                  : streams.header.main_data_end_bit;
            };
            std::int64_t end = 0;
            if (record.found.code == 105) {
                (void)dwg_read_object_common(streams, 105);
                end = main_end();
                ASSERT_TRUE(decode_table_content(streams, reader.family));
            } else {
                (void)dwg_read_entity_common(streams, -16);
                end = main_end();
                ASSERT_TRUE(decode_acad_table(streams, reader.family, reader.version));
            }
            const auto position = static_cast<std::int64_t>(dwg_bit_position(streams.main));
            RecordProperty(std::string(name) + (record.found.code == 105 ? " content" : " table"),
                           static_cast<int>(end - position));
            EXPECT_EQ(position, end) << record.found.handle;
        }
    }
}

bool table_code_is_ours(DwgTypeCode code) {
    return code == 105 || static_cast<std::int16_t>(code) == -16;
}

// Every table and table content record cut at every byte: each cut that still frames as a record
// decodes to one entity or object, or is kept as unknown with a diagnostic; nothing escapes.
TEST(DwgAcadTableCorpus, RecordsCutAtEveryByteDecodeOrAreContained) {
    const test::CutSample cut_sample;
    CAD_REQUIRE_CORPUS(root);
    for (const char* file : {"example_2000.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        auto output = read_dwg_file(root / file, nullptr, false);
        ASSERT_TRUE(output);
        const DwgObjectReader& reader = *output->details->object_reader;
        const auto records = test::dwg_records_of_codes(reader, output->document.classes, table_code_is_ours);
        std::size_t cuts = 0;
        // The previous cut's result, kept until the next is decoded: a node always alive keeps the
        // entity store's slab in use instead of making and freeing one per cut.
        DwgDocumentFragment previous;
        for (const test::DwgCorpusRecord& record : records) {
            const Handle handle = record.found.handle;
            test::DwgRecordCuts record_cuts(reader, record);
            for (std::size_t cut = 1; cut < record.whole.streams.main.length; ++cut) {
                if (!cut_sample.take(record.found.handle, cut, 1, record.whole.streams.main.length - 1))
                    continue;
                const DwgObjectReader& cut_reader = record_cuts.at(cut);
                if (!dwg_read_object_record(cut_reader, 0)) continue;
                ++cuts;
                DwgDocumentFragment fragment = test::dwg_decode_cut_record(cut_reader, record.found);
                ASSERT_EQ(fragment.entities.size() + fragment.objects.size(), 1u)
                    << std::hex << handle << " cut " << cut;
                previous = std::move(fragment);
            }
        }
        EXPECT_EQ(records.size(), 2u);
        EXPECT_GT(cuts, records.size());
    }
}

}  // namespace
}  // namespace cad
