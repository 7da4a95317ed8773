// Table contents, cell style maps and visual styles built or cut to cost memory or time: the
// blocks a file never closes end at the next object, a count from the file reserves nothing, and a
// real drawing cut inside these objects still reads what stands before the cut.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/objects/objects_section.h"
#include "tests/support/dxf_pair_writer.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

// The objects section is given table contents with blocks left open, a huge announced count or a
// very long list, and a real drawing cut short. A test writes only the damaged pairs; one helper
// wraps them in an open row, cell and content and adds a sound object behind, another reads the
// text into a document, and a third fetches the table while checking that the object behind it was
// read. The wrapping closes nothing, so a test must first write the ends of the blocks it wants to
// leave. The last test reads a whole file instead.
struct TableHostileRead {
    Document document = new_document();
    bool ok = false;
};

TableHostileRead table_hostile_read(const std::string& body) {
    TableHostileRead out;
    // The pair put in front is taken off again by the next statement, so the section reader starts
    // at the first object of the body.
    auto source = test::dxf_source_text("0\nDXF\n" + body);
    (void)source->next_pair();
    DxfSectionContext context{*source};
    // Only success or failure is kept from the result. The document stays in the returned value
    // either way, so a test can look at what was read.
    out.ok = dxf_read_objects_section(context, out.document).has_value();
    return out;
}

// A TABLECONTENT under handle 1 whose one row holds one cell, then `inside` in that cell's content,
// then an object under handle 2 that must be read.
std::string table_hostile_text(const std::string& inside) {
    std::string text;
    for (const auto& [code, value] :
         std::vector<std::pair<int, std::string>>{{0, "TABLECONTENT"},
                                                  {5, "1"},
                                                  {100, "AcDbLinkedTableData"},
                                                  {301, "ROW"},
                                                  {1, "LINKEDTABLEDATAROW_BEGIN"},
                                                  {300, "CELL"},
                                                  {1, "LINKEDTABLEDATACELL_BEGIN"},
                                                  {302, "CONTENT"},
                                                  {1, "CELLCONTENT_BEGIN"}})
        test::append_ascii_pair(text, code, value);
    text += inside;
    // The code 0 of this object is what ends blocks that `inside` leaves open.
    test::append_ascii_pair(text, 0, "ACDBPLACEHOLDER");
    test::append_ascii_pair(text, 5, "2");
    test::append_ascii_pair(text, 0, "ENDSEC");
    return text;
}

// The result points into the document held by `read`, which must outlive it. It is null when
// handle 1 is missing or holds another type.
const TableContent* table_hostile_object(const TableHostileRead& read) {
    // EXPECT is needed because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.document.objects.find(2) != nullptr) << "the object after the table";
    const DocObject* object = read.document.objects.find(1);
    return object ? std::get_if<TableContent>(object) : nullptr;
}

TEST(DxfTableContentHostile, BlocksNeverClosedEndAtTheNextObject) {
    std::string value;
    test::append_ascii_pair(value, 300, "VALUE");
    test::append_ascii_pair(value, 1, "open");
    std::string format;
    // These two ends leave the content, so the format opens in the cell itself. It is then cut off
    // two levels deep, inside a grid inside a table format.
    test::append_ascii_pair(format, 309, "CELLCONTENT_END");
    test::append_ascii_pair(format, 309, "FORMATTEDCELLCONTENT_END");
    test::append_ascii_pair(format, 1, "TABLEFORMAT_BEGIN");
    test::append_ascii_pair(format, 170, "1");
    test::append_ascii_pair(format, 302, "GRIDFORMAT");
    for (const std::string& inside : {value, format}) {
        const auto read = table_hostile_read(table_hostile_text(inside));
        const TableContent* o = table_hostile_object(read);
        ASSERT_NE(o, nullptr);
        // A row and cell ended by force must still be handed up to the table instead of being
        // dropped with the open block.
        ASSERT_EQ(o->table->rows.size(), 1u);
        ASSERT_EQ(o->table->rows[0].cells.size(), 1u);
    }
}

TEST(DxfTableContentHostile, AnnouncedCountsReserveNothing) {
    std::string cell;
    test::append_ascii_pair(cell, 309, "CELLCONTENT_END");
    test::append_ascii_pair(cell, 309, "FORMATTEDCELLCONTENT_END");
    test::append_ascii_pair(cell, 309, "LINKEDTABLEDATACELL_END");
    test::append_ascii_pair(cell, 1, "TABLECELL_BEGIN");
    // This is the largest int32. Reserving room for that many geometry items would take many
    // gigabytes.
    test::append_ascii_pair(cell, 92, "2147483647");
    const auto read = table_hostile_read(table_hostile_text(cell));
    const TableContent* o = table_hostile_object(read);
    ASSERT_NE(o, nullptr);
    const TableCell& c = o->table->rows.at(0).cells.at(0);
    // The announced number is kept as read, while the list grows only with items that really
    // arrive, here none.
    EXPECT_EQ(c.geometry_count, 2147483647u);
    EXPECT_TRUE(c.geometry.empty());
}

TEST(DxfTableContentHostile, AHundredThousandGridFormats) {
    constexpr int GRIDS = 100000;
    std::string format;
    test::append_ascii_pair(format, 309, "CELLCONTENT_END");
    test::append_ascii_pair(format, 309, "FORMATTEDCELLCONTENT_END");
    test::append_ascii_pair(format, 1, "TABLEFORMAT_BEGIN");
    test::append_ascii_pair(format, 170, "1");
    // One 95 before the loop serves all the grids. 16 is not an edge with a border field of its
    // own, so each grid is appended to the extra list.
    test::append_ascii_pair(format, 95, "16");
    for (int i = 0; i < GRIDS; ++i) {
        test::append_ascii_pair(format, 302, "GRIDFORMAT");
        test::append_ascii_pair(format, 309, "GRIDFORMAT_END");
    }
    const auto read = table_hostile_read(table_hostile_text(format));
    const TableContent* o = table_hostile_object(read);
    ASSERT_NE(o, nullptr);
    const TableCell& c = o->table->rows.at(0).cells.at(0);
    ASSERT_TRUE(c.override_style);
    // No grid is merged or cut. Searching the earlier ones for each new grid would cost about five
    // billion steps, 100000 squared and halved.
    EXPECT_EQ(c.override_style->extra_borders.size(), static_cast<std::size_t>(GRIDS));
}

// example_2018.dxf cut inside each object: the read ends at the cut with the objects before it.
TEST(DxfTableContentHostile, ARealDrawingCutInsideTheObjects) {
    CAD_REQUIRE_CORPUS(root);
    std::ifstream in(root / "example_2018.dxf", std::ios::binary);
    // The extra parentheses round the first argument keep this line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is opened in binary mode, so the carriage returns are still there to match.
    // Starting the later searches here passes over the CLASSES section, where the same names can
    // occur.
    const std::size_t objects = text.find("\n  2\r\nOBJECTS\r\n");
    ASSERT_NE(objects, std::string::npos);
    for (const char* name : {"TABLECONTENT", "CELLSTYLEMAP", "VISUALSTYLE"}) {
        SCOPED_TRACE(name);
        const std::size_t start = text.find(std::string("\n") + name + "\r\n", objects);
        ASSERT_NE(start, std::string::npos);
        const std::size_t next = text.find("\n  0\r\n", start + 1);
        ASSERT_NE(next, std::string::npos);
        // An object found at 1000 with the next one at 1300 is cut at 1100, 1150 and 1297. The
        // last cut falls just before the end of its final line.
        for (const std::size_t cut : {start + (next - start) / 3, start + (next - start) / 2, next - 3}) {
            SCOPED_TRACE(cut);
            const std::string head = text.substr(0, cut);
            auto source = test::dxf_source_bytes(std::vector<std::uint8_t>(head.begin(), head.end()));
            DxfReadOptions options;
            options.reader = std::move(source.reader);
            options.lenient = true;
            const auto read = dxf_read_document(std::move(options));
            ASSERT_TRUE(read);
            // The cut also removes the closing EOF pair, so the read succeeds but must report that
            // it never met one.
            EXPECT_FALSE(read->ended_at_eof);
            // A cut inside a pair drops the damaged object; the objects before it stay.
            EXPECT_NE(read->document.objects.find(0xC), nullptr);
        }
    }
}

}  // namespace
}  // namespace cad
