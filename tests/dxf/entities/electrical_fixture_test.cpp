// An electrical drawing's wiring data read byte-exact: an insert with attributes and an
// LWPOLYLINE with extended data, in an R2004 file in code page 936 and an R2018 file in UTF-8.

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

// Builds one drawing for both versions. The two tags and the application name are written as
// given, so the caller passes them already encoded for the file. The second ATTRIB's value "2A0"
// is the LWPOLYLINE's handle as text, and 1001 opens the polyline's extended data.
Pairs fixture(const std::string& version, const std::string& code_page, const std::string& wire_tag,
              const std::string& branch_tag, const std::string& path_app) {
    return {{0, "SECTION"}, {2, "HEADER"},     {9, "$ACADVER"}, {1, version},     {9, "$DWGCODEPAGE"},
            {3, code_page}, {0, "ENDSEC"},     {0, "SECTION"},  {2, "ENTITIES"},  {0, "INSERT"},
            {5, "2B0"},     {8, "0"},          {2, "FIXTURE"},  {10, "0"},        {20, "0"},
            {66, "1"},      {0, "ATTRIB"},     {5, "2B1"},      {2, wire_tag},    {1, "101"},
            {0, "ATTRIB"},  {5, "2B2"},        {2, branch_tag}, {1, "2A0"},       {0, "SEQEND"},
            {5, "2B3"},     {0, "LWPOLYLINE"}, {5, "2A0"},      {90, "2"},        {10, "0"},
            {20, "0"},      {10, "5"},         {20, "0"},       {1001, path_app}, {1000, "W-1"},
            {0, "ENDSEC"},  {0, "EOF"}};
}

TEST(DxfElectricalFixture, ReadsAttributesAndWireByteExact) {
    struct Case {
        const char* name;
        Pairs pairs;
        std::vector<test::DxfWriteFormat> formats;
    };
    // Both cases must decode to the same strings. The first spells each Chinese character as two
    // code page 936 bytes. The second declares ANSI_1252 but holds UTF-8, because DXF text is
    // UTF-8 from AC1021 on, whatever $DWGCODEPAGE says.
    const Case cases[] = {
        {"R2004 code page 936",
         fixture("AC1018", "ANSI_936", "\xCF\xDF\xBA\xC5", "\xB7\xD6\xD6\xA7handle", "\xC2\xB7\xBE\xB6"),
         {test::DxfWriteFormat::AsciiLf, test::DxfWriteFormat::AsciiCrLf}},
        {"R2018 UTF-8",
         fixture("AC1032", "ANSI_1252", "线号", "分支handle", "路径"),
         {test::DxfWriteFormat::AsciiLf, test::DxfWriteFormat::Binary2}},
    };
    for (const Case& c : cases) {
        for (const auto format : c.formats) {
            SCOPED_TRACE(std::string(c.name) + " / " + test::dxf_write_format_name(format));
            auto source = test::dxf_source(c.pairs, format);
            DxfReadOptions options;
            options.reader = std::move(source.reader);
            auto read = dxf_read_document(std::move(options));
            ASSERT_TRUE(read) << display_read_error(read.error());
            const Document& d = read->document;
            // std::get_if yields null for a null pointer as well as for another alternative, so
            // one assertion covers both a missing entity and one of the wrong kind.
            const auto* insert = std::get_if<Insert>(entity_by_handle(d, 0x2B0));
            ASSERT_NE(insert, nullptr);
            ASSERT_EQ(insert->attributes.size(), 2u);
            EXPECT_EQ(insert->attributes[0].tag, "线号");
            EXPECT_EQ(insert->attributes[0].text.value, "101");
            EXPECT_EQ(insert->attributes[1].tag, "分支handle");
            EXPECT_EQ(insert->attributes[1].text.value, "2A0");
            // The ATTRIB records carry no 330 group, so this owner comes from the reader, which
            // links each attribute to the INSERT it follows.
            EXPECT_EQ(insert->attributes[1].common.owner, 0x2B0u);
            const auto* wire = std::get_if<LwPolyline>(entity_by_handle(d, 0x2A0));
            ASSERT_NE(wire, nullptr);
            EXPECT_EQ(wire->vertices.size(), 2u);
            ASSERT_EQ(wire->common.extras->extended_data.applications().size(), 1u);
            // The application name goes through the same decoding as the tags, so it must be
            // compared as UTF-8 too.
            EXPECT_EQ(wire->common.extras->extended_data.unpack().applications[0].name, "路径");
        }
    }
}

}  // namespace
}  // namespace cad
