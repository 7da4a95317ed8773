// Point clouds with their clipping boundaries, section objects with their vertex lists, and the
// angular constraint parameter entity with its subclass parts.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/entities/special_entities.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;
using test::ReaderCase;
using test::run_cases;

using ExtendedCases = std::vector<ReaderCase<ExtendedEntity>>;

// std::get throws std::bad_variant_access when the entity holds another kind, so a reader that
// picks the wrong record fails the running test at this call. The reference points into e and must
// not outlive it; the checks use it only while the entity they were given is alive.
const PointCloudEntity& cloud_of(const ExtendedEntity& e) {
    return std::get<PointCloudEntity>(e.data);
}
const PointCloudExEntity& cloud_ex_of(const ExtendedEntity& e) {
    return std::get<PointCloudExEntity>(e.data);
}
const SectionObjectEntity& section_of(const ExtendedEntity& e) {
    return std::get<SectionObjectEntity>(e.data);
}
// This goes one step deeper than the other accessors, because the angular record hangs off a grip
// entity that several kinds share. The kind is therefore checked as well as the variant
// alternative. EXPECT_EQ is used since the fatal ASSERT macros need a function that returns void.
const AngularConstraintParameter& angular_of(const ExtendedEntity& e) {
    const auto& grip = std::get<ParameterGripEntity>(e.data);
    EXPECT_EQ(grip.kind, ParameterGripKind::AngularConstraintParameterEntity);
    // The function returns a reference, so the fallback must outlive the call, hence static. An
    // absent record then reads as default field values instead of an empty holder being
    // dereferenced.
    static const AngularConstraintParameter none;
    return grip.angular ? *grip.angular : none;
}

// Checks that names in both spellings lead to the right record type. Each read starts just after
// the entity's own code-0 pair, takes the handle, and must stop before the next code-0 pair.
TEST(DxfCloudSectionEntities, NamesAndVariants) {
    // The numbers are positions in the variant behind ExtendedEntity::data, so inserting or
    // reordering its alternatives means changing this table too. Two spellings of one entity must
    // share a position, as POINTCLOUD and AcDbPointCloud do with 6.
    const std::pair<const char*, std::size_t> names[] = {
        {"POINTCLOUD", 6},       {"AcDbPointCloud", 6}, {"POINTCLOUDEX", 7},
        {"ACDBPOINTCLOUDEX", 7}, {"SECTIONOBJECT", 1},  {"BLOCKANGULARCONSTRAINTPARAMETERENTITY", 13},
    };
    for (const auto& [name, variant] : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dxf_is_special_entity_name(name));
        auto source = test::dxf_source_after_marker({{5, "2B"}, {0, "LINE"}});
        auto read = dxf_read_entity_special(*source, name);
        // There are two layers to pass: the outer result reports a failed read, the inner optional
        // whether an entity was produced for the name. Both are asserted fatally because the lines
        // below dereference them.
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ((*read)->data.index(), variant);
        EXPECT_EQ((*read)->common.handle, 0x2Bu);
        // The LINE pair must still be unread, since it opens the following entity. A reader that
        // consumed it would make the file lose that entity.
        EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
    }
    // With no pairs at all the stream ends at once, and that still counts as a successful read.
    // The entity must be able to name itself, and its angular record must exist although no pair
    // filled it.
    auto source = test::dxf_source_after_marker({});
    auto angular = test::special_entity_reader("BLOCKANGULARCONSTRAINTPARAMETERENTITY")(*source);
    ASSERT_TRUE(angular);
    EXPECT_EQ(dxf_extended_entity_name(*angular), "BLOCKANGULARCONSTRAINTPARAMETERENTITY");
    EXPECT_TRUE(std::get<ParameterGripEntity>(angular->data).angular);
    // The data-less kinds carry no record.
    source = test::dxf_source_after_marker({});
    // The same ParameterGripEntity alternative serves this kind, so the variant index alone cannot
    // tell the two apart; the kind and the angular record do.
    auto grip = test::special_entity_reader("XYGRIPENTITY")(*source);
    ASSERT_TRUE(grip);
    EXPECT_FALSE(std::get<ParameterGripEntity>(grip->data).angular);
}

// Each case is a name, the pairs fed to the reader and a check on the entity that comes out. The
// cases fix which codes need the AcDbPointCloud subclass, which are read anywhere, and what a
// malformed value leaves behind.
TEST(DxfCloudSectionEntities, PointCloud) {
    run_cases(
        ExtendedCases{
            {"fields under the point cloud subclass",
             {{100, "AcDbEntity"},
              {100, "AcDbPointCloud"},
              {1, "scan"},
              {2, "a"},
              {2, "b"},
              {3, "c"},
              {10, "1"},
              {20, "2"},
              {11, "3"},
              {21, "4"},
              {31, "5"},
              {13, "6"},
              {23, "7"},
              {92, "100000"},
              {210, "0"},
              {220, "1"},
              {330, "1F"},
              {360, " 2A "},
              {40, "1.5"},
              {43, "2.5"},
              {70, "3"},
              {71, "4"},
              {290, "1"}},
             [](const ExtendedEntity& e) {
                 const auto& c = cloud_of(e);
                 EXPECT_EQ(c.source, "scan");
                 // Code 2 repeats and appends in file order, while code 3 has a single text of its
                 // own.
                 EXPECT_EQ(c.details->texts, (std::vector<std::string>{"a", "b"}));
                 EXPECT_EQ(c.details->text_3, "c");
                 // Pairs 10 and 20 without a 30 still make a point, with Z at 0. The same holds
                 // for 13 and 23 below.
                 EXPECT_EQ(c.origin, (Point3{1, 2, 0}));
                 EXPECT_EQ(c.extents_min, (Point3{3, 4, 5}));
                 EXPECT_EQ(c.details->point_13, (Point3{6, 7, 0}));
                 EXPECT_EQ(c.details->value_92, 100000);
                 // 210 and 220 replace the X axis, whose default is (1, 0, 0), and the missing 230
                 // counts as 0. The Y axis received no pairs and keeps its default, which happens
                 // to have the same value here.
                 EXPECT_EQ(c.details->axes.x, (Vector3{0, 1, 0}));
                 EXPECT_EQ(c.details->axes.y, (Vector3{0, 1, 0}));
                 EXPECT_EQ(c.definition, 0x1Fu);
                 // The handle text is " 2A " with blanks on both sides; they are ignored and the
                 // rest is read as hexadecimal.
                 EXPECT_EQ(c.reactor, 0x2Au);
                 // Under this subclass 330 is the definition handle, so it must not also reach the
                 // owner in the common data.
                 EXPECT_EQ(e.common.owner, 0u);
                 // The slot follows from the code: 40 fills slot 0 and 43 fills slot 3. Slots
                 // without a pair stay 0.
                 EXPECT_EQ(c.details->values, (std::array<double, 4>{1.5, 0, 0, 2.5}));
                 EXPECT_EQ(c.details->value_70, 3);
                 EXPECT_EQ(c.details->value_71, 4);
                 EXPECT_TRUE(c.details->flag_290);
             }},
            {"subclass codes elsewhere go to the common codes: 330 sets the owner",
             {{10, "1"},
              {20, "2"},
              {1, "scan"},
              {100, "AcDbPointCloudX"},
              {70, "3"},
              {330, "1F"},
              {11, "3"},
              {21, "4"},
              {230, "5"}},
             [](const ExtendedEntity& e) {
                 // Here 10, 20 and 1 come before any subclass marker, and 70 and 330 follow a
                 // marker that merely begins with the right name. None of them may reach the
                 // cloud's fields, so the marker has to match in full, not by prefix. The extents
                 // from 11 and 21 are read regardless of subclass.
                 const auto& c = cloud_of(e);
                 EXPECT_EQ(c.origin, Point3{});
                 EXPECT_EQ(c.source, "");
                 EXPECT_EQ(c.details->value_70, 0);
                 EXPECT_EQ(c.definition, 0u);
                 EXPECT_EQ(e.common.owner, 0x1Fu);
                 EXPECT_EQ(c.extents_min, (Point3{3, 4, 0}));
                 // Z alone makes no axis.
                 EXPECT_EQ(c.details->axes.x, (Vector3{1, 0, 0}));
             }},
            {"wrong values give zeros",
             {{100, "AcDbPointCloud"}, {40, "2"}, {40, "x"}, {330, "G1"}},
             [](const ExtendedEntity& e) {
                 // The second 40 replaces the 2 from the first, and since "x" is no number the
                 // slot ends at 0 rather than keeping the earlier value. "G1" is not hexadecimal
                 // and gives handle 0. Neither makes the read fail.
                 const auto& c = cloud_of(e);
                 EXPECT_EQ(c.details->values[0], 0.0);
                 EXPECT_EQ(c.definition, 0u);
             }},
        },
        test::special_entity_reader("POINTCLOUD"));
}

// A boundary is built up over many pairs, so these cases are mostly about state: which boundary is
// open, whether 93 has been seen in it, and which repeat of a code is being read.
TEST(DxfCloudSectionEntities, PointCloudEx) {
    // 280 opens a boundary and gives its type. Before 93, the pairs 13 and 23 set the boundary's
    // own point; after it, they build vertices, each appended when its 33 arrives. The first 213
    // and 223 pair is one direction, the next pair the other. The last 280 closes this boundary
    // and opens a second one.
    const Pairs two_boundaries = {{280, "1"}, {13, "1"},  {23, "2"},  {93, "4"},  {13, "0"},  {23, "0"},
                                  {33, "0"},  {13, "5"},  {23, "0"},  {33, "0"},  {13, "5"},  {23, "5"},
                                  {33, "1"},  {213, "0"}, {223, "1"}, {213, "1"}, {223, "0"}, {280, "2"}};
    run_cases(
        ExtendedCases{
            {"boundaries closed by the next 280 and by the code-0 pair",
             test::joined(two_boundaries, {{0, "LINE"}}),
             [](const ExtendedEntity& e) {
                 const auto& c = cloud_ex_of(e);
                 // The count is asserted fatally because the lines below index the vector, and
                 // indexing past its end is undefined.
                 ASSERT_EQ(c.boundaries.size(), 2u);
                 EXPECT_EQ(c.boundaries[0].type, 1);
                 EXPECT_EQ(c.boundaries[0].point, (Point3{1, 2, 0}));
                 // The 93 announced 4 vertices but only three were completed, and three are kept.
                 // The announced number neither pads the list nor rejects the boundary.
                 EXPECT_EQ(c.boundaries[0].vertices, (std::vector<Point3>{{0, 0, 0}, {5, 0, 0}, {5, 5, 1}}));
                 EXPECT_EQ(c.boundaries[0].first_direction, (Vector3{0, 1, 0}));
                 EXPECT_EQ(c.boundaries[0].second_direction, (Vector3{1, 0, 0}));
                 // The second boundary holds nothing but its type, and the code-0 pair is enough
                 // to store it.
                 EXPECT_EQ(c.boundaries[1].type, 2);
                 EXPECT_TRUE(c.boundaries[1].vertices.empty());
             },
             "0 LINE"},
            {"a boundary open at the end of the stream is dropped", two_boundaries,
             [](const ExtendedEntity& e) { EXPECT_EQ(cloud_ex_of(e).boundaries.size(), 1u); }},
            {"a 33 without 13 and 23 appends the origin",
             {{280, "0"}, {93, "1"}, {33, "7"}, {0, "LINE"}},
             [](const ExtendedEntity& e) {
                 // 280 opens the boundary and 93 switches to vertices, so the lone 33 completes
                 // one. Without X and Y the whole point falls back to the origin, and the 7 is not
                 // kept as Z.
                 ASSERT_EQ(cloud_ex_of(e).boundaries.size(), 1u);
                 EXPECT_EQ(cloud_ex_of(e).boundaries[0].vertices, (std::vector<Point3>{{0, 0, 0}}));
             },
             "0 LINE"},
            {"93, 13 and 213 before any 280 change no boundary",
             {{93, "4"}, {13, "1"}, {23, "2"}, {213, "1"}, {223, "1"}, {0, "LINE"}},
             [](const ExtendedEntity& e) { EXPECT_TRUE(cloud_ex_of(e).boundaries.empty()); },
             "0 LINE"},
            {"texts: an empty first text is no name, a fifth is dropped",
             {{1, ""}, {1, "N"}, {1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}},
             [](const ExtendedEntity& e) {
                 // The name slot is still empty after the first text, so "N" takes it. The next
                 // three fill the fixed array in order, and "d" finds no room.
                 EXPECT_EQ(cloud_ex_of(e).name, "N");
                 EXPECT_EQ(cloud_ex_of(e).details->texts, (std::array<std::string, 3>{"a", "b", "c"}));
             }},
            {"71: the first slot once, the second for every later one",
             {{71, "3"}, {71, "4"}, {71, "9"}, {70, "5"}, {72, "6"}, {90, "7"}, {91, "x"}},
             [](const ExtendedEntity& e) {
                 const auto& d = *cloud_ex_of(e).details;
                 // The 3 stays put once stored; the 4 goes to the second field and is then
                 // overwritten by the 9.
                 EXPECT_EQ(d.value_71_first, 3);
                 EXPECT_EQ(d.value_71_later, 9);
                 EXPECT_EQ(d.value_70, 5);
                 EXPECT_EQ(d.value_72, 6);
                 EXPECT_EQ(d.value_90, 7);
                 EXPECT_EQ(d.value_91, 0);
             }},
            {"290 inside a boundary: its first flag, then its second",
             {{290, "1"},
              {280, "0"},
              {290, "0"},
              {290, "1"},
              {291, "1"},
              {295, "1"},
              {294, "1"},
              {0, "LINE"}},
             [](const ExtendedEntity& e) {
                 const auto& c = cloud_ex_of(e);
                 // The 290 read before the 280 sets slot 0, and the 290 of value 0 inside the
                 // boundary leaves it true. The other codes share this array even while a boundary
                 // is open. Slots are not the code minus 290: 294 was given as 1, yet slot 4 is
                 // false.
                 EXPECT_EQ(c.details->flags, (std::array<bool, 6>{true, true, true, false, false, true}));
                 ASSERT_EQ(c.boundaries.size(), 1u);
                 EXPECT_FALSE(c.boundaries[0].flag_1);
                 EXPECT_TRUE(c.boundaries[0].flag_2);
             },
             "0 LINE"},
            {"points, axes and handles of the point cloud subclass",
             {{10, "1"},
              {20, "2"},
              {12, "3"},
              {22, "4"},
              {212, "1"},
              {222, "0"},
              {330, "5"},
              {100, "AcDbPointCloud"},
              {360, "6"}},
             [](const ExtendedEntity& e) {
                 // The points and axes are taken before any subclass marker. The handles are not:
                 // the 330 ahead of AcDbPointCloud becomes the owner, while the 360 after it is
                 // the cloud's reactor.
                 const auto& c = cloud_ex_of(e);
                 EXPECT_EQ(c.details->point_a, (Point3{1, 2, 0}));
                 EXPECT_EQ(c.details->point_c, (Point3{3, 4, 0}));
                 EXPECT_EQ(c.details->axes.z, (Vector3{1, 0, 0}));
                 EXPECT_EQ(c.definition, 0u);
                 EXPECT_EQ(e.common.owner, 5u);
                 EXPECT_EQ(c.reactor, 6u);
             }},
        },
        test::special_entity_reader("POINTCLOUDEX"));
}

// A vertex without Z has no closing pair of its own, so the reader has to hold it until something
// else ends it. Most of the cases below turn on that pending vertex or on the AcDbSection marker.
TEST(DxfCloudSectionEntities, SectionObject) {
    const Pairs vertices_without_z = {{11, "1"}, {21, "2"}, {11, "3"}, {21, "4"}};
    run_cases(
        ExtendedCases{
            {"1 and 62 before the section subclass go to the entity",
             {{1, "early"}, {62, "5"}, {100, "AcDbSection"}, {62, "3"}, {1, "S1"}},
             [](const ExtendedEntity& e) {
                 // The same two codes mean different things on each side of the marker. "early"
                 // must not become the section's name, and the two colours are stored side by
                 // side: 5 for the entity, 3 for the section.
                 EXPECT_EQ(section_of(e).name, "S1");
                 EXPECT_EQ(section_of(e).color, EntityColor::index(3));
                 EXPECT_EQ(e.common.color, EntityColor::index(5));
             }},
            {"vertices without Z: each 11 appends the one before, the code-0 pair the last",
             test::joined(vertices_without_z, {{0, "LINE"}}),
             [](const ExtendedEntity& e) {
                 // The second 11 stores (1, 2, 0) and starts the next vertex; the code-0 pair then
                 // stores (3, 4, 0). Each missing Z is 0.
                 EXPECT_EQ(section_of(e).vertices, (std::vector<Point3>{{1, 2, 0}, {3, 4, 0}}));
             },
             "0 LINE"},
            {"the end of the stream drops the pending vertex", vertices_without_z,
             [](const ExtendedEntity& e) {
                 EXPECT_EQ(section_of(e).vertices, (std::vector<Point3>{{1, 2, 0}}));
             }},
            {"a Z alone appends the origin; the second list under any subclass",
             {{31, "9"}, {100, "AcDbEntity"}, {12, "1"}, {22, "2"}, {32, "3"}, {12, "4"}},
             [](const ExtendedEntity& e) {
                 // The 31 finds no X or Y and appends the origin, dropping its 9. In the second
                 // list 32 completes (1, 2, 3), while the final 12 has begun a vertex that the end
                 // of the stream discards.
                 EXPECT_EQ(section_of(e).vertices, (std::vector<Point3>{{0, 0, 0}}));
                 EXPECT_EQ(section_of(e).back_line_vertices, (std::vector<Point3>{{1, 2, 3}}));
             }},
            {"fields of the section subclass",
             {{100, "AcDbSection"},
              {10, "1"},
              {20, "0"},
              {40, "2.5"},
              {41, "x"},
              {70, "2"},
              {90, "7"},
              {91, "12"},
              {92, "4"},
              {360, "2C"}},
             [](const ExtendedEntity& e) {
                 const auto& s = section_of(e);
                 // X and Y are enough to replace the default direction, with the missing Z taken
                 // as 0.
                 EXPECT_EQ(s.vertical_direction, (Vector3{1, 0, 0}));
                 EXPECT_EQ(s.top_height, 2.5);
                 // 41 holds "x", which reads as 0 and does not fail the entity.
                 EXPECT_EQ(s.bottom_height, 0.0);
                 EXPECT_EQ(s.state, 2);
                 EXPECT_EQ(s.flags, 7);
                 // The 12 is stored as the file states it. It is independent of the vertex list,
                 // which is empty here, so code that walks the vertices must use the list's own
                 // size.
                 EXPECT_EQ(s.vertex_count, 12);
                 EXPECT_EQ(s.settings, 0x2Cu);
                 EXPECT_TRUE(s.vertices.empty());
             }},
            {"without a direction: (0, 0, 1)",
             {{100, "AcDbSection"}, {30, "5"}},
             [](const ExtendedEntity& e) {
                 // Z alone does not form a direction: the 5 is discarded and the default stays, so
                 // the result is not (0, 0, 5).
                 EXPECT_EQ(section_of(e).vertical_direction, (Vector3{0, 0, 1}));
             }},
        },
        test::special_entity_reader("SECTIONOBJECT"));
}

// Values beyond 16 or 32 bits, which only an ASCII file can hold: a point cloud's 92 keeps all 64
// bits; the section colour decodes 62 like an entity colour, and a 62 beyond 16 bits gives ByLayer.
TEST(DxfCloudSectionEntities, WideValuesInAsciiFiles) {
    // run_cases takes one reader for a whole list, whereas these cases mix two entities, so each
    // names its own and the loop below looks up the reader.
    struct Case {
        const char* name;
        const char* entity;
        Pairs pairs;
        std::function<void(const ExtendedEntity&)> check;
    };
    // 5000000000 exceeds 2^32, so a value narrowed on the way would differ in both signs; the
    // negative case also shows 92 being read without a subclass marker. For colours the sign
    // matters: 300 gives index 7 but -300 gives 255. In the last case 70000 does not fit 16 bits
    // and must replace the valid 3 before it.
    const Case cases[] = {
        {"92 beyond 32 bits",
         "POINTCLOUD",
         {{100, "AcDbPointCloud"}, {92, "5000000000"}},
         [](const ExtendedEntity& e) { EXPECT_EQ(cloud_of(e).details->value_92, 5000000000); }},
        {"negative 92 beyond 32 bits",
         "POINTCLOUD",
         {{92, "-5000000000"}},
         [](const ExtendedEntity& e) { EXPECT_EQ(cloud_of(e).details->value_92, -5000000000); }},
        {"section colour 300 is index 7",
         "SECTIONOBJECT",
         {{100, "AcDbSection"}, {62, "300"}},
         [](const ExtendedEntity& e) { EXPECT_EQ(section_of(e).color, EntityColor::index(7)); }},
        {"section colour -300 is index 255",
         "SECTIONOBJECT",
         {{100, "AcDbSection"}, {62, "-300"}},
         [](const ExtendedEntity& e) { EXPECT_EQ(section_of(e).color, EntityColor::index(255)); }},
        {"section colour beyond 16 bits is ByLayer",
         "SECTIONOBJECT",
         {{100, "AcDbSection"}, {62, "3"}, {62, "70000"}},
         [](const ExtendedEntity& e) { EXPECT_EQ(section_of(e).color, EntityColor::by_layer()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The appended LINE ends the entity, so each case also shows that the wide value did not
        // disturb where reading stops.
        auto source = test::dxf_source_after_marker(test::joined(c.pairs, {{0, "LINE"}}));
        auto read = test::special_entity_reader(c.entity)(*source);
        ASSERT_TRUE(read) << display_read_error(read.error());
        c.check(*read);
        EXPECT_EQ(test::next_pair_text(*source), "0 LINE");
    }
}

// Codes such as 90, 330 and 1011 recur in several subclass parts with different meanings, so each
// case sets the marker first and then checks where the value lands and that its rival field stayed
// untouched.
TEST(DxfCloudSectionEntities, AngularConstraintParameter) {
    run_cases(
        ExtendedCases{
            {"handle, layer and colour of the entity",
             {{5, "3A"}, {8, "L1"}, {62, "2"}, {100, "AcDbEntity"}},
             [](const ExtendedEntity& e) {
                 EXPECT_EQ(e.common.handle, 0x3Au);
                 EXPECT_EQ(e.common.layer, "L1");
                 EXPECT_EQ(e.common.color, EntityColor::index(2));
             }},
            {"value type 90 makes 90 the value",
             {{100, "AcDbEvalExpr"}, {70, "90"}, {90, "7"}, {98, "1"}, {99, "2"}},
             [](const ExtendedEntity& e) {
                 const auto& a = angular_of(e);
                 // The 70 announces which code carries the value, so the following 90 is stored as
                 // a 32-bit integer in value, and expression_90 stays 0.
                 EXPECT_EQ(a.value, EvalExprValue(std::int32_t{7}));
                 EXPECT_EQ(a.expression_90, 0);
                 EXPECT_EQ(a.expression_98, 1);
                 EXPECT_EQ(a.expression_99, 2);
             }},
            {"90 before any 70 is the number, not the value",
             {{100, "AcDbEvalExpr"}, {90, "7"}, {70, "90"}},
             [](const ExtendedEntity& e) {
                 // The same two pairs in reverse order give the other result, because the decision
                 // is made when the 90 is read and is not revisited once the 70 arrives. The value
                 // stays empty.
                 EXPECT_EQ(angular_of(e).value, EvalExprValue());
                 EXPECT_EQ(angular_of(e).expression_90, 7);
             }},
            {"a later 40 replaces the value",
             {{100, "AcDbEvalExpr"}, {1, "t"}, {91, "1F"}, {40, "1.5"}},
             [](const ExtendedEntity& e) { EXPECT_EQ(angular_of(e).value, EvalExprValue(1.5)); }},
            {"10 then 20 is a 2D point",
             {{100, "AcDbEvalExpr"}, {10, "3"}, {20, "4"}},
             [](const ExtendedEntity& e) {
                 // The 20 joins the X already held from the 10, so the two pairs end as one Point2
                 // and not as a lone number.
                 EXPECT_EQ(angular_of(e).value, EvalExprValue(Point2{3, 4}));
             }},
            {"20 alone is a 2D point at X 0",
             {{100, "AcDbEvalExpr"}, {20, "4"}},
             [](const ExtendedEntity& e) {
                 EXPECT_EQ(angular_of(e).value, EvalExprValue(Point2{0, 4}));
             }},
            {"two-point lists, slots and points",
             {{100, "AcDbBlock2PtParameter"},
              {302, "C"},
              {92, "2"},
              {301, "A"},
              {301, "B"},
              {95, "x"},
              {91, "1"},
              {91, "2"},
              {91, "3"},
              {91, "4"},
              {91, "5"},
              {177, "6"},
              {1010, "1"},
              {1020, "2"},
              {1011, "3"},
              {1021, "4"},
              {1031, "5"}},
             [](const ExtendedEntity& e) {
                 const auto& a = angular_of(e);
                 // 92 opens an entry with number 2 and 301 supplies its text; the second 301
                 // overwrites "A" with "B".
                 EXPECT_EQ(a.entry_lists[0], (std::vector<ParameterListEntry>{{2, "B"}}));
                 // The 302 came with no entry opened in its list, so its "C" is dropped and no
                 // entry is created for it.
                 EXPECT_TRUE(a.entry_lists[1].empty());
                 // 95 opens an entry in the fourth list. Its unreadable number becomes 0, and the
                 // text stays empty as none followed.
                 EXPECT_EQ(a.entry_lists[3], (std::vector<ParameterListEntry>{{0, ""}}));
                 // Repeats of 91 fill the four slots in order; the fifth value, 5, is dropped and
                 // overwrites nothing.
                 EXPECT_EQ(a.values_91, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
                 EXPECT_EQ(a.value_177, 6);
                 EXPECT_EQ(a.first_point, (Point3{1, 2, 0}));
                 // Under this subclass 1011 is the second point. The angular part uses the same
                 // code for its first point, which must therefore stay at the origin here.
                 EXPECT_EQ(a.second_point, (Point3{3, 4, 5}));
                 EXPECT_EQ(a.angular_first_point, Point3{});
             }},
            {"the angular part: 1011 is its first point",
             {{100, "AcDbBlockAngularConstraintParameterEntity"},
              {1011, "1"},
              {1021, "2"},
              {1012, "3"},
              {1022, "4"},
              {96, "7"},
              {128, "1.5"},
              {130, "2.5"},
              {131, "1"},
              {131, "x"},
              {140, "3.5"},
              {280, "1"},
              {305, "a"},
              {307, "c"}},
             [](const ExtendedEntity& e) {
                 const auto& a = angular_of(e);
                 EXPECT_EQ(a.angular_first_point, (Point3{1, 2, 0}));
                 EXPECT_EQ(a.angular_second_point, (Point3{3, 4, 0}));
                 // Counterpart of the previous case: the shared code must not leak into the
                 // two-point part.
                 EXPECT_EQ(a.second_point, Point3{});
                 EXPECT_EQ(a.angular_96, 7);
                 EXPECT_EQ(a.angular_128, 1.5);
                 EXPECT_EQ(a.angular_130, 2.5);
                 // Each 131 appends, and a malformed one still takes its place as 0, so later
                 // entries would keep their positions.
                 EXPECT_EQ(a.angular_131, (std::vector<double>{1.0, 0.0}));
                 EXPECT_EQ(a.angular_140, 3.5);
                 EXPECT_TRUE(a.angular_280);
                 // 305 and 307 fill the first and third slots. The text that is absent leaves an
                 // empty string between them instead of moving "c" forward.
                 EXPECT_EQ(a.angular_texts, (std::array<std::string, 3>{"a", "", "c"}));
             }},
            {"330 of the constraint part is its handle; under the element it is the owner",
             {{100, "AcDbBlockElement"},
              {330, "1A"},
              {300, "Angle1"},
              {98, "3"},
              {1071, "4"},
              {100, "AcDbBlockParameter"},
              {280, "1"},
              {281, "0"},
              {100, "AcDbBlockConstraintParameter"},
              {330, "2B"}},
             [](const ExtendedEntity& e) {
                 const auto& a = angular_of(e);
                 // Two 330 pairs are read, and the later one must not overwrite the owner: 1A came
                 // under AcDbBlockElement, 2B under AcDbBlockConstraintParameter.
                 EXPECT_EQ(e.common.owner, 0x1Au);
                 EXPECT_EQ(a.constraint, 0x2Bu);
                 EXPECT_EQ(a.element_name, "Angle1");
                 EXPECT_EQ(a.element_98, 3);
                 EXPECT_EQ(a.element_1071, 4);
                 EXPECT_TRUE(a.parameter_280);
                 EXPECT_FALSE(a.parameter_281);
             }},
            {"subclass names compare with their letter case",
             {{100, "acdbevalexpr"}, {40, "1.5"}},
             [](const ExtendedEntity& e) { EXPECT_EQ(angular_of(e).value, EvalExprValue()); }},
        },
        test::special_entity_reader("BLOCKANGULARCONSTRAINTPARAMETERENTITY"));
}

// Memory and time follow the file: 10^5 boundaries, each with a vertex, read in one pass.
TEST(DxfCloudSectionEntities, ManyBoundaries) {
    Pairs pairs;
    for (int i = 0; i < 100000; ++i) {
        pairs.push_back({280, "1"});
        pairs.push_back({93, "1"});
        // X carries the loop index, so the final check can tell the last boundary from its
        // otherwise equal neighbours.
        pairs.push_back({13, std::to_string(i)});
        pairs.push_back({23, "1"});
        pairs.push_back({33, "0"});
    }
    // Each 280 stores the boundary before it, and nothing but this pair stores the last one.
    // Without it the count would be 99999.
    pairs.push_back({0, "LINE"});
    auto source = test::dxf_source_after_marker(pairs);
    auto read = test::special_entity_reader("POINTCLOUDEX")(*source);
    ASSERT_TRUE(read);
    const auto& cloud = cloud_ex_of(*read);
    // Must stay fatal, as back() on an empty vector is undefined.
    ASSERT_EQ(cloud.boundaries.size(), 100000u);
    EXPECT_EQ(cloud.boundaries.back().vertices, (std::vector<Point3>{{99999, 1, 0}}));
}

}  // namespace
}  // namespace cad
