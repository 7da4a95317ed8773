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

// The failure is recorded with EXPECT because the fatal ASSERT forms work only in functions that
// return void. An empty object is returned in that case.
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
    // One count is below zero, one is far beyond the pairs, and one is small enough to be met. An
    // actions value of 0 marks the counts whose exact result is not checked through this field.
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
        // get_if returns null when the object was read as another type, so the check below reports
        // a wrong type instead of throwing.
        const auto* n = std::get_if<AcDbAssocNetwork>(&*o.data);
        ASSERT_NE(n, nullptr);
        // Items never outnumber the object's pairs.
        EXPECT_LE(n->actions.size(), 8u);
        // Besides selecting the valid count, this guards the access to actions[0].
        if (c.actions != 0) {
            EXPECT_EQ(n->actions.size(), c.actions);
            // The first reference came through a 360 and carries true as its second member.
            EXPECT_EQ(n->actions[0], (AssocObjectRef{0x38E, true}));
        }
        // A negative count must act as none. For 250000 only the upper bound above is required.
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
        // Five pairs are given, so a bound of 6 rules out any allocation by the claimed 100000.
        EXPECT_LE(g->nodes.size(), 6u);
    }
    {
        SCOPED_TRACE("DIMASSOC with 10^5 references");
        Pairs pairs{{100, "AcDbDimAssoc"}, {330, "399"}, {90, "15"}};
        // Three pairs per round make 300000 pairs that look like references, far more than the
        // object is allowed to keep.
        for (int i = 0; i < 100000; ++i) {
            pairs.push_back({1, "AcDbOsnapPointRef"});
            pairs.push_back({72, "1"});
            pairs.push_back({75, "1"});
        }
        const auto o = read_assoc("DIMASSOC", pairs);
        const auto* d = std::get_if<AcDbDimAssoc>(&*o.data);
        ASSERT_NE(d, nullptr);
        // The references are spread over several chains, so their lengths are added up; a bound on
        // one chain would miss growth in another.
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
        // The count of 250000 is followed by two numbers, and those two are kept. The four 90
        // values before the count must not slip into the list.
        EXPECT_EQ(m->numbers, (std::vector<std::int32_t>{7, 8}));
    }
}

TEST(DxfAssocHostile, GraphOfAMillionPairs) {
    Pairs pairs{{100, "AcDbEvalGraph"}};
    for (int i = 0; i < 100000; ++i) {
        // Ten pairs describe one edge, and both 91 values are 0. 100000 rounds therefore give a
        // million pairs after the subclass marker.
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
    // The reader is told the object's name, since the pairs after the marker do not include it.
    auto read = dxf_read_object_dynamic_block(*source, "ACAD_EVALUATION_GRAPH", 0);
    ASSERT_TRUE(read.has_value());
    const auto* g = std::get_if<EvalGraph>(&*read->data);
    ASSERT_NE(g, nullptr);
    // Every edge loops back to node 0.
    EXPECT_EQ(g->edges.size(), 100000u);
}

TEST(DxfAssocHostile, LoftOfManyTypesWithoutData) {
    Pairs pairs{{100, "AcDbShLoft"}};
    // A 93 gives the type of an embedded entity, but neither a size nor bytes follow any of them.
    for (int i = 0; i < 100000; ++i)
        pairs.push_back({93, "77"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_object_dynamic_block(*source, "ACSH_LOFT_CLASS", 0);
    ASSERT_TRUE(read.has_value());
    // A type without data makes no cross section, so 100000 of them leave the list empty.
    EXPECT_TRUE(std::get<ShLoft>(*read->data).cross_sections.empty());
}

// The counterpart of read_assoc for dynamic-block objects, with the same empty object after a
// recorded failure.
DynamicBlockObject read_block(const std::string& name, const Pairs& pairs) {
    auto source = test::dxf_source_after_marker(pairs);
    auto read = dxf_read_object_dynamic_block(*source, name, 0);
    EXPECT_TRUE(read.has_value());
    return read ? std::move(*read) : DynamicBlockObject{};
}

// The largest value of an unsigned 64-bit number. Adding 1 wraps it to 0, so a check of the form
// position + count <= size could pass wrongly.
constexpr const char* U64_MAX_TEXT = "18446744073709551615";

// Counts at the top of their type over two or three values: every list stays within the values.
TEST(DxfAssocHostile, CountsAtTheirLimits) {
    {
        SCOPED_TRACE("lookup of 100000 rows and columns over three values");
        const auto o = read_block("BLOCKLOOKUPACTION", {{100, "AcDbBlockLookupAction"},
                                                        {92, "100000"},
                                                        {93, "100000"},
                                                        {94, "1"},
                                                        {94, "2"},
                                                        {302, "cell"},
                                                        {94, "3"}});
        const auto& a = std::get<LookupAction>(*o.data);
        // The claims are stored as read. Their product is 10^10, beyond 32 bits, so rows times
        // columns is no measure for memory or for an index into cells.
        EXPECT_EQ(a.rows, 100000);
        EXPECT_EQ(a.columns, 100000);
        // 94 and 302 are mixed in the input and gathered into separate lists, three entries and
        // one cell.
        EXPECT_EQ(a.entries.size(), 3u);
        EXPECT_EQ(a.cells, (std::vector<std::string>{"cell"}));
    }
    {
        SCOPED_TRACE("visibility state of 2^64 - 1 entities");
        const auto o = read_block("BLOCKVISIBILITYPARAMETER", {{100, "AcDbBlockVisibilityParameter"},
                                                               {303, "A"},
                                                               {303, "B"},
                                                               {94, U64_MAX_TEXT},
                                                               {94, U64_MAX_TEXT},
                                                               {332, "10"},
                                                               {332, "11"},
                                                               {95, U64_MAX_TEXT}});
        const auto& p = std::get<BlockVisibilityParameter>(*o.data);
        // The states come from the two 303 names, not from a count.
        ASSERT_EQ(p.states.size(), 2u);
        // Adding both lists shows that the two handles are not handed out twice; which state gets
        // them is left open.
        EXPECT_LE(p.states[0].entities.size() + p.states[1].entities.size(), 2u);
        // Nothing follows the 95, so its huge count yields no parameter.
        EXPECT_TRUE(p.states[0].parameters.empty() && p.states[1].parameters.empty());
    }
    {
        SCOPED_TRACE("stretch of 2^64 - 1 nodes per entity");
        const auto o = read_block("BLOCKSTRETCHACTION", {{100, "AcDbBlockStretchAction"},
                                                         {331, "5"},
                                                         {331, "6"},
                                                         {74, U64_MAX_TEXT},
                                                         {74, U64_MAX_TEXT},
                                                         {94, "1"},
                                                         {94, "2"},
                                                         {95, "7"},
                                                         {76, U64_MAX_TEXT}});
        const auto& a = std::get<StretchAction>(*o.data);
        ASSERT_EQ(a.entities.size(), 2u);
        // A run longer than the indexes present takes none of them, and the position saturates.
        EXPECT_TRUE(a.entities[0].nodes.empty());
        // The first count moves the position to 2^64 - 1. Adding the second would wrap it to 2^64
        // - 2; saturating keeps it past the end of the indexes.
        EXPECT_TRUE(a.entities[1].nodes.empty());
        ASSERT_EQ(a.groups.size(), 1u);
        // The group exists because of its 95, but no index follows its 76.
        EXPECT_TRUE(a.groups[0].nodes.empty());
    }
    {
        SCOPED_TRACE("sweep curves of 2^64 - 1 bits over two bytes");
        const auto o = read_block("ACSH_SWEEP_CLASS", {{100, "AcDbShSweepBase"},
                                                       {90, "1"},
                                                       {90, U64_MAX_TEXT},
                                                       {90, U64_MAX_TEXT},
                                                       {92, "77"},
                                                       {93, "77"},
                                                       {310, "0102"}});
        const auto& s = std::get<ShSweep>(*o.data).base;
        // Both sides are needed before they are dereferenced below: each has a type code, though
        // only one can receive bytes.
        ASSERT_TRUE(s.profile && s.path);
        // The type 77 is kept as an unsupported entity with its raw bytes. std::get throws if it
        // was read as anything else.
        const auto& profile = std::get<UnsupportedEmbeddedEntity>(s.profile->value);
        // Rounding bits up to bytes as (n + 7) / 8 would wrap here: 2^64 - 1 + 7 becomes 6, giving
        // 0 bytes. Both present bytes are expected instead.
        EXPECT_EQ(profile.bytes, (std::vector<std::uint8_t>{1, 2}));
        // The claimed bit count stays as read although 16 bits are held, so code that walks the
        // data must go by the size of bytes.
        EXPECT_EQ(profile.bit_count, 18446744073709551615u);
        // The profile comes first and takes both bytes, leaving none for the path.
        EXPECT_TRUE(std::get<UnsupportedEmbeddedEntity>(s.path->value).bytes.empty());
    }
}

// Ten mebibytes of SAT text in lines of 1 and 3 pairs: read whole, once.
TEST(DxfAssocHostile, TenMebibytesOfSatText) {
    const std::string line(1023, 's');
    // Each line counts one character more than its text, 1024 in all, so 10485760 / 1024 gives
    // 10240 lines.
    const std::size_t lines = (std::size_t{10} << 20) / (line.size() + 1);
    for (const char* name : {"ASSOCASMBODYACTIONPARAM", "ACSH_BREP_CLASS"}) {
        SCOPED_TRACE(name);
        Pairs pairs{{100, "AcDbModelerGeometry"}, {70, "0"}};
        // The extra two are the subclass marker and the 70 already in the list.
        pairs.reserve(lines + 2);
        for (std::size_t i = 0; i < lines; ++i)
            pairs.push_back({i % 2 == 0 ? 1 : 3, line});
        std::size_t size = 0;
        // The view makes this a comparison of characters; two plain pointers would compare
        // addresses.
        if (std::string_view(name) == "ACSH_BREP_CLASS") {
            size = std::get<ShBrep>(*read_block(name, pairs).data).sat_text.size();
        } else {
            size = std::get<AcDbAssocAsmbodyActionParam>(*read_assoc(name, pairs).data)
                       .geometry.sat_text->size();
        }
        // The total includes one added character per line, for the lines of group 3 as well as
        // those of group 1. A lost, doubled or unterminated line would change it from 10485760.
        EXPECT_EQ(size, lines * (line.size() + 1));
    }
}

}  // namespace
}  // namespace cad
