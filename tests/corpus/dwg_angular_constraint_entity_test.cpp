// An angular constraint parameter entity read from a DWG record gives the same record the DXF
// reader builds from the same values. It sits with the corpus tests, the one area that reaches
// both readers.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dwg/object_reader/dynamic_block/dynamic_block_object.h"
#include "core/dxf/entities/cloud_section_readers.h"
#include "tests/dwg/dynamic_block/block_parameter_writer.h"
#include "tests/dwg/record_frame.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad {
namespace {
namespace angular_constraint_entity_test {

using test::DwgStreamWriter;
using test::DxfTestPair;

// Builds the DXF side in file order. Codes such as 98, 280 and 1011 recur with different values,
// and the subclass marker of code 100 before them tells which part a value belongs to, so pairs
// can't be moved between sections.
std::vector<DxfTestPair> dxf_pairs() {
    std::vector<DxfTestPair> p = {
        {5, "60"},
        {100, "AcDbEntity"},
        {8, "0"},
        {100, "AcDbEvalExpr"},
        {90, "5"},
        {98, "2"},
        {99, "3"},
        {70, "40"},
        {40, "0.25"},
        {100, "AcDbBlockElement"},
        {300, "Angle1"},
        {98, "25"},
        {99, "104"},
        {1071, "1"},
        {100, "AcDbBlockParameter"},
        {280, "1"},
        {281, "0"},
        {100, "AcDbBlock2PtParameter"},
        {1010, "1"},
        {1020, "2"},
        {1030, "3"},
        {1011, "4"},
        {1021, "5"},
        {1031, "6"},
    };
    // List i gets i entries, each a number and a text: i = 0 adds nothing, i = 1 adds 93 "1" and
    // 302 "c0", and i = 3 adds three pairs of codes 95 and 304. The lists thus differ in length,
    // which shows up a reader that mixes them.
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            p.push_back({92 + i, std::to_string(j + 1)});
            p.push_back({301 + i, "c" + std::to_string(j)});
        }
    // Repeated codes here are successive values of one list, so their order counts: the two 131
    // pairs must come out as {1, 2}.
    const std::vector<DxfTestPair> rest = {
        {91, "11"},    {91, "12"},
        {91, "13"},    {91, "14"},
        {177, "2"},    {100, "AcDbBlockConstraintParameter"},
        {330, "3E5"},  {100, "AcDbBlockAngularConstraintParameterEntity"},
        {1011, "7"},   {1021, "8"},
        {1031, "9"},   {1012, "10"},
        {1022, "11"},  {1032, "12"},
        {305, "d1"},   {306, "angle"},
        {140, "0.5"},  {280, "1"},
        {96, "3"},     {128, "0"},
        {129, "6.25"}, {130, "0.125"},
        {131, "1"},    {131, "2"},
        {0, "EOF"},
    };
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

TEST(DwgAngularConstraintEntity, EqualsTheEntityTheDxfReaderBuildsFromTheSameValues) {
    auto source = test::dxf_source_after_marker(dxf_pairs());
    auto dxf = dxf_read_entity_angular_constraint_parameter(*source);
    ASSERT_TRUE(dxf);
    const auto& expected = std::get<ParameterGripEntity>(dxf->data);
    ASSERT_TRUE(expected.angular.has_value());
    for (const DwgVersion v : {DwgVersion::AC1018, DwgVersion::AC1027}) {
        SCOPED_TRACE(static_cast<int>(v));
        auto f = test::record_frame(v, [](DwgStreamWriter& s) {
            // The DXF pairs hold an expression of code 40.
            test::write_angular_constraint_parameter(s, 40);
        });
        auto read = dwg_read_dynamic_block_object(f.streams(), "BLOCKANGULARCONSTRAINTPARAMETERENTITY");
        ASSERT_TRUE(read);
        // A reference into the variant, so the parameter can be moved out of it below without a
        // copy; `read` must not be used for its parameter after that.
        auto& parameter = std::get<BlockAngularConstraintParameterEntity>(*read).parameter;
        ParameterGripEntity entity;
        // The DWG reader gives a block object, not an entity, so the kind is set by hand; without
        // it the comparison of whole records would fail.
        entity.kind = ParameterGripKind::AngularConstraintParameterEntity;
        entity.angular.emplace(dwg_angular_constraint_parameter_of(std::move(parameter)));
        EXPECT_EQ(entity, expected);
        // Equality alone would also hold if both readers dropped the same value. These three
        // checks tie the result to the pairs: the point of codes 1010 to 1030, the list of i = 3
        // and the repeated 131.
        EXPECT_EQ(entity.angular->first_point, (Point3{1, 2, 3}));
        EXPECT_EQ(entity.angular->entry_lists[3].size(), 3u);
        EXPECT_EQ(entity.angular->angular_131, (std::vector<double>{1, 2}));
    }
}

}  // namespace angular_constraint_entity_test
}  // namespace
}  // namespace cad
