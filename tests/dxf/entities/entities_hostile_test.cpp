// Hostile entity input: counts at their maximum, unclosed groups, long names; reading stays bounded.

#include <gtest/gtest.h>

#include "core/dxf/entities/entities_section.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

// Each record claims the largest 32-bit or 16-bit count but carries at most one point. A reader
// that sized a list from the claim, such as 32767 by 32767 mesh vertices, would exhaust memory.
// The counter is 1 for the POLYLINE too, since its VERTEX and SEQEND belong to it.
TEST(DxfEntitiesHostile, CountsAtTheirMaximumReserveNothing) {
    const Pairs cases[] = {
        {{0, "LWPOLYLINE"}, {90, "2147483647"}, {10, "1"}, {20, "2"}},
        {{0, "SPLINE"}, {72, "32767"}, {73, "32767"}, {74, "32767"}, {10, "1"}, {20, "2"}},
        {{0, "POLYLINE"}, {70, "16"}, {71, "32767"}, {72, "32767"}, {0, "VERTEX"}, {0, "SEQEND"}},
    };
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        for (const Pairs& pairs : cases) {
            Document document = new_document();
            std::uint64_t counter = 0;
            auto source = test::dxf_source_after_marker(pairs, format);
            EXPECT_TRUE(dxf_read_entities(*source, document, counter, nullptr).has_value());
            EXPECT_EQ(counter, 1u);
        }
    }
}

// The 102 group has no closing brace. The next 0 pair must end it, or it would swallow the 1000
// LINEs that follow: 1 + 1000 gives the expected 1001.
TEST(DxfEntitiesHostile, UnclosedGroupEndsAtTheNextRecord) {
    Pairs pairs = {{0, "LINE"}, {102, "{APP"}, {10, "1"}};
    for (int i = 0; i < 1000; ++i)
        pairs.insert(pairs.end(), {{0, "LINE"}, {10, "1"}, {20, "2"}});
    Document document = new_document();
    std::uint64_t counter = 0;
    auto source = test::dxf_source_after_marker(pairs);
    EXPECT_TRUE(dxf_read_entities(*source, document, counter, nullptr).has_value());
    EXPECT_EQ(counter, 1001u);
}

}  // namespace
}  // namespace cad
