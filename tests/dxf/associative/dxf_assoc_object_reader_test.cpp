// The associative objects read through the OBJECTS section in every file format: the name table
// (aliases and letter case kept in the wrapper), the common record, each variant's own fields, the
// counted lists at their bounds, and the numbers read from trimmed texts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/associative/assoc_object_reader.h"
#include "core/model/assoc_class_names.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"

namespace cad {
namespace {

using test::DxfTestPair;
using Pairs = std::vector<DxfTestPair>;
using Case = test::ObjectCase<AssocObject>;

// Handle 0xC1, owner 0xC0, then the values.
Pairs obj_c1(Pairs values) {
    // The handle and owner come before the first 100 marker of the values, where the common record
    // looks for them. Handles are written as hexadecimal text, so "C1" is read as 0xC1.
    Pairs pairs{{5, "C1"}, {330, "C0"}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return pairs;
}

// The pairs of two subclasses.
Pairs join(Pairs a, const Pairs& b) {
    // The first list is taken by value, so a prefix such as the dependency or surface pairs can be
    // joined to many endings without being changed.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns the variant's value as type T. On a wrong type it records a failure with the index
// actually held and returns a default T, so the caller's checks can go on without a null
// dereference. ASSERT_NE cannot be used here, as it needs a function returning void.
template <class T>
const T& data(const AssocObject& o) {
    const T* p = std::get_if<T>(&*o.data);
    EXPECT_NE(p, nullptr) << "variant " << o.data->index();
    static const T none{};
    return p ? *p : none;
}

// Adds the checks shared by the object cases to each case's own. A case passed through here must
// therefore use handle 0xC1 and raise no notification, and that includes the ones with negative or
// oversized counts.
void run_assoc_cases(const std::vector<Case>& cases) {
    test::run_object_cases<AssocObject>(
        cases, 0xC1, [](const AssocObject& o, const std::string& name, const test::ObjectInSection& read) {
            EXPECT_EQ(o.dxf_name, name);
            // A name without an entry in the class table falls back to AcDbObject, the same
            // fallback the reader is expected to use.
            EXPECT_EQ(o.class_name, assoc_cpp_class_name_for(name).value_or("AcDbObject"));
            EXPECT_EQ(o.source_version, 255);
            EXPECT_EQ(o.common.handle, Handle{0xC1});
            EXPECT_TRUE(read.document.notifications.entries.empty());
        });
}

// The single-dependency parameter part: the action parameter named `name`, 90 and 330 of the
// single dependency, then `own` with its 90.
Pairs single_dependency(const char* name, const char* own, Pairs own_values) {
    // Each 90 is told apart by the marker before it: the 0 belongs to the action parameter, the 3
    // to the single dependency, and the first 90 of the own values to the subclass named by the
    // argument. The own values should begin with that 90, since it is the number
    // expect_single_dependency compares.
    Pairs pairs{{100, "AcDbAssocActionParam"},
                {90, "0"},
                {1, name},
                {100, "AcDbAssocSingleDependencyActionParam"},
                {90, "3"},
                {330, "91"},
                {100, own}};
    pairs.insert(pairs.end(), own_values.begin(), own_values.end());
    return pairs;
}

// The counterpart of single_dependency: 3 and 0x91 are the constants written there, and the last
// argument is the 90 that opens the own values.
void expect_single_dependency(const AssocSingleDependencyParamPart& p, const char* name, std::int32_t own) {
    EXPECT_EQ(p.param.name, name);
    EXPECT_EQ(p.number_1, 3);
    EXPECT_EQ(p.handle, Handle{0x91});
    EXPECT_EQ(p.number_2, own);
}

TEST(DxfAssocObjectReader, NamesAndCommonRecord) {
    run_assoc_cases({
        {"acDbAssocNetwork (any letter case)", obj_c1({{100, "AcDbAssocNetwork"}, {90, "0"}, {90, "4"}}),
         [](const AssocObject& o) { EXPECT_EQ(data<AcDbAssocNetwork>(o).network_number, 4); }},
        {"AcDbDimAssoc (the class name)", obj_c1({{100, "AcDbDimAssoc"}, {330, "399"}, {90, "0"}}),
         [](const AssocObject& o) { EXPECT_EQ(data<AcDbDimAssoc>(o).dimension, Handle{0x399}); }},
        {"ACDBPERSSUBENTMANAGER (read as PERSUBENTMGR)", obj_c1({{100, "AcDbPersSubentManager"}}),
         [](const AssocObject& o) { EXPECT_EQ(o.data->index(), 26u); }},
        {"ASSOCALIGNEDIMACTIONBODY (the misspelt name)",
         obj_c1({{100, "ACDBASSOCALIGNEDDIMACTIONBODY"}, {90, "4"}, {330, "81"}, {330, "82"}}),
         [](const AssocObject& o) {
             // The object name lacks a D, while the marker is spelt in full and in capitals; both
             // must be recognised for the fields to fill. The two 330 values go to handle_1 and
             // handle_2 in order, and with no third one handle_3 stays null.
             const auto& b = data<AssocEntityActionBody>(o);
             EXPECT_EQ(b.kind, 2);
             EXPECT_EQ(b.number_2, 4);
             EXPECT_EQ(b.handle_1, Handle{0x81});
             EXPECT_EQ(b.handle_2, Handle{0x82});
             EXPECT_EQ(b.handle_3, Handle{0});
         }},
        {"ASSOCACTION (reactors, extension dictionary, owner)",
         {{5, "C1"},
          {102, "{ACAD_REACTORS"},
          {330, "E1"},
          {330, "E2"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "E3"},
          {102, "}"},
          {102, "{OTHER"},
          {330, "E4"},
          {102, "}"},
          {330, "C0"},
          {330, "E5"},
          {100, "AcDbAssocAction"},
          {330, "E6"},
          {90, "1"}},
         [](const AssocObject& o) {
             // The group around a 330 decides its use. E1 and E2 are reactors, E4 in the other
             // group is dropped, C0 is the owner, and E5 comes too late to replace it.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{0xE1, 0xE2}));
             EXPECT_EQ(o.common.xdictionary, Handle{0xE3});
             // Only a 330 outside groups and before the first marker owns the object, the first one.
             EXPECT_EQ(o.common.owner, Handle{0xC0});
             // The 330 after the marker is a value: the cursor passes it on its way to the 90.
             EXPECT_EQ(data<AcDbAssocAction>(o).action.version, 1);
         }},
        {"ASSOCACTION (an owner after the marker is a value)",
         {{5, "C1"}, {100, "AcDbAssocAction"}, {330, "C0"}, {90, "1"}},
         [](const AssocObject& o) {
             // Once the marker has passed, the owner search is over and the owner stays null. The
             // one 90 goes to the version, so number_1 keeps its default.
             EXPECT_EQ(o.common.owner, Handle{0});
             EXPECT_EQ(data<AcDbAssocAction>(o).action.number_1, 0);
         }},
    });
}

TEST(DxfAssocObjectReader, DependenciesAndActions) {
    // The values repeat the same few codes, so their order alone tells the fields apart. The fifth
    // 290 stands before the text and has no field of its own in the expected part, where "Dep"
    // follows directly on 0x3A.
    const Pairs dependency{{100, "AcDbAssocDependency"},
                           {90, "2"},
                           {90, "5"},
                           {290, "1"},
                           {290, "0"},
                           {290, "1"},
                           {290, "1"},
                           {90, "7"},
                           {330, "3A"},
                           {290, "1"},
                           {1, "Dep"},
                           {330, "3B"},
                           {330, "3C"},
                           {360, "3D"},
                           {90, "9"}};
    const AssocDependencyPart expected{2, 5, {true, false, true, true}, 7, 0x3A, "Dep", 0x3B, 0x3C, 0x3D, 9};
    run_assoc_cases({
        {"ASSOCDEPENDENCY", obj_c1(dependency),
         [=](const AssocObject& o) { EXPECT_EQ(data<AcDbAssocDependency>(o).dependency, expected); }},
        {"ACDBASSOCVALUEDEPENDENCY",
         obj_c1(join(dependency, {{100, "AcDbAssocValueDependency"}, {90, "4"}, {1, "Width"}, {40, "2.5"}})),
         [=](const AssocObject& o) {
             // The joined marker starts a new set of fields: the 90 and 1 after it fill number and
             // name and leave the dependency's own as they were. The evaluated value keeps its
             // group code 40 beside the number 2.5.
             const auto& d = data<AcDbAssocValueDependency>(o);
             EXPECT_EQ(d.dependency, expected);
             EXPECT_EQ(d.number, 4);
             EXPECT_EQ(d.name, "Width");
             EXPECT_EQ(d.value, (AssocEvaluatedValue{40, 2.5}));
         }},
        {"ASSOCGEOMDEPENDENCY (the subentity id of the ASM form)",
         obj_c1(join(dependency, {{100, "AcDbAssocGeomDependency"},
                                  {90, "65539"},
                                  {290, "1"},
                                  {100, "AcDbAssocPersSubentId"},
                                  {100, "AcDbAssocAsmBasedEntityPersSubentId"},
                                  {1, "AcDbAssocSimplePersSubentId"},
                                  {90, "1"},
                                  {90, "2"},
                                  {290, "1"}})),
         [](const AssocObject& o) {
             // The value 65539 is 65536 + 3, so narrowing it to 16 bits leaves 3. The class name
             // and the numbers come from behind the nested subentity markers. No count stands
             // before the numbers: both 90 values are kept, up to the 290 that gives the flag.
             const auto& g = data<AcDbAssocGeomDependency>(o);
             EXPECT_EQ(g.geom_short, 3);  // 16 bits
             EXPECT_TRUE(g.geom_flag);
             EXPECT_EQ(g.subent_class_name, "AcDbAssocSimplePersSubentId");
             EXPECT_TRUE(g.subent_flag);
             EXPECT_EQ(g.subent_numbers, (std::vector<std::int32_t>{1, 2}));
         }},
        {"ASSOCNETWORK (a count of 3 over one action)",
         obj_c1({{100, "AcDbAssocNetwork"}, {90, "1"}, {90, "2"}, {90, "3"}, {360, "38F"}}),
         [](const AssocObject& o) {
             // The list keeps the claimed length of 3 when the pairs run out. The one 360 fills
             // the first entry, with its bool set to true, and the other two are defaults. The
             // second list has no count left to read and stays empty.
             const auto& n = data<AcDbAssocNetwork>(o);
             EXPECT_EQ(n.network_short, 1);
             EXPECT_EQ(n.network_number, 2);
             EXPECT_EQ(n.actions, (std::vector<AssocObjectRef>{{0x38F, true}, {}, {}}));
             EXPECT_TRUE(n.owned_actions.empty());
         }},
        {"ASSOCNETWORK (a negative count)",
         obj_c1({{100, "AcDbAssocNetwork"}, {90, "1"}, {90, "2"}, {90, "-5"}, {90, "1"}, {330, "38F"}}),
         [](const AssocObject& o) {
             // The count of -5 is used up and gives an empty list. The next 90 is then the count
             // of the second list, which takes the 330. If the negative count ended the record,
             // this handle would be lost.
             const auto& n = data<AcDbAssocNetwork>(o);
             EXPECT_TRUE(n.actions.empty());
             EXPECT_EQ(n.owned_actions, (std::vector<Handle>{0x38F}));
         }},
        {"ASSOCVARIABLE",
         obj_c1({{100, "AcDbAssocVariable"},
                 {90, "2"},
                 {1, "Name"},
                 {1, "Expr"},
                 {1, "Eval"},
                 {1, "Desc"},
                 {40, "3.5"},
                 {290, "1"},
                 {1, "T5"},
                 {290, "0"},
                 {90, "8"}}),
         [](const AssocObject& o) {
             // The four texts are taken in file order. The first 290 says that a fifth text
             // follows and the second is the flag proper, so their values differ here to show a
             // swap.
             const auto& v = data<AcDbAssocVariable>(o);
             EXPECT_EQ(v.number, 2);
             EXPECT_EQ(v.texts, (std::array<std::string, 4>{"Name", "Expr", "Eval", "Desc"}));
             EXPECT_EQ(v.value, (AssocEvaluatedValue{40, 3.5}));
             EXPECT_TRUE(v.has_text_5);
             EXPECT_EQ(v.text_5, "T5");
             EXPECT_FALSE(v.flag);
             EXPECT_EQ(v.trailing_number, 8);
         }},
        {"ASSOCVARIABLE (no fifth text)",
         obj_c1({{100, "AcDbAssocVariable"},
                 {90, "2"},
                 {1, "a"},
                 {1, "b"},
                 {1, "c"},
                 {1, "d"},
                 {40, "1"},
                 {290, "0"},
                 {290, "1"},
                 {90, "8"},
                 {1, "x"}}),
         [](const AssocObject& o) {
             // With the first 290 at 0 no fifth text is looked for, so the second 290 must still
             // reach the flag and the 90 the trailing number. The surplus text at the end must not
             // be picked up as the fifth.
             const auto& v = data<AcDbAssocVariable>(o);
             EXPECT_FALSE(v.has_text_5);
             EXPECT_EQ(v.text_5, "");
             EXPECT_TRUE(v.flag);
             EXPECT_EQ(v.trailing_number, 8);
         }},
        {"ASSOC2DCONSTRAINTGROUP (no group marker: after the action fields)",
         obj_c1({{100, "AcDbAssocAction"},
                 {90, "1"},
                 {90, "0"},
                 {330, "0"},
                 {360, "0"},
                 {90, "0"},
                 {90, "0"},
                 {90, "0"},
                 {90, "5"},
                 {70, "1"},
                 {10, "1"},
                 {20, "2"},
                 {30, "3"},
                 {10, "4"},
                 {20, "5"},
                 {30, "6"},
                 {10, "7"},
                 {20, "8"},
                 {30, "9"},
                 {360, "E5"},
                 {90, "1"},
                 {360, "E6"},
                 {90, "0"}}),
         [](const AssocObject& o) {
             // With no marker of its own, the group begins where the action's fields end. The
             // seven pairs from 90 "1" to the third 90 "0" in a row belong to the action, and the
             // 90 "5" after them is the group's version. Reading one action field more or less
             // would shift every later value. The last two 90 values are counts: one handle, then
             // no nodes.
             const auto& g = data<AcDbAssoc2dConstraintGroup>(o);
             EXPECT_EQ(g.action.version, 1);
             EXPECT_EQ(g.version, 5);
             EXPECT_TRUE(g.flag);
             EXPECT_EQ(g.point_1, (Point3{1, 2, 3}));
             EXPECT_EQ(g.point_3, (Point3{7, 8, 9}));
             EXPECT_EQ(g.handle, Handle{0xE5});
             EXPECT_EQ(g.handles, (std::vector<Handle>{0xE6}));
             EXPECT_TRUE(g.nodes.empty());
         }},
    });
}

TEST(DxfAssocObjectReader, ActionBodies) {
    // These pairs are common to the surface bodies. The numbers 1, 11, 12 and 13 all stand under
    // code 90, and their different values show when one is read under the wrong marker or out of
    // order.
    const Pairs surface{{100, "AcDbAssocActionBody"},
                        {90, "1"},
                        {100, "AcDbAssocSurfaceActionBody"},
                        {90, "11"},
                        {330, "5A"},
                        {290, "1"},
                        {90, "12"},
                        {290, "0"},
                        {70, "3"},
                        {100, "AcDbAssocPathBasedSurfaceActionBody"},
                        {90, "13"}};
    // Checks the fields filled from the surface pairs, and the kind, which depends on the object
    // name. The 14 is not among those pairs: each case has to write it as the first 90 after its
    // own marker.
    const auto common_surface = [](const AcDbAssocSurfaceActionBody& b, std::uint8_t kind) {
        EXPECT_EQ(b.kind, kind);
        EXPECT_EQ(b.body_number, 1);
        EXPECT_EQ(b.surface_number_1, 11);
        EXPECT_EQ(b.surface_handle, Handle{0x5A});
        EXPECT_TRUE(b.surface_flag_1);
        EXPECT_EQ(b.surface_number_2, 12);
        EXPECT_FALSE(b.surface_flag_2);
        EXPECT_EQ(b.surface_short, 3);
        EXPECT_EQ(b.path_number, 13);
        EXPECT_EQ(b.kind_number, 14);
    };
    run_assoc_cases({
        {"ASSOCEXTENDSURFACEACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocExtendSurfaceActionBody"}, {90, "14"}, {280, "2"}})),
         [=](const AssocObject& o) {
             common_surface(data<AcDbAssocSurfaceActionBody>(o), 1);
             // The byte stands under 280 in the subclass of this kind and has its own field, apart
             // from the flags and shorts of the other kinds.
             EXPECT_EQ(data<AcDbAssocSurfaceActionBody>(o).kind_byte, 2);
         }},
        {"ASSOCOFFSETSURFACEACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocOffsetSurfaceActionBody"}, {90, "14"}, {290, "1"}})),
         [=](const AssocObject& o) {
             common_surface(data<AcDbAssocSurfaceActionBody>(o), 5);
             // One 290 fills the first flag. The four elements left out of the initializer are
             // false, so the check also shows that surface_flag_1, set by an earlier 290, has not
             // leaked in.
             EXPECT_EQ(data<AcDbAssocSurfaceActionBody>(o).flags, (std::array<bool, 5>{true}));
         }},
        {"ASSOCREVOLVEDSURFACEACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocRevolvedSurfaceActionBody"}, {90, "14"}, {290, "1"}})),
         [=](const AssocObject& o) {
             common_surface(data<AcDbAssocSurfaceActionBody>(o), 6);
             // The fields match those of the offset body, so the kind, 6 against 5, is what tells
             // the two records apart.
             EXPECT_EQ(data<AcDbAssocSurfaceActionBody>(o).flags, (std::array<bool, 5>{true}));
         }},
        {"ASSOCTRIMSURFACEACTIONBODY",
         obj_c1(join(
             surface,
             {{100, "AcDbAssocTrimSurfaceActionBody"}, {90, "14"}, {290, "0"}, {290, "1"}, {40, "0.5"}})),
         [=](const AssocObject& o) {
             const auto& b = data<AcDbAssocSurfaceActionBody>(o);
             common_surface(b, 7);
             // Two 290 values in a row fill the first two flags in order, false and then true, and
             // the 40 goes to the real.
             EXPECT_EQ(b.flags, (std::array<bool, 5>{false, true}));
             EXPECT_EQ(b.real, 0.5);
         }},
        {"ASSOCBLENDSURFACEACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocBlendSurfaceActionBody"},
                               {90, "14"},
                               {290, "1"},
                               {291, "0"},
                               {292, "1"},
                               {293, "0"},
                               {294, "1"},
                               {72, "4"},
                               {73, "5"}})),
         [=](const AssocObject& o) {
             const auto& b = data<AcDbAssocSurfaceActionBody>(o);
             common_surface(b, 8);
             // Here the flags have a code each, 290 to 294, which fill the five elements in order.
             // The alternating values show any shift by one place.
             EXPECT_EQ(b.flags, (std::array<bool, 5>{true, false, true, false, true}));
             EXPECT_EQ(b.short_1, 4);
             EXPECT_EQ(b.short_2, 5);
         }},
        {"ASSOCFILLETSURFACEACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocFilletSurfaceActionBody"},
                               {90, "14"},
                               {70, "6"},
                               {10, "1"},
                               {20, "2"},
                               {10, "3"},
                               {20, "4"}})),
         [=](const AssocObject& o) {
             const auto& b = data<AcDbAssocSurfaceActionBody>(o);
             common_surface(b, 10);
             // Code 70 occurs twice in this object: the 3 in the surface part and this 6 after the
             // own marker. The points have two coordinates, so the second 10 begins the second
             // point without a 30 between them.
             EXPECT_EQ(b.short_1, 6);
             EXPECT_EQ(b.point_1, (Point2{1, 2}));
             EXPECT_EQ(b.point_2, (Point2{3, 4}));
         }},
        {"ASSOCEDGEFILLETACTIONBODY",
         obj_c1(join(surface, {{100, "AcDbAssocEdgeFilletActionBody"}, {90, "14"}})),
         [=](const AssocObject& o) { common_surface(data<AcDbAssocSurfaceActionBody>(o), 13); }},
        {"ASSOCRESTOREENTITYSTATEACTIONBODY",
         obj_c1({{100, "AcDbAssocActionBody"},
                 {90, "2"},
                 {100, "AcDbAssocRestoreEntityStateActionBody"},
                 {90, "5"},
                 {330, "6A"}}),
         [](const AssocObject& o) {
             // In this kind the 90 under the action-body marker goes to number_1, and body_number
             // stays 0. The leader body in the next case does the opposite.
             const auto& b = data<AssocEntityActionBody>(o);
             EXPECT_EQ(b.kind, 0);
             EXPECT_EQ(b.number_1, 2);
             EXPECT_EQ(b.number_2, 5);
             EXPECT_EQ(b.handle_0, Handle{0x6A});
             EXPECT_EQ(b.body_number, 0);
         }},
        {"ASSOCMLEADERACTIONBODY (references paired by place)",
         obj_c1({{100, "AcDbAssocActionBody"},
                 {90, "2"},
                 {90, "7"},
                 {330, "AB"},
                 {100, "AcDbAssocMLeaderActionBody"},
                 {90, "3"},
                 {90, "2"},
                 {330, "71"},
                 {90, "10"},
                 {330, "72"},
                 {90, "11"}}),
         [](const AssocObject& o) {
             // The action-body part has three values here and goes to the body fields, which
             // leaves number_1 at 0. After the own marker come number_2, the count, and then a 330
             // and a 90 for each reference.
             const auto& b = data<AssocEntityActionBody>(o);
             EXPECT_EQ(b.kind, 1);
             EXPECT_EQ(b.body_number, 2);
             EXPECT_EQ(b.body_short, 7);
             EXPECT_EQ(b.body_handle, Handle{0xAB});
             EXPECT_EQ(b.number_1, 0);
             EXPECT_EQ(b.number_2, 3);
             EXPECT_EQ(b.refs, (std::vector<std::pair<Handle, std::int32_t>>{{0x71, 10}, {0x72, 11}}));
         }},
        {"ASSOCMLEADERACTIONBODY (a count of 100000 over one reference)",
         obj_c1({{100, "AcDbAssocMLeaderActionBody"}, {90, "3"}, {90, "100000"}, {330, "71"}, {90, "10"}}),
         [](const AssocObject& o) {
             // The count is cut down by what the object holds, so 100000 gives 3 entries and not a
             // huge allocation. The entries beyond the one real reference are null handles with a
             // zero.
             EXPECT_EQ(data<AssocEntityActionBody>(o).refs,
                       (std::vector<std::pair<Handle, std::int32_t>>{{0x71, 10}, {0, 0}, {0, 0}}));
         }},
        {"ASSOCROTATEDDIMACTIONBODY", obj_c1({{100, "AssocRotatedDimActionBody"}, {90, "6"}, {330, "83"}}),
         [](const AssocObject& o) {
             // The marker of this kind has no AcDb prefix and must be matched as written.
             const auto& b = data<AssocEntityActionBody>(o);
             EXPECT_EQ(b.kind, 5);
             EXPECT_EQ(b.number_2, 6);
             EXPECT_EQ(b.handle_1, Handle{0x83});
         }},
        {"ASSOCARRAYACTIONBODY",
         obj_c1({{100, "AcDbAssocActionBody"},
                 {90, "2"},
                 {100, "AcDbAssocArrayActionBody"},
                 {90, "3"},
                 {1, "Arr"},
                 {40, "1"},
                 {40, "0"},
                 {40, "2"}}),
         [](const AssocObject& o) {
             // The transform has 16 places but the file gives 3. The missing ones stay 0, and no
             // identity matrix is filled in.
             const auto& b = data<AcDbAssocArrayActionBody>(o).array_body;
             EXPECT_EQ(b.number_1, 2);
             EXPECT_EQ(b.number_2, 3);
             EXPECT_EQ(b.name, "Arr");
             EXPECT_EQ(b.transform, (std::array<double, 16>{1, 0, 2}));
         }},
        {"ASSOCARRAYMODIFYACTIONBODY",
         obj_c1({{100, "AcDbAssocArrayModifyActionBody"},
                 {70, "1"},
                 {90, "2"},
                 {90, "1"},
                 {90, "2"},
                 {90, "3"},
                 {90, "4"},
                 {90, "5"},
                 {90, "6"}}),
         [](const AssocObject& o) {
             // The 90 after the short is the count, and each item takes the next three: 1, 2, 3
             // and then 4, 5, 6. A count read as an item value would shift every number by one.
             const auto& b = data<AcDbAssocArrayModifyActionBody>(o);
             EXPECT_EQ(b.modify_short, 1);
             EXPECT_EQ(b.items, (std::vector<AssocArrayModifyItem>{{1, 2, 3}, {4, 5, 6}}));
         }},
        {"ASSOCARRAYMODIFYACTIONBODY (a count of 250000 over one item)",
         obj_c1({{100, "AcDbAssocArrayModifyActionBody"}, {70, "1"}, {90, "250000"}, {90, "1"}}),
         [](const AssocObject& o) {
             // Never more items than the subclass has pairs.
             EXPECT_LE(data<AcDbAssocArrayModifyActionBody>(o).items.size(), 3u);
         }},
        {"ASSOCVIEWREPACTIONBODY",
         obj_c1({{100, "AcDbAssocActionBody"},
                 {90, "2"},
                 {100, "AcDbAssocViewRepActionBody"},
                 {70, "3"},
                 {360, "C5"},
                 {90, "4"},
                 {40, "0.5"}}),
         [](const AssocObject& o) {
             // The whole record is compared at once, in field order: the body's 90, then the own
             // 70, 360, 90 and 40. A field added to the struct would need a place here.
             EXPECT_EQ(data<AcDbAssocViewRepActionBody>(o),
                       (AcDbAssocViewRepActionBody{2, 3, Handle{0xC5}, 4, 0.5}));
         }},
        {"ASSOCDIMDEPENDENCYBODY",
         obj_c1({{100, "AcDbAssocDependencyBody"},
                 {90, "65537"},
                 {100, "AcDbImpAssocDimDependencyBodyBase"},
                 {90, "2"},
                 {1, "d1"},
                 {100, "AcDbAssocDimDependencyBody"},
                 {90, "3"}}),
         [](const AssocObject& o) {
             // The value 65537 is 65536 + 1, so the first field, which holds 16 bits, gets 1. The
             // other three come one each from the two markers that follow.
             EXPECT_EQ(data<AcDbAssocDimDependencyBody>(o), (AcDbAssocDimDependencyBody{1, 2, "d1", 3}));
         }},
        {"ASSOCPERSSUBENTMANAGER",
         obj_c1({{100, "AcDbAssocPersSubentManager"},
                 {90, "1"},
                 {90, "2"},
                 {90, "3"},
                 {90, "4"},
                 {90, "2"},
                 {90, "10"},
                 {90, "11"},
                 {90, "5"},
                 {90, "20"},
                 {90, "21"},
                 {290, "1"}}),
         [](const AssocObject& o) {
             // The fifth 90 is the count for the first list, which takes 10 and 11. The next is
             // number_5, and the remaining 90 values form the trailing list without a count of
             // their own. A wrong length for the first list would move everything behind it.
             const auto& m = data<AcDbAssocPersSubentManager>(o);
             EXPECT_EQ(m.numbers_1_to_4, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
             EXPECT_EQ(m.numbers, (std::vector<std::int32_t>{10, 11}));
             EXPECT_EQ(m.number_5, 5);
             EXPECT_EQ(m.trailing_numbers, (std::vector<std::int32_t>{20, 21}));
             EXPECT_TRUE(m.flag);
         }},
        {"ASSOCPERSSUBENTMANAGER (a negative count)",
         obj_c1({{100, "AcDbAssocPersSubentManager"},
                 {90, "1"},
                 {90, "2"},
                 {90, "3"},
                 {90, "4"},
                 {90, "-5"},
                 {90, "6"},
                 {90, "7"}}),
         [](const AssocObject& o) {
             // The -5 is used up as a count and leaves the list empty, so 6 is number_5 and 7 the
             // trailing list. Neither may be taken for a list element.
             const auto& m = data<AcDbAssocPersSubentManager>(o);
             EXPECT_TRUE(m.numbers.empty());
             EXPECT_EQ(m.number_5, 6);
             EXPECT_EQ(m.trailing_numbers, (std::vector<std::int32_t>{7}));
         }},
    });
}

TEST(DxfAssocObjectReader, ActionParameters) {
    run_assoc_cases({
        {"ASSOCACTIONPARAM", obj_c1({{100, "AcDbAssocActionParam"}, {90, "1"}, {90, "6"}, {1, "P"}}),
         [](const AssocObject& o) {
             // The initializer follows the file: the two 90 values, then the name.
             EXPECT_EQ(data<AcDbAssocActionParam>(o).param, (AssocActionParamPart{1, 6, "P"}));
         }},
        {"ASSOCCOMPOUNDACTIONPARAM (no point-reference part)",
         obj_c1({{100, "AcDbAssocCompoundActionParam"},
                 {90, "1"},
                 {90, "2"},
                 {90, "2"},
                 {360, "A1"},
                 {360, "A2"},
                 {90, "0"},
                 {90, "0"},
                 {330, "A3"}}),
         [](const AssocObject& o) {
             // The third 90 is the count of the 360 handles. The 90, 90 and 330 that follow do not
             // make a point-reference part, so the optional stays without a value instead of
             // holding zeros.
             const auto& p = data<AcDbAssocCompoundActionParam>(o).param;
             EXPECT_EQ(p.short_1, 1);
             EXPECT_EQ(p.short_2, 2);
             EXPECT_EQ(p.param_handles, (std::vector<Handle>{0xA1, 0xA2}));
             EXPECT_FALSE(p.extra.has_value());
         }},
        {"ASSOCPOINTREFACTIONPARAM (the point-reference part)",
         obj_c1({{100, "AcDbAssocCompoundActionParam"},
                 {90, "0"},
                 {90, "0"},
                 {90, "0"},
                 {90, "4"},
                 {90, "1"},
                 {330, "B1"},
                 {330, "B2"},
                 {90, "6"},
                 {330, "B3"}}),
         [](const AssocObject& o) {
             // The empty handle list still has its count, the third 90. The values after it fill
             // the optional part in file order, and the 6 stands between the second and third
             // handle.
             const auto& p = data<AcDbAssocPointRefActionParam>(o).param;
             EXPECT_EQ(p.extra, (CompoundParamExtra{4, 1, 0xB1, 0xB2, 6, 0xB3}));
         }},
        {"ASSOCOSNAPPOINTREFACTIONPARAM",
         obj_c1({{100, "AcDbAssocCompoundActionParam"},
                 {90, "0"},
                 {90, "0"},
                 {90, "1"},
                 {360, "394"},
                 {100, "ACDBASSOCOSNAPPOINTREFACTIONPARAM"},
                 {90, "3"},
                 {90, "257"},
                 {40, "-1"}}),
         [](const AssocObject& o) {
             // The value 257 is 256 + 1, which leaves 1 in a byte. The marker is in capitals here
             // and must still open the subclass.
             const auto& p = data<AcDbAssocOsnapPointRefActionParam>(o);
             EXPECT_EQ(p.param.param_handles, (std::vector<Handle>{0x394}));
             EXPECT_EQ(p.osnap_short, 3);
             EXPECT_EQ(p.osnap_byte, 1);  // the low 8 bits
             EXPECT_EQ(p.osnap_real, -1.0);
         }},
        {"ASSOCPATHACTIONPARAM",
         obj_c1({{100, "AcDbAssocCompoundActionParam"},
                 {90, "0"},
                 {90, "0"},
                 {90, "0"},
                 {90, "4"},
                 {100, "AcDbAssocPathActionParam"},
                 {90, "9"}}),
         [](const AssocObject& o) {
             // The 4 belongs to the compound part and alone makes no point-reference part. The
             // path number has to come from behind the path marker, or it would be 4 and not 9.
             const auto& p = data<AcDbAssocPathActionParam>(o);
             EXPECT_EQ(p.path_number, 9);
             EXPECT_FALSE(p.param.extra.has_value());
         }},
        {"ASSOCEDGEACTIONPARAM",
         obj_c1(single_dependency("Edge", "AcDbAssocEdgeActionParam",
                                  {{90, "8"}, {330, "92"}, {90, "23"}, {290, "1"}})),
         [](const AssocObject& o) {
             // The first own 90 ends up in the shared part as number_2, and the second is the
             // curve code. The kind is not in the file: the reader derives it from the code, here
             // 4 from 23.
             const auto& p = data<AcDbAssocEdgeActionParam>(o);
             expect_single_dependency(p.param, "Edge", 8);
             EXPECT_EQ(p.edge_handle, Handle{0x92});
             EXPECT_EQ(p.curve_code, 23);
             EXPECT_EQ(p.curve_kind, 4);
             EXPECT_TRUE(p.edge_flag);
         }},
        {"ASSOCEDGEACTIONPARAM (a curve code of no kind)",
         obj_c1(single_dependency("Edge", "AcDbAssocEdgeActionParam", {{90, "8"}, {90, "12"}})),
         [](const AssocObject& o) {
             // With the 330 absent, the second own 90 is still the curve code. A code without a
             // kind is kept as read and gives kind 0, so the file's value is not lost.
             EXPECT_EQ(data<AcDbAssocEdgeActionParam>(o).curve_code, 12);
             EXPECT_EQ(data<AcDbAssocEdgeActionParam>(o).curve_kind, 0);
         }},
        {"ASSOCOBJECTACTIONPARAM",
         obj_c1(single_dependency("Obj", "AcDbAssocObjectActionParam", {{90, "4"}})),
         [](const AssocObject& o) {
             // The own 4 is part of the shared record, and this variant adds no field for it.
             expect_single_dependency(data<AcDbAssocObjectActionParam>(o).param, "Obj", 4);
         }},
        {"ASSOCFACEACTIONPARAM",
         obj_c1(single_dependency("Face", "AcDbAssocFaceActionParam", {{90, "0"}, {90, "5"}})),
         [](const AssocObject& o) {
             // The own number is 0 here, a value that must still be used up before the 5 can
             // become the face number.
             expect_single_dependency(data<AcDbAssocFaceActionParam>(o).param, "Face", 0);
             EXPECT_EQ(data<AcDbAssocFaceActionParam>(o).face_number, 5);
         }},
        {"ASSOCVERTEXACTIONPARAM",
         obj_c1(single_dependency("Vertex", "AcDbAssocVertexActionParam",
                                  {{90, "0"}, {10, "1.5"}, {20, "2.5"}, {30, "3.5"}})),
         [](const AssocObject& o) {
             // The own 90 comes before the coordinates, and the three codes 10, 20 and 30 make one
             // point.
             EXPECT_EQ(data<AcDbAssocVertexActionParam>(o).point, (Point3{1.5, 2.5, 3.5}));
         }},
        {"ASSOCASMBODYACTIONPARAM (plain text: no 70)",
         obj_c1(join(
             single_dependency("Body", "AcDbAssocAsmbodyActionParam", {{90, "2"}}),
             {{100, "AcDbModelerGeometry"}, {1, "a"}, {3, "b"}, {1, "c"}, {1, "End-of-ASM-data"}, {1, "d"}})),
         [](const AssocObject& o) {
             const auto& p = data<AcDbAssocAsmbodyActionParam>(o);
             expect_single_dependency(p.param, "Body", 2);
             // One line per 1 or 3 in file order, up to the end marker.
             EXPECT_EQ(*p.geometry.sat_text, "a\nb\nc\n");
             // Without a 70 the lines are taken as they stand, and an object without a body handle
             // keeps a null one.
             EXPECT_FALSE(p.text_decoded);
             EXPECT_EQ(p.body_handle, Handle{0});
         }},
        {"ASSOCASMBODYACTIONPARAM (encoded text)",
         obj_c1({{100, "AcDbModelerGeometry"}, {70, "1"}, {1, ">"}, {3, "="}}),
         [](const AssocObject& o) {
             // Each character c stands for 159 - c.
             EXPECT_EQ(*data<AcDbAssocAsmbodyActionParam>(o).geometry.sat_text, "a\nb\n");
             EXPECT_TRUE(data<AcDbAssocAsmbodyActionParam>(o).text_decoded);
         }},
        {"ASSOCVIEWSYMBOLACTIONPARAM",
         obj_c1(join(single_dependency("Sym", "AcDbAssocObjectActionParam", {{90, "6"}}),
                     {{100, "AcDbAssocViewSymbolActionParam"}, {70, "7"}})),
         [](const AssocObject& o) {
             // The shared part is read through the object-parameter marker even though the object
             // has another name, and the 70 after the second marker is the one field added.
             // Several names share this record type, so the kind has to be checked as well.
             const auto& p = data<AssocViewActionParam>(o);
             EXPECT_EQ(p.kind, 2);
             expect_single_dependency(p.param, "Sym", 6);
             EXPECT_EQ(p.view_short, 7);
         }},
        {"ASSOCVIEWREPHATCHMANAGER",
         obj_c1({{100, "AcDbAssocViewRepHatchManager"},
                 {70, "1"},
                 {90, "1"},
                 {160, "5000000000"},
                 {160, "7"},
                 {90, "8"},
                 {330, "D1"}}),
         [](const AssocObject& o) {
             // The first 160 value, 5000000000, is above the 32-bit limit of 4294967295, so a
             // narrower read would change it. The 90 after the short is the count, and one item
             // takes two 160 values, a 90 and a 330.
             const auto& m = data<AcDbAssocViewRepHatchManager>(o);
             EXPECT_EQ(m.manager_short, 1);
             EXPECT_EQ(m.hatches, (std::vector<AssocViewRepHatch>{{5000000000, 7, 8, 0xD1}}));
         }},
        {"ASSOCVIEWREPHATCHACTIONPARAM",
         obj_c1(join(single_dependency("H", "AcDbAssocObjectActionParam", {{90, "6"}}),
                     {{100, "AcDbAssocViewRepHatchActionParam"},
                      {70, "2"},
                      {210, "1"},
                      {220, "2"},
                      {230, "3"},
                      {90, "4"},
                      {90, "5"}})),
         [](const AssocObject& o) {
             // The point comes from the codes 210, 220 and 230, not from 10, 20 and 30. The last
             // two 90 values follow another marker than the 6 of the shared part and must not
             // replace it.
             const auto& p = data<AcDbAssocViewRepHatchActionParam>(o);
             expect_single_dependency(p.param, "H", 6);
             EXPECT_EQ(p.hatch_short, 2);
             EXPECT_EQ(p.point, (Point3{1, 2, 3}));
             EXPECT_EQ(p.number_1, 4);
             EXPECT_EQ(p.number_2, 5);
         }},
        {"ASSOCVIEWLABELACTIONPARAM",
         obj_c1({{100, "AcDbAssocViewLabelActionParam"},
                 {70, "1"},
                 {70, "2"},
                 {210, "3"},
                 {220, "4"},
                 {280, "5"}}),
         [](const AssocObject& o) {
             // The two 70 values are told apart by order. There is no 230, so the point has two
             // coordinates. The object carries none of the shared parts, and its own fields are
             // read all the same.
             const auto& p = data<AcDbAssocViewLabelActionParam>(o);
             EXPECT_EQ(p.label_short_1, 1);
             EXPECT_EQ(p.label_short_2, 2);
             EXPECT_EQ(p.label_point, (Point2{3, 4}));
             EXPECT_EQ(p.label_byte, 5);
         }},
    });
}

// The four array parameter names give one record.
TEST(DxfAssocObjectReader, ArrayParameterNames) {
    // The cases are gathered into one list because they differ by name alone. Each name must lead
    // to the same variant, while the wrapper still reports the name it was read under.
    std::vector<Case> cases;
    for (const char* name : {"ASSOCARRAYPATHPARAMETERS", "ASSOCARRAYPOLARPARAMETERS",
                             "ASSOCARRAYRECTANGULARPARAMETERS", "ASSOCARRAYMODIFYPARAMETERS"}) {
        cases.push_back(
            {name, obj_c1({{100, "AcDbAssocArrayCommonParameters"}, {90, "2"}}),
             [](const AssocObject& o) { EXPECT_EQ(data<AcDbAssocArrayCommonParameters>(o).version, 2); }});
    }
    run_assoc_cases(cases);
}

// Numbers are read from their trimmed texts, where the untrimmed parse of the lists applied too
// (texts a binary file cannot hold under these codes).
TEST(DxfAssocObjectReader, NumbersReadTrimmed) {
    run_assoc_cases({
        {"ASSOCPERSSUBENTMANAGER",
         obj_c1({{100, "AcDbAssocPersSubentManager"},
                 {90, " 42 "},
                 {90, "2"},
                 {90, "3"},
                 {90, "4"},
                 {90, " 1"},
                 {90, "7 "},
                 {90, "5"}}),
         [](const AssocObject& o) {
             // The " 1" is the count, so the list takes one value, 7. If the blank made the count
             // fail and become 0, the 7 would be read as number_5 instead.
             const auto& m = data<AcDbAssocPersSubentManager>(o);
             EXPECT_EQ(m.numbers_1_to_4[0], 42);
             EXPECT_EQ(m.numbers, (std::vector<std::int32_t>{7}));
             EXPECT_EQ(m.number_5, 5);
         },
         true},
        {"ASSOCMLEADERACTIONBODY",
         obj_c1({{100, "AcDbAssocMLeaderActionBody"}, {90, " 3"}, {90, "1 "}, {330, " 71 "}, {90, " 10 "}}),
         [](const AssocObject& o) {
             // Blanks surround the number, the count and both halves of the reference. The handle
             // is trimmed before its hexadecimal digits are read, so " 71 " gives 0x71.
             EXPECT_EQ(data<AssocEntityActionBody>(o).number_2, 3);
             EXPECT_EQ(data<AssocEntityActionBody>(o).refs,
                       (std::vector<std::pair<Handle, std::int32_t>>{{0x71, 10}}));
         },
         true},
        {"ASSOCARRAYACTIONBODY",
         obj_c1({{100, "AcDbAssocArrayActionBody"}, {90, " 42 "}, {40, " 2.5 "}, {40, "x"}, {40, "1"}}),
         [](const AssocObject& o) {
             // The text "x" is no number and becomes 0, but it keeps its place. The 1 after it
             // therefore lands in the third element and not in the second.
             const auto& b = data<AcDbAssocArrayActionBody>(o).array_body;
             EXPECT_EQ(b.number_2, 42);
             EXPECT_EQ(b.transform, (std::array<double, 16>{2.5, 0, 1}));
         },
         true},
    });
}

// Read directly: a name outside the table gives the unknown variant in a complete wrapper, and an
// object that ends the stream after its name a record of defaults.
TEST(DxfAssocObjectReader, UnknownNameAndEmptyObject) {
    {
        auto source =
            test::dxf_source_after_marker({{5, "C1"}, {330, "C0"}, {100, "AcDbAssocAction"}, {90, "2"}});
        auto read = dxf_read_object_associative(*source, "ASSOCNOTHING", 7);
        ASSERT_TRUE(read);
        // The name alone picks the variant: the AcDbAssocAction marker in the pairs does not turn
        // the object into an action.
        EXPECT_TRUE(std::holds_alternative<UnknownAssocObject>(*read->data));
        EXPECT_EQ(read->dxf_name, "ASSOCNOTHING");
        EXPECT_EQ(read->class_name, "AcDbObject");
        // The common record is read whatever the name, so the handle and owner of an unknown
        // object are still there.
        EXPECT_EQ(read->common.handle, Handle{0xC1});
        EXPECT_EQ(read->common.owner, Handle{0xC0});
    }
    {
        auto source = test::dxf_source_after_marker({});
        // No pair follows the name, not even a handle, so the reader must stop at the end of the
        // stream and still return an object.
        auto read = dxf_read_object_associative(*source, "ASSOCNETWORK", 7);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->common.handle, Handle{0});
        // The variant and the class name come from the object name, so both are right although no
        // marker was read. Comparing with a freshly made value covers each field that takes part
        // in the equality.
        EXPECT_EQ(data<AcDbAssocNetwork>(*read), AcDbAssocNetwork{});
        EXPECT_EQ(read->class_name, "AcDbAssocNetwork");
    }
}

}  // namespace
}  // namespace cad
