// The table content, style and context objects of the shared corpus: read by their own readers in
// every file (never as unknown objects), with the counts and the cell data the files hold.

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/objects/dxf_object_names.h"
#include "tests/support/dxf_files.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// Reads the corpus drawings and compares the objects they yield with fixed expectations. One test
// tallies each document's objects by name, keeping those held as Unknown apart, then picks the
// expected counts from the file's name and folder. The other takes the table content object of
// three example drawings and walks its columns, rows and cells. The tally and lookup helpers hold
// no state between files, so each drawing is judged on its own.
constexpr const char* TABLE_CONTENT_CORPUS_NAMES[] = {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
                                                      "MLEADERSTYLE",
                                                      "TABLESTYLE",
                                                      "TABLECONTENT",
                                                      "TABLEGEOMETRY",
                                                      "CELLSTYLEMAP",
                                                      "VISUALSTYLE"};

// Records read under each name, and the names read as unknown objects.
struct TableContentCorpusCounts {
    std::map<std::string, std::size_t> read;
    std::vector<std::string> unknown;
};

// Each object lands on one side: an Unknown is listed under the type name it carries, once per
// object, and skips the tally; the others are counted under the name dxf_object_count_name gives.
TableContentCorpusCounts table_content_corpus_counts(const Document& d) {
    TableContentCorpusCounts counts;
    for (const auto& [key, object] : d.objects) {
        if (const auto* unknown = std::get_if<Unknown>(&object)) {
            counts.unknown.push_back(unknown->type_name);
            continue;
        }
        ++counts.read[std::string(dxf_object_count_name(object))];
    }
    return counts;
}

// A name that was not read has no map entry and counts as 0, which lets the checks that expect 0
// use the same lookup.
std::size_t table_content_corpus_count(const TableContentCorpusCounts& counts, const std::string& name) {
    const auto it = counts.read.find(name);
    return it == counts.read.end() ? 0 : it->second;
}

TEST(DxfTableContentCorpus, NamedObjectsAreReadByTheirReaders) {
    CAD_REQUIRE_CORPUS(root);
    for (const auto& path : test::corpus_dxf_files(root)) {
        // The generic form has forward slashes on every platform, which the comparison with
        // "2000/PolyLine2D.dxf" below relies on.
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        SCOPED_TRACE(relative);
        const auto read = test::read_dxf_file(path);
        ASSERT_TRUE(read);
        const auto counts = table_content_corpus_counts(read->document);
        // One of the listed names here means its object fell through to Unknown, which a count
        // alone would show only as a smaller number.
        for (const std::string& name : counts.unknown) {
            for (const char* named : TABLE_CONTENT_CORPUS_NAMES)
                EXPECT_NE(name, named);
        }
        const std::string file = path.filename().string();
        const std::string folder = path.parent_path().filename().string();
        const auto count = [&](const char* name) { return table_content_corpus_count(counts, name); };
        // "2007" passes, "r13" does not; a file directly under the root is tested by the root
        // folder's own name.
        const bool year_folder = folder.size() == 4 && folder.starts_with("20");
        if (year_folder && file != "entities-2d.dxf" && file != "entities-3d.dxf") {
            const bool polyline = file == "PolyLine2D.dxf" || file == "PolyLine3D.dxf";
            // The relative path is compared, not the file name, so a PolyLine2D.dxf in another
            // year folder still has to give 24.
            EXPECT_EQ(count("VISUALSTYLE"), relative == "2000/PolyLine2D.dxf" ? 26u : 24u);
            EXPECT_EQ(count("MLEADERSTYLE"), 2u);
            EXPECT_EQ(count("TABLESTYLE"), 1u);
            EXPECT_EQ(count("CELLSTYLEMAP"), polyline ? 0u : 1u);
            EXPECT_EQ(count("ACDB_LEADEROBJECTCONTEXTDATA_CLASS"), file == "Leader.dxf" ? 1u : 0u);
        }
        // "example_2018.dxf" matches; "example_r14.dxf" lacks the "20", and "example_2000.dxfb"
        // does not end in ".dxf", so the binary file is named separately below.
        const bool example = file.starts_with("example_20") && file.ends_with(".dxf");
        if (example || (file.starts_with("sample_20") && file.ends_with(".dxf")) || file.ends_with(".dxfb")) {
            EXPECT_EQ(count("VISUALSTYLE"), 24u);
            EXPECT_EQ(count("MLEADERSTYLE"), 1u);
            EXPECT_EQ(count("TABLESTYLE"), 1u);
            EXPECT_EQ(count("CELLSTYLEMAP"), 1u);
        }
        if (example || file == "example_2000.dxfb") {
            EXPECT_EQ(count("TABLECONTENT"), 1u);
            EXPECT_EQ(count("TABLEGEOMETRY"), 1u);
        }
    }
}

// Gives the last match in the order of the object map, or null without one. The pointer refers
// into the document, which must outlive it.
const TableContent* table_content_corpus_object(const Document& d) {
    const TableContent* found = nullptr;
    for (const auto& [key, object] : d.objects) {
        if (const auto* o = std::get_if<TableContent>(&object)) found = o;
    }
    return found;
}

TEST(DxfTableContentCorpus, CellsOfTheExampleTable) {
    CAD_REQUIRE_CORPUS(root);
    struct Case {
        const char* file;
        Handle handle;  // 0: the binary twin keeps handles of its own
        Handle owner;
        bool value_strings;  // the later form repeats the texts as value strings
        bool filled;         // the binary twin gives every cell but those of the title row a content
    };
    const Case cases[] = {{"example_2000.dxf", 0x9BC, 0xBEE, false, false},
                          {"example_2000.dxfb", 0, 0, false, true},
                          {"example_2018.dxf", 0x9B5, 0x9B8, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto read = test::read_dxf_file(root / c.file);
        ASSERT_TRUE(read);
        const TableContent* o = table_content_corpus_object(read->document);
        ASSERT_NE(o, nullptr);
        // Owner and handle are checked together, so a case with handle 0 skips both.
        if (c.handle != 0) {
            EXPECT_EQ(o->common.handle, c.handle);
            EXPECT_EQ(o->common.owner, c.owner);
        }
        const Table& t = o->table.value();
        ASSERT_EQ(t.columns.size(), 9u);
        for (const TableColumn& column : t.columns)
            EXPECT_EQ(column.width, 63.5);
        ASSERT_EQ(t.rows.size(), 20u);
        // Expected texts of the first column for rows 0 to 7; the guard on r below keeps the index
        // within these eight.
        const char* texts[] = {"test", "test", "xx", "xx", "xx", "xx", "xx", ""};
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            SCOPED_TRACE(r);
            const TableRow& row = t.rows[r];
            EXPECT_EQ(row.height, r == 0 ? 11.0 : 9.0);
            ASSERT_EQ(row.cells.size(), 9u);
            for (std::size_t k = 0; k < row.cells.size(); ++k) {
                const auto& contents = row.cells[k].contents;
                // Cells outside the first column's top eight rows are checked by content count
                // alone. Row 3, column 2 must hold one content in the binary file and none in the
                // others; row 0, column 5 holds none in all three.
                if (k != 0 || r > 7) {
                    EXPECT_EQ(contents.size(), c.filled && r > 0 ? 1u : 0u) << k;
                    continue;
                }
                // Stops the test before contents[0] is read from an empty list.
                ASSERT_EQ(contents.size(), 1u);
                const CellValue& v = contents[0].value;
                EXPECT_EQ(v.text, texts[r]);
                // Row 7 differs from the rows above it in its raw type, and below in its extended
                // flags too.
                EXPECT_EQ(v.raw_value_type, r == 7 ? 512u : 4u);
                if (c.value_strings) {
                    EXPECT_EQ(v.value_text, texts[r]);
                    EXPECT_EQ(v.extended_flags, r == 7 ? 5u : 6u);
                }
            }
        }
    }
}

}  // namespace
}  // namespace cad
