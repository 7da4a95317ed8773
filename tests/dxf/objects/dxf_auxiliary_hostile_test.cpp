// Hostile auxiliary objects: counts far beyond the values present keep the lists bounded by the
// object's pairs, a large VBA project is rebuilt whole, and a real drawing cut inside an auxiliary
// object ends without a crash.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/document_reader.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using AuxHostilePairs = std::vector<DxfTestPair>;

// Looks for handle 0xA1, the one aux_hostile_object writes, so it serves only pairs built there.
// The callers test the result for null before they read its data.
const AuxiliaryObject* aux_hostile_read(const test::ObjectInSection& read) {
    return test::object_read_whole<AuxiliaryObject>(read, 0xA1);
}

// Puts handle A1, owner A0 and the subclass marker in front, so a case lists only what follows the
// marker. These three pairs count towards the bound checked in CountsBeyondTheValues.
AuxHostilePairs aux_hostile_object(const char* marker, AuxHostilePairs values) {
    AuxHostilePairs pairs{{5, "A1"}, {330, "A0"}, {100, marker}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return pairs;
}

// Lists whose counts ask for far more than the object holds stay within its pair count.
TEST(DxfAuxiliaryHostile, CountsBeyondTheValues) {
    struct Case {
        const char* name;
        AuxHostilePairs pairs;
        std::function<std::size_t(const AuxiliaryData&)> elements;  // every list element kept
    };
    const Case cases[] = {
        {"DATATABLE", aux_hostile_object("AcDbDataTable", {{90, "100000"}, {91, "100000"}}),
         [](const AuxiliaryData& d) {
             const auto& t = std::get<DataTable>(d);
             EXPECT_EQ(t.int91_1, 100000);  // kept as read
             std::size_t n = t.columns.size();
             for (const auto& c : t.columns)
                 n += c.cells.size();
             return n;
         }},
        {"ACDBVIEWREP",
         [] {
             // Twelve zeros use up the header's 90s, so the first 100000 lands on the component
             // count. The 1 and 2 are then the first component's own numbers, and the second
             // 100000 is its link count.
             AuxHostilePairs values;
             for (int i = 0; i < 12; ++i)
                 values.push_back({90, "0"});
             values.push_back({90, "100000"});
             values.push_back({90, "1"});
             values.push_back({90, "2"});
             values.push_back({90, "100000"});
             values.push_back({330, "B1"});
             return aux_hostile_object("AcDbViewRep", values);
         }(),
         [](const AuxiliaryData& d) {
             const auto& r = std::get<ViewRep>(d);
             std::size_t n = r.components.size();
             for (const auto& c : r.components)
                 n += c.links.size();
             return n;
         }},
        {"POINTCLOUDCOLORMAP",
         aux_hostile_object("AcDbPointCloudColorMap", {{90, "100000"}, {70, "1"}, {90, "100000"}, {1, "a"}}),
         [](const AuxiliaryData& d) {
             const auto& r = std::get<PointCloudColorMap>(d);
             std::size_t n = r.schemes_a.size() + r.schemes_b.size();
             for (const auto& s : r.schemes_a)
                 n += s.texts.size();
             return n;
         }},
        {"LIGHTLIST",
         aux_hostile_object("AcDbLightList", {{90, "1"}, {90, "2147483647"}, {5, "B2"}, {1, "x"}}),
         [](const AuxiliaryData& d) { return std::get<LightList>(d).lights.size(); }},
        {"SECTION_SETTINGS",
         aux_hostile_object("AcDbSectionSettings", {{91, "4"}, {92, "100000"}, {93, "100000"}}),
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& t : std::get<SectionSettings>(d).type_settings)
                 n += 1 + t.sources.size() + t.geometry_settings.size();
             return n;
         }},
        {"CONTEXTDATAMANAGER", aux_hostile_object("AcDbContextDataManager", {{90, "100000"}, {91, "100000"}}),
         [](const AuxiliaryData& d) {
             std::size_t n = 0;
             for (const auto& e : std::get<ContextDataManager>(d).entries)
                 n += 1 + e.items.size();
             return n;
         }},
    };
    // One text and one binary form, since a count is written as digits in the first and as a
    // stored number in the second.
    for (const auto format : {DxfWriteFormat::AsciiLf, DxfWriteFormat::Binary2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + test::dxf_write_format_name(format));
            const auto read = test::read_object_in_section(c.name, c.pairs, format);
            const auto* o = aux_hostile_read(read);
            ASSERT_NE(o, nullptr);
            const std::size_t elements = c.elements(*o->data);
            // Elements with values take at least one each; the others at most one per pair.
            EXPECT_LE(elements, 2 * c.pairs.size());
        }
    }
}

TEST(DxfAuxiliaryHostile, SunStudyListsStopAtTenThousand) {
    // The 91 asks for 20000 date pairs and the 40000 values supply all of them, so what stops the
    // list at 10000 is a fixed limit and not a lack of pairs.
    AuxHostilePairs values{{90, "1"}, {91, "20000"}};
    for (int i = 0; i < 40000; ++i)
        values.push_back({90, std::to_string(i)});
    const auto read = test::read_object_in_section("SUNSTUDY", aux_hostile_object("AcDbSunStudy", values));
    const auto* o = aux_hostile_read(read);
    ASSERT_NE(o, nullptr);
    const auto& r = std::get<SunStudy>(*o->data);
    ASSERT_EQ(r.date_pairs.size(), 10000u);
    // Entry k holds the values 2k and 2k + 1, so entry 9999 must hold 19998 and 19999. This shows
    // that the kept pairs are the first ones, in file order.
    EXPECT_EQ(r.date_pairs.back(), (SunStudyDatePair{19998, 19999}));
}

TEST(DxfAuxiliaryHostile, FourMebibyteVbaProject) {
    // 4194304 bytes make 33026 chunks of 127 bytes and a last one of 2, so a short final chunk is
    // covered too.
    constexpr std::size_t CHUNK = 127;
    constexpr std::size_t TOTAL = 4u << 20;
    std::vector<std::uint8_t> expected(TOTAL);
    // i * 7 alone repeats every 256 bytes. The extra step every 2048 bytes makes neighbouring
    // blocks differ, so a block put in its neighbour's place is noticed.
    for (std::size_t i = 0; i < TOTAL; ++i)
        expected[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    AuxHostilePairs values;
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < TOTAL; at += CHUNK) {
        std::string hex;
        for (std::size_t i = at; i < std::min(TOTAL, at + CHUNK); ++i) {
            hex += DIGITS[expected[i] >> 4];
            hex += DIGITS[expected[i] & 15];
        }
        values.push_back({310, std::move(hex)});
    }
    for (const auto format : {DxfWriteFormat::AsciiLf, DxfWriteFormat::Binary2}) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto read =
            test::read_object_in_section("VBA_PROJECT", aux_hostile_object("AcDbVbaProject", values), format);
        const auto* o = aux_hostile_read(read);
        ASSERT_NE(o, nullptr);
        // The pattern begins 0, 7, 14 and holds no compound file signature, yet the bytes must
        // come back unchanged. Comparing inside EXPECT_TRUE keeps the vectors' contents out of a
        // failure message.
        EXPECT_TRUE(compound_file_assemble(std::get<VbaProjectObject>(*o->data).project) == expected);
    }
}

// A file that does not open gives an empty vector, which the caller asserts against. Binary mode
// keeps the carriage returns that the searched strings contain.
std::vector<std::uint8_t> aux_hostile_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// example_2007.dxf cut at every line inside its sun and its section view style: the read ends
// (with an error or a shortened drawing) and whatever it kept under those handles is auxiliary.
TEST(DxfAuxiliaryHostile, Example2007CutInsideAuxiliaryObjects) {
    CAD_REQUIRE_CORPUS(root);
    const auto bytes = aux_hostile_file(root / "example_2007.dxf");
    ASSERT_FALSE(bytes.empty());
    const std::string text(bytes.begin(), bytes.end());
    struct Cut {
        const char* start;
        Handle handle;
    };
    for (const Cut& cut :
         {Cut{"\nSUN\r\n  5\r\n761\r\n", 0x761}, Cut{"\nACDBSECTIONVIEWSTYLE\r\n  5\r\n2B1\r\n", 0x2B1}}) {
        const std::size_t begin = text.find(cut.start);
        ASSERT_NE(begin, std::string::npos) << cut.start;
        // The next line holding group code 0 starts the following object, so it bounds the cuts to
        // this one.
        const std::size_t end = text.find("\n  0\r\n", begin + 1);
        ASSERT_NE(end, std::string::npos);
        // The first cut falls just before the object's name. Later cuts fall on a line feed and
        // leave it out, so the kept bytes end in the carriage return before it. An npos from find
        // is above end and stops the loop.
        for (std::size_t at = begin + 1; at < end; at = text.find('\n', at + 1)) {
            SCOPED_TRACE(at);
            for (const bool lenient : {false, true}) {
                auto source =
                    test::dxf_source_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + at));
                DxfReadOptions options;
                options.reader = std::move(source.reader);
                options.lenient = lenient;
                auto read = dxf_read_document(std::move(options));
                // A failed read is an accepted outcome in both modes, and so is a drawing without
                // the handle.
                if (!read) continue;
                if (const DocObject* object = read->document.objects.find(cut.handle)) {
                    EXPECT_TRUE(std::holds_alternative<AuxiliaryObject>(*object));
                }
            }
        }
    }
}

}  // namespace
}  // namespace cad
