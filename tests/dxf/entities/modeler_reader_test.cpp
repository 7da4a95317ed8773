/*
 * Feeds pairs to the modeler data reader and checks the text it builds: data lines are decoded or
 * kept according to the version in code 70, joined with newlines and cut at an end marker. A
 * second test sends one pair list through entity routing, as the file reader would for 3DSOLID,
 * REGION and BODY, and checks that the text arrives while the identifier stays only with the
 * solid. A last test reads a very long list to pin the size of the joined text.
 */
#include "core/dxf/entities/modeler_reader.h"

#include <gtest/gtest.h>

#include "core/dxf/entities/entity_routing.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

// "Autodesk" and "End-of-ACIS-data" in the encoded form of modeler format version 1.
constexpr const char* AUTODESK = "^ *+0;:,4";
constexpr const char* END_MARKER = "Z1;r09r^ \\VLr;>+>";

TEST(DxfModelerReader, ModelerData) {
    const std::vector<ReaderCase<DxfModelerData>> cases = {
        {"no 70 decodes as version 1; the end-marker line and what follows go",
         {{8, "Tavolo 3"}, {1, AUTODESK}, {1, END_MARKER}, {1, "after"}, {0, "LINE"}},
         [](const DxfModelerData& d) {
             EXPECT_EQ(d.common.layer, "Tavolo 3");
             // Each kept line ends with a newline, the last one too. The marker line itself is not
             // part of the text.
             EXPECT_EQ(d.sat_text, "Autodesk\n");
         },
         "0 LINE"},
        {"70 = 257 counts as version 1",
         {{70, "257"}, {1, AUTODESK}},
         [](const DxfModelerData& d) { EXPECT_EQ(d.sat_text, "Autodesk\n"); }},
        {"70 = 2 keeps the lines as read, still cut at the marker",
         {{70, "2"}, {1, "700 0 1 0"}, {3, "body $-1 #"}, {1, "End-of-ASM-data"}, {1, "x"}},
         [](const DxfModelerData& d) { EXPECT_EQ(d.sat_text, "700 0 1 0\nbody $-1 #\n"); }},
        {"a marker later in a line does not end the text",
         {{70, "2"}, {1, "a End-of-ACIS-data"}, {1, "b"}},
         [](const DxfModelerData& d) { EXPECT_EQ(d.sat_text, "a End-of-ACIS-data\nb\n"); }},
        {"no data lines, an identifier, and 310, 350 and 290 ignored",
         {{2, "{first}"}, {2, "{7cf5f000}"}, {310, "00FF"}, {350, "1A"}, {290, "1"}, {62, "3"}, {5, "2E1"}},
         [](const DxfModelerData& d) {
             EXPECT_EQ(d.sat_text, "");
             // The second code 2 replaces the first, so the last identifier wins. The handle and
             // colour after the ignored codes are still read.
             EXPECT_EQ(d.identifier, "{7cf5f000}");
             EXPECT_EQ(d.common.handle, 0x2E1u);
             EXPECT_EQ(d.common.color, color_from_aci(3));
         }},
    };
    run_cases(cases, [](DxfPairReader& r) { return dxf_read_modeler_data(r); });
}

TEST(DxfModelerReader, EntityKinds) {
    // The identifier is given for all three names, so its absence on a REGION or BODY comes from
    // the reader and not from the input.
    const Pairs pairs = {{2, "{id}"}, {70, "2"}, {1, "line"}};
    for (const char* name : {"3DSOLID", "REGION", "BODY"}) {
        SCOPED_TRACE(name);
        // The route depends on the context as well as the name, so each kind is read both as a
        // drawing entity and inside a block.
        for (const auto context : {DxfEntityContext::EntitiesSection, DxfEntityContext::BlockDefinition}) {
            auto source = test::dxf_source_after_marker(pairs);
            const DxfEntityRoute route = dxf_route_entity_name(name, context);
            DxfEntityRead read = dxf_read_routed_entity(*source, route, name);
            ASSERT_TRUE(read.entity);
            const auto& modeler = std::visit(
                [](const auto& r) -> const ModelerGeometry& {
                    // The visitor must compile for every entity type in the variant, so types not
                    // derived from ModelerGeometry are split off at compile time.
                    if constexpr (std::is_base_of_v<ModelerGeometry, std::remove_cvref_t<decltype(r)>>) {
                        return r;
                    } else {
                        ADD_FAILURE() << "not a modeler kind";
                        // The lambda returns a reference, so the failure path needs an object that
                        // outlives the call; a static one does.
                        static const ModelerGeometry none;
                        return none;
                    }
                },
                read.entity->as_variant());
            EXPECT_EQ(modeler.acis.sat_text.value(), "line\n");
            EXPECT_FALSE(modeler.acis.is_binary);
            EXPECT_TRUE(modeler.acis.is_text);
            EXPECT_TRUE(modeler.acis.sab_bytes.value().empty());
            const bool solid = std::string_view(name) == "3DSOLID";
            EXPECT_EQ(modeler.details->identifier, solid ? "{id}" : "");
            // A REGION or BODY drops the identifier and keeps no details on the heap.
            EXPECT_EQ(modeler.details.stored(), solid);
            EXPECT_EQ(read.entity->kind(), solid                              ? EntityKind::Solid3D
                                           : std::string_view(name) == "BODY" ? EntityKind::Body
                                                                              : EntityKind::Region);
        }
    }
}

// A million data lines: read in one pass, the text as long as the lines.
TEST(DxfModelerReader, ManyLines) {
    Pairs pairs = {{70, "2"}};
    // Room for the version pair and the million data lines.
    pairs.reserve(1000001);
    for (int i = 0; i < 1000000; ++i)
        pairs.push_back({1, "ab"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_modeler_data(*source);
    ASSERT_TRUE(read);
    // Each "ab" adds two characters and a newline: 3 x 1,000,000 = 3,000,000.
    EXPECT_EQ(read->sat_text.size(), 3000000u);
}

}  // namespace
}  // namespace cad
