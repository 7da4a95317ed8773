// Associative and dynamic-block objects whose counts claim far more than they hold: every list
// stays within the object's pairs, and cycles between objects are stored, not followed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/associative/assoc_object_reader.h"
#include "core/dxf/objects/dynamic_block_reader.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;

AssocObject read_assoc(const std::string& name, const Pairs& pairs) {
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_object_associative(*source, name, 0);
    EXPECT_TRUE(read.has_value());
    return read ? std::move(*read) : AssocObject{};
}

TEST(DxfAssocHostile, NetworkCounts) {
    struct Case {
        const char* count;
        std::size_t actions;
    };
    const Case cases[] = {{"-5", 0}, {"250000", 0}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // A network listing itself: stored, not followed.
        const auto o = read_assoc("ASSOCNETWORK", {{5, "38E"},
                                                   {100, "AcDbAssocNetwork"},
                                                   {90, "0"},
                                                   {90, "1"},
                                                   {90, c.count},
                                                   {360, "38E"},
                                                   {90, "1"},
                                                   {330, "38E"}});
        const auto* n = std::get_if<AcDbAssocNetwork>(&*o.data);
        ASSERT_NE(n, nullptr);
        // Items never outnumber the object's pairs.
        EXPECT_LE(n->actions.size(), 8u);
        if (c.actions != 0) {
            EXPECT_EQ(n->actions.size(), c.actions);
            EXPECT_EQ(n->actions[0], (AssocObjectRef{0x38E, true}));
        }
        if (std::string(c.count) == "-5") {
            EXPECT_TRUE(n->actions.empty());
        }
    }
}

TEST(DxfAssocHostile, LargeClaimsOverFewValues) {
    {
        SCOPED_TRACE("constraint group with m = 100000 and nothing after");
        const auto o = read_assoc(
            "ASSOC2DCONSTRAINTGROUP",
            {{100, "AcDbAssoc2dConstraintGroup"}, {90, "2"}, {70, "0"}, {90, "0"}, {90, "100000"}});
        const auto* g = std::get_if<AcDbAssoc2dConstraintGroup>(&*o.data);
        ASSERT_NE(g, nullptr);
        EXPECT_LE(g->nodes.size(), 6u);
    }
    {
        SCOPED_TRACE("DIMASSOC with 10^5 references");
        Pairs pairs{{100, "AcDbDimAssoc"}, {330, "399"}, {90, "15"}};
        for (int i = 0; i < 100000; ++i) {
            pairs.push_back({1, "AcDbOsnapPointRef"});
            pairs.push_back({72, "1"});
            pairs.push_back({75, "1"});
        }
        const auto o = read_assoc("DIMASSOC", pairs);
        const auto* d = std::get_if<AcDbDimAssoc>(&*o.data);
        ASSERT_NE(d, nullptr);
        std::size_t refs = 0;
        for (const auto& chain : d->point_refs)
            refs += chain.size();
        EXPECT_LE(refs, 6u);
    }
    {
        SCOPED_TRACE("subentity manager counting 250000 over two numbers");
        const auto o = read_assoc("ASSOCPERSSUBENTMANAGER", {{100, "AcDbAssocPersSubentManager"},
                                                             {90, "1"},
                                                             {90, "2"},
                                                             {90, "3"},
                                                             {90, "4"},
                                                             {90, "250000"},
                                                             {90, "7"},
                                                             {90, "8"}});
        const auto* m = std::get_if<AcDbAssocPersSubentManager>(&*o.data);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->numbers, (std::vector<std::int32_t>{7, 8}));
    }
}

TEST(DxfAssocHostile, GraphOfAMillionPairs) {
    Pairs pairs{{100, "AcDbEvalGraph"}};
    for (int i = 0; i < 100000; ++i) {
        for (const auto& pair : Pairs{{92, "1"},
                                      {93, "0"},
                                      {94, "1"},
                                      {91, "0"},
                                      {91, "0"},
                                      {92, "0"},
                                      {92, "0"},
                                      {92, "0"},
                                      {92, "0"},
                                      {92, "0"}})
            pairs.push_back(pair);
    }
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_object_dynamic_block(*source, "ACAD_EVALUATION_GRAPH", 0);
    ASSERT_TRUE(read.has_value());
    const auto* g = std::get_if<EvalGraph>(&*read->data);
    ASSERT_NE(g, nullptr);
    // Every edge loops back to node 0.
    EXPECT_EQ(g->edges.size(), 100000u);
}

TEST(DxfAssocHostile, LoftOfManyTypesWithoutData) {
    Pairs pairs{{100, "AcDbShLoft"}};
    for (int i = 0; i < 100000; ++i)
        pairs.push_back({93, "77"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_object_dynamic_block(*source, "ACSH_LOFT_CLASS", 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(std::get<ShLoft>(*read->data).cross_sections.empty());
}

}  // namespace
}  // namespace cad
