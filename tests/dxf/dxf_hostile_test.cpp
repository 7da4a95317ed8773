// Inputs built to cost memory or time: every reader stays bounded.

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/tables/tables_section.h"
#include "core/dxf/xdata.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

// With no line feed, all 64 MiB form a single line, which is read as a group code. The error may
// quote only the first 256 characters, followed by an ellipsis.
TEST(DxfHostile, ALongFileWithoutALineFeed) {
    std::string text(64u << 20, '7');
    auto source = test::dxf_source_text(text);
    // Gives back the test's own 64 MiB before reading, so the source can't depend on this string
    // any longer.
    text.clear();
    text.shrink_to_fit();
    auto first = source->next_pair();
    ASSERT_FALSE(first);
    const std::string message = display_read_error(first.error());
    EXPECT_EQ(message,
              "Parse error: Invalid DXF code at line 1: '" + std::string(256, '7') + "\xE2\x80\xA6'");
    // After the error the reader reports a normal end of input: the result is a success holding no
    // pair.
    auto next = source->next_pair();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->has_value());
}

TEST(DxfHostile, ManyLinetypesAskingForManyElements) {
    // The leading 0/DXF pair is only a marker; it is read and discarded before the section reader
    // starts.
    std::string text = "0\nDXF\n";
    test::append_ascii_pair(text, 0, "TABLE");
    test::append_ascii_pair(text, 2, "LTYPE");
    for (int i = 0; i < 50000; ++i) {
        test::append_ascii_pair(text, 0, "LTYPE");
        test::append_ascii_pair(text, 2, "L" + std::to_string(i));
        // Each linetype announces 32767 elements and supplies none. Reserving by that count would
        // ask for over 1.6 billion elements in total.
        test::append_ascii_pair(text, 73, "32767");
    }
    test::append_ascii_pair(text, 0, "ENDTAB");
    test::append_ascii_pair(text, 0, "ENDSEC");
    auto source = test::dxf_source_text(text);
    (void)source->next_pair();
    Document d = new_document();
    DxfSectionContext context{*source};
    ASSERT_TRUE(dxf_read_tables_section(context, d));
    EXPECT_EQ(d.linetypes.size(), 50000u);
    for (const auto& entry : d.linetypes)
        ASSERT_EQ(entry.record.elements.capacity(), 0u);
}

// Duplicates are all kept. Comparing each new viewport with every earlier one would take about 5
// billion steps.
TEST(DxfHostile, ManyViewportsOfOneNameAndHandle) {
    std::string text = "0\nDXF\n";
    test::append_ascii_pair(text, 0, "TABLE");
    test::append_ascii_pair(text, 2, "VPORT");
    for (int i = 0; i < 100000; ++i) {
        test::append_ascii_pair(text, 0, "VPORT");
        test::append_ascii_pair(text, 2, "*Active");
        test::append_ascii_pair(text, 5, "2A");
    }
    test::append_ascii_pair(text, 0, "ENDTAB");
    test::append_ascii_pair(text, 0, "ENDSEC");
    auto source = test::dxf_source_text(text);
    (void)source->next_pair();
    Document d = new_document();
    DxfSectionContext context{*source};
    ASSERT_TRUE(dxf_read_tables_section(context, d));
    EXPECT_EQ(d.viewports.size(), 100000u);
    EXPECT_EQ(context.items, 100000u);
}

TEST(DxfHostile, AMillionXDataItems) {
    std::string text = "0\nDXF\n1001\nAPP\n";
    // An item takes 7 bytes, so a million of them fit in 8 MiB without regrowing the string.
    text.reserve(8u << 20);
    for (int i = 0; i < 1000000; ++i)
        text += "1070\n1\n";
    text += "0\nEND\n";
    auto source = test::dxf_source_text(text);
    (void)source->next_pair();
    auto read = dxf_read_xdata(*source);
    ASSERT_TRUE(read);
    // One 1001 pair opens one application, and every item must land in it.
    ASSERT_EQ(read->data.applications.size(), 1u);
    EXPECT_EQ(read->data.applications[0].items.size(), 1000000u);
}

TEST(DxfHostile, CapacityHintIsCapped) {
    auto source = test::dxf_source({{0, "EOF"}});
    DxfReadOptions options;
    options.reader = std::move(source.reader);
    // The largest 64-bit value; reserving by it unchecked could not succeed.
    options.capacity_hint = ~std::uint64_t{0};
    auto read = dxf_read_document(std::move(options));
    ASSERT_TRUE(read);
    EXPECT_LE(read->document.entities.capacity(), DXF_CAPACITY_HINT_LIMIT);
    EXPECT_EQ(dxf_capacity_hint(std::nullopt), 16u);
    // 16 is the floor and also the answer without a hint. Above it the results fit one entry per
    // 300: 3000 would give 10 and is raised to 16, 30000 gives 100.
    EXPECT_EQ(dxf_capacity_hint(3000), 16u);
    EXPECT_EQ(dxf_capacity_hint(30000), 100u);
}

}  // namespace
}  // namespace cad
