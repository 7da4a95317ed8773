// Auxiliary objects: the common part and the kind chosen by name, each family's fields with
// repeated codes handed out in file order, lists read to their counts, the section view style
// the drawing keeps, and every object followed by a dictionary that must read whole.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dxf/objects/auxiliary_reader.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/embedded/compound_file.h"
#include "tests/dxf/objects/dxf_objects_test_support.h"
#include "tests/support/compound_file_builder.h"

namespace cad {
namespace {

using test::DxfTestPair;
using test::DxfWriteFormat;
using AuxPairs = std::vector<DxfTestPair>;

// Handle 0xA1, owner 0xA0, then the marker and the values.
AuxPairs aux_object(const char* marker, AuxPairs values) {
    // Every object built here has handle A1, because run_aux_cases looks the result up under 0xA1.
    // Cases that need a group, a second marker or no owner write their pairs out in full and must
    // keep that handle.
    AuxPairs pairs{{5, "A1"}, {330, "A0"}, {100, marker}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return pairs;
}

// Gives the object's data as T. When the name led to another kind, it records a failure with the
// index of the kind found and returns a default T, so the caller's checks go on without a null to
// dereference. It needs o.data to be set, as it is dereferenced at once.
template <class T>
const T& aux_data(const AuxiliaryObject& o) {
    const T* p = std::get_if<T>(&*o.data);
    EXPECT_NE(p, nullptr) << "kind " << o.data->index();
    // Static, because the function returns a reference and a local object would be gone by then. T
    // must be default constructible for this.
    static const T none{};
    return p ? *p : none;
}

using AuxCase = test::ObjectCase<AuxiliaryObject>;

// Runs each case's own check and adds two that hold for all of them: the object keeps the name it
// was read under, and the document has no notifications.
void run_aux_cases(const std::vector<AuxCase>& cases) {
    test::run_object_cases<AuxiliaryObject>(
        cases, 0xA1,
        [](const AuxiliaryObject& o, const std::string& name, const test::ObjectInSection& read) {
            EXPECT_EQ(o.name, name);
            // Values that are dropped, absent or out of range in a case must therefore pass
            // without a notification. A reader that begins to report them would fail here even if
            // the fields stay right.
            EXPECT_TRUE(read.document.notifications.entries.empty());
        });
}

TEST(DxfAuxiliaryObjects, CommonPartAndNameTable) {
    run_aux_cases({
        {"ACMESCOPE (reactors, extension dictionary, values dropped)",
         {{5, "A1"},
          {102, "{ACAD_REACTORS"},
          {330, "B1"},
          {330, "B2"},
          {102, "}"},
          {102, "{ACAD_XDICTIONARY"},
          {360, "B3"},
          {102, "}"},
          {330, "A0"},
          {100, "AcDbAcmeScope"},
          {90, "4"}},
         [](const AuxiliaryObject& o) {
             // B1 and B2 stand inside the reactors group, so neither is taken for the owner
             // although they share code 330 with it and come first. The owner is A0, the first 330
             // outside a group.
             EXPECT_EQ(o.common.reactors, (std::vector<Handle>{0xB1, 0xB2}));
             // The 360 counts as the extension dictionary because of the group around it.
             EXPECT_EQ(o.common.xdictionary, Handle{0xB3});
             EXPECT_EQ(o.common.owner, 0xA0u);
             EXPECT_TRUE(std::holds_alternative<AcmeScope>(*o.data));
         }},
        {"SUN (values before the first marker are not read)",
         {{5, "A1"}, {90, "3"}, {330, "A0"}, {100, "AcDbSun"}},
         [](const AuxiliaryObject& o) {
             EXPECT_EQ(o.common.owner, 0xA0u);
             // The 90 stands between the handle and the marker, so its 3 does not reach the
             // version, which keeps its default of 0.
             EXPECT_EQ(aux_data<Sun>(o).version, 0);
             // Without a 63 the colour is by-block, not by-layer and not an index.
             EXPECT_EQ(aux_data<Sun>(o).colour, EntityColor::by_block());
         }},
        {"LIGHTLIST (a 330 in another group and after the owner is a value)",
         {{5, "A1"},
          {102, "{OTHER"},
          {330, "C1"},
          {102, "}"},
          {330, "A0"},
          {330, "C2"},
          {100, "AcDbLightList"}},
         [](const AuxiliaryObject& o) {
             // C1 belongs to a group that is neither reactors nor dictionary, so it is passed
             // over. A0 becomes the owner, and C2 neither replaces it nor joins the reactors.
             EXPECT_EQ(o.common.owner, 0xA0u);
             EXPECT_TRUE(o.common.reactors.empty());
         }},
        {"CSACDOCUMENTOPTIONS", aux_object("AcDbX", {{1, "x"}}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(std::holds_alternative<CsacDocumentOptions>(*o.data)); }},
        {"ACMESTATEMGR", aux_object("AcDbX", {}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(std::holds_alternative<AcmeStateManager>(*o.data)); }},
        {"ACMECOMMANDHISTORY", aux_object("AcDbX", {}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(std::holds_alternative<AcmeCommandHistory>(*o.data)); }},
        {"ACDBVIEWREPORIENTATIONDEF", aux_object("AcDbViewRepOrientationDef", {{10, "1"}}),
         [](const AuxiliaryObject& o) {
             // The lone 10 has no 20 or 30 after it. Only the kind is checked for this object, as
             // for the three before it.
             EXPECT_TRUE(std::holds_alternative<ViewRepOrientationDef>(*o.data));
         }},
    });
}

TEST(DxfAuxiliaryObjects, NamesSelectKinds) {
    struct Case {
        const char* name;
        std::size_t kind;
    };
    // Several names may lead to one kind, and a name may differ from its kind's. The lower-case
    // entry shows that case does not matter. A name outside the table gives UnrecognisedAuxiliary
    // instead of a failure.
    const Case cases[] = {
        {"RAPIDRTRENDERENVIRONMENT", aux_kind<IblBackground>()},
        {"COORDINATION_MODEL_DEFINITION", aux_kind<NavisworksModelDef>()},
        {"ACDBPOINTCLOUDDEF_REACTOR_EX", aux_kind<PointCloudDefReactorEx>()},
        {"acdbdatatable", aux_kind<DataTable>()},
        {"ACDBSYMODELSPACEVIEWSELSET", aux_kind<ViewRepModelSpaceViewSelSet>()},
        {"NOT_AN_AUXILIARY_NAME", aux_kind<UnrecognisedAuxiliary>()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dxf_auxiliary_kind_of_name(c.name), c.kind) << c.name;
}

TEST(DxfAuxiliaryObjects, RenderSettingsFamily) {
    run_aux_cases({
        {"RENDERSETTINGS",
         aux_object("AcDbRenderSettings", {{90, "2"},
                                           {1, "Draft"},
                                           {290, "1"},
                                           {290, "0"},
                                           {290, "1"},
                                           {290, "0"},
                                           {1, "desc"},
                                           {1, "icon"},
                                           {90, "7"},
                                           {290, "1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RenderSettings>(o).common;
             // Each code has its own queue: the first 90 goes to int90_1 and the next 90, eight
             // pairs later, to int90_2. Pairs with other codes in between do not disturb that.
             EXPECT_EQ(r.int90_1, 2);
             EXPECT_EQ(r.text1_1, "Draft");
             EXPECT_EQ(r.text1_3, "icon");
             // The flags alternate 1, 0, 1, 0 and the last one, 1, comes after the texts. A flag
             // shifted by one place would turn at least one of these terms false.
             EXPECT_TRUE(r.bool290_1 && !r.bool290_2 && r.bool290_3 && !r.bool290_4 && r.bool290_5);
             EXPECT_EQ(r.int90_2, 7);
         }},
        {"RENDERSETTINGS (no flags)", aux_object("AcDbRenderSettings", {}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RenderSettings>(o).common;
             // With no 290 in the object all five flags must be false, so an absent flag reads as
             // off.
             EXPECT_FALSE(r.bool290_1 || r.bool290_2 || r.bool290_3 || r.bool290_4 || r.bool290_5);
         }},
        {"RAPIDRTRENDERSETTINGS (five flags keep four; 70 is 32-bit)",
         {{5, "A1"},
          {100, "AcDbRenderSettings"},
          {290, "1"},
          {290, "1"},
          {290, "1"},
          {290, "1"},
          {290, "1"},
          {100, "AcDbRapidRTRenderSettings"},
          {90, "1"},
          {70, "40000"},
          {90, "2"},
          {90, "3"},
          {70, "5"},
          {40, "0.5"},
          {290, "1"}},
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RapidRtRenderSettings>(o);
             EXPECT_TRUE(r.common.bool290_4);
             // Under this name the common part takes four 290s. The fifth, still under the first
             // marker, is dropped and does not carry over to the flag that follows the second
             // marker.
             EXPECT_FALSE(r.common.bool290_5);
             // 40000 is above 32767, the largest signed 16-bit value, so it survives only in a
             // wider field. The mental ray case below has the same number in a narrow one.
             EXPECT_EQ(r.int70_1, 40000);
             EXPECT_EQ(r.int70_2, 5);
             EXPECT_EQ(r.int90_3, 3);
             EXPECT_EQ(r.real40_1, 0.5);
             EXPECT_TRUE(r.bool290_1);
         },
         true},
        {"MENTALRAYRENDERSETTINGS (a 16-bit field does not take 40000)",
         {{5, "A1"},
          {100, "AcDbRenderSettings"},
          {90, "1"},
          {100, "AcDbMentalRayRenderSettings"},
          {90, "11"},
          {90, "12"},
          {90, "13"},
          {70, "40000"},
          {40, "1.5"},
          {70, "6"},
          {290, "1"},
          {1, "mr"},
          {40, "2.5"}},
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<MentalRayRenderSettings>(o);
             // Each marker starts its own count of codes: the 90 under the first gives the common
             // 1, and the 90s under the second start again at int90[0] with 11.
             EXPECT_EQ(r.common.int90_1, 1);
             EXPECT_EQ(r.int90[2], 13);
             // 40000 does not fit, so the slot stays 0, but the pair is still used up. The 6 that
             // follows must land in slot 1; if the bad value were skipped without taking its slot,
             // 6 would be in slot 0.
             EXPECT_EQ(r.short70[0], 0);
             EXPECT_EQ(r.short70[1], 6);
             EXPECT_EQ(r.real40[1], 2.5);
             EXPECT_TRUE(r.bool290[0]);
             EXPECT_EQ(r.text1_1, "mr");
         },
         true},
        {"RENDERENVIRONMENT (fog colour keeps low 8 bits; third byte missing)",
         aux_object("AcDbRenderEnvironment", {{90, "1"},
                                              {290, "1"},
                                              {290, "0"},
                                              {280, "300"},
                                              {280, "7"},
                                              {40, "0.25"},
                                              {290, "1"},
                                              {1, "sky.png"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RenderEnvironment>(o);
             EXPECT_TRUE(r.fog_enabled);
             // 300 is 256 + 44, so its low eight bits are 44. The 7 fits as it is, and the third
             // byte has no pair and stays 0.
             EXPECT_EQ(r.fog_colour, (std::array<std::uint8_t, 3>{44, 7, 0}));
             EXPECT_EQ(r.real40[0], 0.25);
             // This flag is the third 290. The second one, 0, lies between it and fog_enabled, so
             // mixing them up would show here.
             EXPECT_TRUE(r.environment_image_enabled);
             EXPECT_EQ(r.environment_image_name, "sky.png");
         }},
        {"RENDERENTRY (ten 70s fill ten fields)",
         [] {
             // The three texts and three 90s come before the run of 70s, whose values equal their
             // place in the run, so a wrong slot can be told from the number found.
             AuxPairs values{{90, "1"}, {1, "a"}, {1, "b"}, {1, "c"}, {90, "2"}, {90, "3"}};
             for (int i = 1; i <= 10; ++i)
                 values.push_back({70, std::to_string(i)});
             values.push_back({40, "4.5"});
             values.push_back({90, "8"});
             return aux_object("AcDbRenderEntry", values);
         }(),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RenderEntry>(o);
             EXPECT_EQ(r.text1_3, "c");
             EXPECT_EQ(r.short70[9], 10);
             // The array has room for more than ten values. The eleventh slot must stay 0, which
             // shows that nothing from the 40 or 90 after the run spills into it.
             EXPECT_EQ(r.short70[10], 0);
             EXPECT_EQ(r.real40_1, 4.5);
             // 8 is the fourth 90. The first three were taken before the 70s, so the late fields
             // begin with it.
             EXPECT_EQ(r.int90_late[0], 8);
         }},
        {"RENDERGLOBAL",
         aux_object("AcDbRenderGlobal", {{90, "1"},
                                         {90, "2"},
                                         {90, "3"},
                                         {290, "1"},
                                         {1, "out"},
                                         {90, "4"},
                                         {90, "5"},
                                         {290, "0"},
                                         {290, "1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<RenderGlobal>(o);
             // The five 90s are split three and two by a flag and a text. Taking them by code and
             // order alone puts the last one in the fifth field.
             EXPECT_EQ(r.int90_5, 5);
             EXPECT_EQ(r.text1_1, "out");
             // The three 290s are 1, 0, 1. The first stands before the text and the other two
             // after the last 90, so the flags must keep file order across both.
             EXPECT_TRUE(r.bool290_1 && !r.bool290_2 && r.bool290_3);
         }},
    });
}

TEST(DxfAuxiliaryObjects, SunLightsAndBackgrounds) {
    // Makes a sun with nothing but a 63. The calls below cover the special numbers: 256 is
    // by-layer, 0 is by-block, and -5 gives index 5, so the sign is dropped.
    const auto sun_colour = [](const char* number, EntityColor expected) {
        // The check copies expected, since it runs from run_aux_cases after this lambda has
        // returned and its parameter is gone.
        return AuxCase{"SUN (colour)", aux_object("AcDbSun", {{63, number}}),
                       [=](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<Sun>(o).colour, expected); }};
    };
    // Both sun studies share every value except the 70, so each difference between their results
    // comes from that number.
    const auto sun_study = [](const char* int70) {
        // After the version, the first 91 asks for two date pairs, filled by the 90s from 10 to
        // 13. The second 91 asks for three hour flags. There are four 290s in all, one more than
        // the flags need, and the 70 decides where the first of them goes.
        return aux_object(
            "AcDbSunStudy",
            {{90, "1"},  {1, "study"}, {2, "desc"}, {70, int70}, {290, "1"}, {3, "sheet"}, {4, "set"},
             {291, "1"}, {91, "2"},    {90, "10"},  {90, "11"},  {90, "12"}, {90, "13"},   {292, "1"},
             {93, "3"},  {91, "3"},    {290, "0"},  {290, "1"},  {290, "1"}, {340, "E1"},  {343, "E4"}});
    };
    run_aux_cases({
        {"SUN",
         aux_object("AcDbSun", {{90, "        1"},
                                {290, "1"},
                                {63, "7"},
                                {40, "1.0"},
                                {291, "1"},
                                {91, "2458383"},
                                {92, "54000000"},
                                {292, "0"},
                                {70, "0"},
                                {71, "256"},
                                {280, "1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<Sun>(o);
             // The 90 is written with spaces in front of its digit, as text files pad numbers, and
             // must still read as 1.
             EXPECT_EQ(r.version, 1);
             EXPECT_TRUE(r.status && r.shadows && !r.daylight_saving);
             // 7 is an ordinary colour number and stays an index, unlike the 256 and 0 tried
             // below.
             EXPECT_EQ(r.colour, EntityColor::index(7));
             EXPECT_EQ(r.julian_day, 2458383);
             EXPECT_EQ(r.time, 54000000);
             EXPECT_EQ(r.shadow_map_size, 256);
             EXPECT_EQ(r.shadow_softness, 1);
         }},
        sun_colour("256", EntityColor::by_layer()),
        sun_colour("0", EntityColor::by_block()),
        sun_colour("-5", EntityColor::index(5)),
        {"SUNSTUDY (int70_1 0)", sun_study("0"),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<SunStudy>(o);
             // With a 70 of 0 the first 290 is a field of its own, and the texts under codes 3 and
             // 4 are read as well.
             EXPECT_TRUE(r.bool290_1);
             EXPECT_EQ(r.text3_1, "sheet");
             EXPECT_EQ(r.text4_1, "set");
             ASSERT_EQ(r.date_pairs.size(), 2u);
             // The values 10, 11, 12, 13 are taken two at a time, so the second pair is 12 and 13.
             // The version, also a 90, must not be counted among them.
             EXPECT_EQ(r.date_pairs[1], (SunStudyDatePair{12, 13}));
             // The first 290 has gone to bool290_1, so the three flags are the remaining 0, 1 and
             // 1.
             EXPECT_EQ(r.hour_flags, (std::vector<bool>{false, true, true}));
             EXPECT_EQ(r.int93_1, 3);
             EXPECT_EQ(r.handle340_1, 0xE1u);
             EXPECT_EQ(r.handle343_1, 0xE4u);
         }},
        {"SUNSTUDY (int70_1 1: texts dropped, the first 290 is an hour flag)", sun_study("1"),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<SunStudy>(o);
             // The first 290 in the object is 1, but here it belongs to the hour flags, so this
             // field keeps its default.
             EXPECT_FALSE(r.bool290_1);
             EXPECT_TRUE(r.text3_1.empty() && r.text4_1.empty());
             // The list starts with the first 290 and stops at its count of three: 1, 0, 1. The
             // fourth 290 is left over and dropped.
             EXPECT_EQ(r.hour_flags, (std::vector<bool>{true, false, true}));
         }},
        {"LIGHTLIST (a third light without a handle)",
         aux_object("AcDbLightList",
                    {{90, "1"}, {90, "3"}, {5, "F1"}, {1, "one"}, {5, "F2"}, {1, "two"}, {1, "three"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<LightList>(o);
             // The count of 3 is met although only two handles exist, so the list length follows
             // the count and the texts. The ASSERT protects the indexing below it.
             ASSERT_EQ(r.lights.size(), 3u);
             EXPECT_EQ(r.lights[0], (LightListEntry{"one", 0xF1}));
             // The third text has no 5 left to pair with. It still makes an entry, with handle 0,
             // and does not take over the handle of the second light.
             EXPECT_EQ(r.lights[2], (LightListEntry{"three", 0}));
         }},
        {"LIGHTLIST (count 0 takes nothing)",
         aux_object("AcDbLightList", {{90, "1"}, {90, "0"}, {5, "F1"}, {1, "one"}}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(aux_data<LightList>(o).lights.empty()); }},
        {"GRADIENT_BACKGROUND",
         aux_object("AcDbGradientBackground", {{90, "1"},
                                               {90, "16711680"},
                                               {91, "65280"},
                                               {92, "255"},
                                               {140, "0.5"},
                                               {141, "0.25"},
                                               {142, "0.1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<GradientBackground>(o);
             // The top colour is the second 90, after the version. The bottom one comes from code
             // 92, and the 65280 under code 91 must not end up in either.
             EXPECT_EQ(r.colour_top, 16711680);
             EXPECT_EQ(r.colour_bottom, 255);
             EXPECT_EQ(r.rotation, 0.1);
         }},
        {"GROUND_PLANE_BACKGROUND",
         aux_object("AcDbGroundPlaneBackground", {{90, "1"}, {90, "2"}, {91, "3"}, {95, "7"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<GroundPlaneBackground>(o);
             // The two 90s are the version and this field. The 91 and the 95 have fields of their
             // own, and the absence of 92 to 94 does not move the 95 forward.
             EXPECT_EQ(r.int90_2, 2);
             EXPECT_EQ(r.int91_1, 3);
             EXPECT_EQ(r.int95_1, 7);
         }},
        {"IBL_BACKGROUND",
         aux_object("AcDbIBLBackground",
                    {{90, "1"}, {290, "1"}, {1, "env"}, {40, "0.5"}, {290, "1"}, {340, "E2"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<IblBackground>(o);
             EXPECT_EQ(r.text1_1, "env");
             // The second 290 stands after the text and the real, and goes to the second flag
             // whatever lies between.
             EXPECT_TRUE(r.bool290_2);
             EXPECT_EQ(r.handle340_1, 0xE2u);
         }},
        {"RAPIDRTRENDERENVIRONMENT (read as IBL)", aux_object("AcDbIBLBackground", {{90, "2"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<IblBackground>(o).version, 2); }},
        {"RAPIDRTRENDERENVIRONMENT (another marker gives defaults)",
         aux_object("AcDbRapidRTRenderEnvironment", {{90, "2"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<IblBackground>(o), IblBackground{}); }},
        {"IMAGE_BACKGROUND (140 without 150; 141 is not read)",
         aux_object(
             "AcDbImageBackground",
             {{90, "1"}, {300, "a.png"}, {290, "1"}, {140, "0.5"}, {141, "9"}, {142, "2"}, {152, "3"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ImageBackground>(o);
             EXPECT_EQ(r.text300_1, "a.png");
             // A pair of numbers takes its second half from the code ten higher. There is no 150,
             // so that half is 0.0, and the 9 under code 141 is not used to fill it.
             EXPECT_EQ(r.point140, (std::pair<double, double>{0.5, 0.0}));
             // 142 and 152 are both there and give 2 and 3. The two codes stand next to each other
             // here, but belong together by number.
             EXPECT_EQ(r.point142, (std::pair<double, double>{2.0, 3.0}));
         },
         true},
        {"SKYLIGHT_BACKGROUND", aux_object("AcDbSkyBackground", {{90, "1"}, {340, "E3"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<SkylightBackground>(o).handle340_1, 0xE3u); }},
        {"SOLID_BACKGROUND", aux_object("AcDbSolidBackground", {{90, "1"}, {90, "-16777216"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<SolidBackground>(o).colour, -16777216); }},
    });
}

TEST(DxfAuxiliaryObjects, PointCloudsSectionsAndViews) {
    run_aux_cases({
        {"POINTCLOUDDEF (missing 21 and 31 read 0)",
         aux_object("AcDbPointCloudDef", {{90, "1"},
                                          {1, "scan.rcs"},
                                          {280, "1"},
                                          {160, "5000000000"},
                                          {10, "1"},
                                          {20, "2"},
                                          {30, "3"},
                                          {11, "4"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<PointCloudDef>(o).def;
             EXPECT_EQ(r.text1_1, "scan.rcs");
             EXPECT_TRUE(r.bool280_1);
             // 5000000000 is above the 32-bit range, so the value must stay 64 bits wide all the
             // way from the file.
             EXPECT_EQ(r.long160_1, 5000000000);
             EXPECT_EQ(r.point10_1, (Point3{1, 2, 3}));
             // Only the 11 is present. The absent y and z read 0 and do not borrow the 2 and 3 of
             // the first point.
             EXPECT_EQ(r.point11_1, (Point3{4, 0, 0}));
         }},
        {"POINTCLOUDDEF (values under the other marker)", aux_object("AcDbPointCloudDefEx", {{90, "1"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<PointCloudDef>(o).def, PointCloudDefData{}); }},
        {"ACDBPOINTCLOUDDEFEX", aux_object("AcDbPointCloudDefEx", {{90, "2"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<PointCloudDefEx>(o).def.version, 2); }},
        {"POINTCLOUDDEF_REACTOR", aux_object("AcDbPointCloudDefReactor", {{90, "3"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<PointCloudDefReactor>(o).version, 3); }},
        {"POINTCLOUDDEF_REACTOR_EX", aux_object("AcDbPointCloudDefReactorEx", {{90, "4"}}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<PointCloudDefReactorEx>(o).version, 4); }},
        {"POINTCLOUDCOLORMAP (two lists; a negative text count takes none)",
         aux_object("AcDbPointCloudColorMap", {{70, "1"},
                                               {1, "a"},
                                               {1, "b"},
                                               {1, "c"},
                                               {90, "2"},
                                               {70, "5"},
                                               {90, "1"},
                                               {1, "first"},
                                               {70, "6"},
                                               {90, "-3"},
                                               {90, "1"},
                                               {70, "7"},
                                               {90, "1"},
                                               {1, "second"}}),
         [](const AuxiliaryObject& o) {
             // After the first 70 and the three header texts, a 90 of 2 opens the first list. A
             // scheme is a 70, a text count and that many texts, so 5, 1, "first" is one scheme
             // and 6, -3 the other. The next 90, 1, is already the count of the second list.
             const auto& r = aux_data<PointCloudColorMap>(o);
             EXPECT_EQ(r.text1_3, "c");
             ASSERT_EQ(r.schemes_a.size(), 2u);
             EXPECT_EQ(r.schemes_a[0], (ColorMapScheme{5, {"first"}}));
             // A count of -3 gives an empty list and uses up only its own pair. If it took more,
             // the second list's count would be lost and the check on schemes_b would fail.
             EXPECT_EQ(r.schemes_a[1], (ColorMapScheme{6, {}}));
             ASSERT_EQ(r.schemes_b.size(), 1u);
             EXPECT_EQ(r.schemes_b[0], (ColorMapScheme{7, {"second"}}));
         }},
        {"POINTCLOUDCOLORMAP (no counts)", aux_object("AcDbPointCloudColorMap", {{70, "1"}}),
         [](const AuxiliaryObject& o) {
             // With no 90 in the object both list counts are absent, and each list is empty rather
             // than given a default entry.
             EXPECT_TRUE(aux_data<PointCloudColorMap>(o).schemes_a.empty());
             EXPECT_TRUE(aux_data<PointCloudColorMap>(o).schemes_b.empty());
         }},
        {"SECTION_MANAGER",
         aux_object("AcDbSectionManager", {{70, "2"}, {90, "2"}, {330, "D5"}, {330, "D6"}}),
         [](const AuxiliaryObject& o) {
             // The 70 holds 2, so a value other than 1 also reads as true.
             EXPECT_TRUE(aux_data<SectionManager>(o).bool70_1);
             // The 90 of 2 is the number of handles to take, and both come out in file order. In
             // the case below, a count of 0 leaves a handle that is present unread.
             EXPECT_EQ(aux_data<SectionManager>(o).sections, (std::vector<Handle>{0xD5, 0xD6}));
         }},
        {"SECTION_MANAGER (count 0)", aux_object("AcDbSectionManager", {{90, "0"}, {330, "D5"}}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(aux_data<SectionManager>(o).sections.empty()); }},
        {"SECTION_SETTINGS (markers skipped)",
         aux_object("AcDbSectionSettings", {{90, "1"},
                                            {91, "1"},
                                            {90, "2"},
                                            {91, "3"},
                                            {92, "1"},
                                            {330, "D7"},
                                            {331, "D8"},
                                            {1, "SectionTypeSettings"},
                                            {1, "SectionTypeSettings"},
                                            {1, "file.dwg"},
                                            {93, "1"},
                                            {90, "4"},
                                            {62, "257"},
                                            {1, "plain"},
                                            {2, "SectionGeometrySettings"},
                                            {2, "ANSI31"},
                                            {43, "1.5"}}),
         [](const AuxiliaryObject& o) {
             // The first 91 is the number of type settings, here 1; the second, 3, is already a
             // value inside that one. Within it, 92 counts the sources and 93 the geometry
             // settings, so each nested list has its own count and ends before the next begins.
             const auto& r = aux_data<SectionSettings>(o);
             ASSERT_EQ(r.type_settings.size(), 1u);
             const auto& t = r.type_settings[0];
             // The 90s go in turn to the object (1), the type setting (2) and its geometry setting
             // (4).
             EXPECT_EQ(t.int90, 2);
             EXPECT_EQ(t.sources, (std::vector<Handle>{0xD7}));
             EXPECT_EQ(t.handle331, 0xD8u);
             // Two texts "SectionTypeSettings" come first and are passed over as markers. The
             // first text that is not a marker is the value, however many markers precede it.
             EXPECT_EQ(t.text1, "file.dwg");
             ASSERT_EQ(t.geometry_settings.size(), 1u);
             EXPECT_EQ(t.geometry_settings[0].int90, 4);
             // 62 holds 257, which reads as by-entity. The nearby special value 256 means
             // by-layer, as the detail view style below shows.
             EXPECT_EQ(t.geometry_settings[0].colour62, EntityColor::by_entity());
             EXPECT_EQ(t.geometry_settings[0].text1, "plain");
             // The marker "SectionGeometrySettings" has code 2, the same as this text, and is
             // skipped in the same way.
             EXPECT_EQ(t.geometry_settings[0].text2, "ANSI31");
             EXPECT_EQ(t.geometry_settings[0].real43, 1.5);
         }},
        {"SECTION_SETTINGS (six asked, four read; only markers give an empty text)",
         aux_object("AcDbSectionSettings", {{90, "1"},
                                            {91, "6"},
                                            {1, "SectionTypeSettings"},
                                            {90, "1"},
                                            {90, "2"},
                                            {90, "3"},
                                            {90, "4"},
                                            {90, "5"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<SectionSettings>(o);
             // Six are asked for and five 90s follow, yet the list stops at four. The fifth 90 is
             // left over, so the limit does not come from running out of values.
             ASSERT_EQ(r.type_settings.size(), 4u);
             // The only text in the object is a marker, which must not appear as the value.
             EXPECT_EQ(r.type_settings[0].text1, "");
             // The object's own version is 1 as well, so the last entry is the one that proves the
             // order: had the version been counted in, this would be 3.
             EXPECT_EQ(r.type_settings[3].int90, 4);
         }},
        {"ACDBDETAILVIEWSTYLE",
         {{5, "A1"},
          {100, "AcDbModelDocViewStyle"},
          {70, "0"},
          {3, "desc"},
          {300, "common"},
          {90, "9"},
          {100, "AcDbDetailViewStyle"},
          {90, "1"},
          {340, "11"},
          {62, "256"},
          {40, "2.5"},
          {300, "A"},
          {280, "3"},
          {70, "4"},
          {280, "300"}},
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<DetailViewStyle>(o);
             EXPECT_EQ(r.common.text3_1, "desc");
             // Both markers are followed by a 90, a 300 and a 70. The ones under the first belong
             // to the common part, so the 9 is here and the 1 after the second marker is in
             // int90[0].
             EXPECT_EQ(r.common.int90_1, 9);
             EXPECT_EQ(r.int90[0], 1);
             EXPECT_EQ(r.handle340[0], 0x11u);
             EXPECT_EQ(r.colour62[0], EntityColor::by_layer());
             // Only one 62 is given. Further colours keep the by-block default, the same as for a
             // sun without a 63.
             EXPECT_EQ(r.colour62[1], EntityColor::by_block());
             EXPECT_EQ(r.text300[0], "A");
             // 300 does not fit a byte, and its low eight bits, 300 - 256 = 44, are kept. A 280
             // handled so is no error, whereas an oversized 16-bit value elsewhere reads 0.
             EXPECT_EQ(r.byte280, (std::array<std::uint8_t, 2>{3, 44}));
             EXPECT_EQ(r.short70_1, 4);
         }},
    });
}

// A section view style whose values give the drawing's slot: 90 flags 42, handles 0.
AuxPairs aux_section_view_style(const char* count, std::vector<const char*> list) {
    // These are the values under the second marker. The 42 is the first 90 and the seven further
    // down are the second to eighth, so int90[7] is 80. The count that follows is the ninth 90 and
    // opens the list of reals.
    AuxPairs values{{90, "42"}, {340, "11"}, {62, "257"}};
    // Ten reals from 1.5 to 10.5 fill the fixed fields. There must be ten before the list starts:
    // with fewer, the first list values would be taken for fixed fields.
    for (int i = 1; i <= 10; ++i)
        values.push_back({40, std::to_string(i) + ".5"});
    for (const char* v : {"20", "30", "40", "50", "60", "70", "80"})
        values.push_back({90, v});
    // The count is passed apart from the list, so a caller can ask for more values than it
    // supplies.
    values.push_back({90, count});
    for (const char* v : list)
        values.push_back({40, v});
    values.push_back({70, "3"});
    values.push_back({290, "1"});
    // The 70 here belongs to the common part, and the 3 added above to the style itself. No 330 is
    // written, so these objects have no owner.
    AuxPairs pairs{{5, "A1"}, {100, "AcDbModelDocViewStyle"}, {70, "1"}, {100, "AcDbSectionViewStyle"}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return pairs;
}

TEST(DxfAuxiliaryObjects, SectionViewStyleAndTheDrawingSlot) {
    for (const auto format : test::ALL_DXF_WRITE_FORMATS) {
        SCOPED_TRACE(test::dxf_write_format_name(format));
        const auto read = test::read_object_in_section("ACDBSECTIONVIEWSTYLE",
                                                       aux_section_view_style("3", {"0.25"}), format);
        const auto* o = test::object_read_whole<AuxiliaryObject>(read, 0xA1);
        ASSERT_NE(o, nullptr);
        const auto& r = aux_data<SectionViewStyle>(*o);
        // 1 is the 70 under the first marker; the 3 under the second goes to r.short70_1.
        EXPECT_EQ(r.common.short70_1, 1);
        EXPECT_EQ(r.int90[7], 80);
        EXPECT_EQ(r.handle340[0], 0x11u);
        EXPECT_EQ(r.colour62[0], EntityColor::by_entity());
        // The tenth and last fixed real. The 0.25 after it belongs to the list, although both have
        // code 40.
        EXPECT_EQ(r.real40[9], 10.5);
        // The count is 3 but one value follows: the list pads with 0.0.
        EXPECT_EQ(r.real_list, (std::vector<double>{0.25, 0.0, 0.0}));
        // The 70 and 290 after the short list must still reach their fields, so the padding takes
        // no pairs with other codes.
        EXPECT_EQ(r.short70_1, 3);
        EXPECT_TRUE(r.bool290_1);
        ASSERT_TRUE(read.document.section_view_style);
        const SectionViewStyleSettings& s = *read.document.section_view_style;
        // The slot has its own order: the second, third, first, fourth, seventh and sixth real of
        // the style. The fifth, 5.5, and those from 8.5 on are not in it.
        EXPECT_EQ(s.reals, (std::array<double, 6>{2.5, 3.5, 1.5, 4.5, 7.5, 6.5}));
        // The style's only handle, 11, is its first 340 and does not belong to the slot. The next
        // test has a second 340 and finds it here as the first handle.
        EXPECT_EQ(s.handles, (std::array<Handle, 2>{0, 0}));
        // The second and third 90 of the style; the first holds the flags.
        EXPECT_EQ(s.integers, (std::array<std::int32_t, 2>{20, 30}));
        // 42 is 32 + 8 + 2, three bits, and each of the three flags is on. The next test has 8
        // alone, which sets only the middle one.
        EXPECT_EQ(s.flag_bits, (std::array<bool, 3>{true, true, true}));
        EXPECT_TRUE(s.handles_unset);
    }
}

TEST(DxfAuxiliaryObjects, TheLastSectionViewStyleSetsTheSlot) {
    AuxPairs pairs = aux_section_view_style("0", {});
    // Code 0 starts a new object, so the pair list now holds two styles. The second has its own
    // handle, A2, and goes by the shorter name SECTIONVIEWSTYLE, which must also count as a
    // section view style for the slot.
    AuxPairs second{{0, "SECTIONVIEWSTYLE"},
                    {5, "A2"},
                    {100, "AcDbSectionViewStyle"},
                    {90, "8"},
                    {340, "0"},
                    {340, "55"}};
    pairs.insert(pairs.end(), second.begin(), second.end());
    const auto read = test::read_object_in_section("ACDBSECTIONVIEWSTYLE", pairs);
    // The slot belongs to the document and not to one object, so only the success of the whole
    // read is needed here.
    ASSERT_TRUE(read.ok);
    ASSERT_TRUE(read.document.section_view_style);
    // 55 is the second 340 of the later style, and there is no value for the other slot handle, so
    // that one is 0. The style read first has no second 340 and could not give this result.
    EXPECT_EQ(read.document.section_view_style->handles, (std::array<Handle, 2>{0x55, 0}));
    // The flags are 8 here. Any bit left from the first style's 42 would turn the outer two true.
    EXPECT_EQ(read.document.section_view_style->flag_bits, (std::array<bool, 3>{false, true, false}));
    // One handle that is not 0 is enough to make this false; in the test before, both were 0.
    EXPECT_FALSE(read.document.section_view_style->handles_unset);
}

// A view representation: twelve header 90s, then the components and the rest in step order.
AuxPairs aux_view_rep(AuxPairs components, AuxPairs tail) {
    // The header values are chosen so that a shift shows: the 90s run from 101 to 112, and the
    // nine 280s from 1 to 9. Components must begin with their count as a 90, because it is the
    // thirteenth 90 the reader meets.
    AuxPairs values;
    for (int i = 1; i <= 12; ++i)
        values.push_back({90, std::to_string(100 + i)});
    values.push_back({1, "name"});
    values.push_back({1, "second"});
    // 9000000000 needs more than 32 bits. It is the first of three 160s, so two more must follow
    // before the tail's 160s reach the fourth field.
    values.push_back({160, "9000000000"});
    values.push_back({160, "0"});
    values.push_back({160, "0"});
    values.push_back({290, "0"});
    values.push_back({70, "31"});
    values.push_back({70, "32"});
    for (int i = 0; i < 9; ++i)
        values.push_back({280, std::to_string(i + 1)});
    // Sixteen reals with a 1 at 0, 5, 10 and 15 form a 4 x 4 identity matrix. A matrix read one
    // place off would lose its diagonal.
    for (int i = 0; i < 16; ++i)
        values.push_back({40, i % 5 == 0 ? "1" : "0"});
    // The tail goes last because fields are filled by code and file order: a 90 or 330 moved in
    // front of the components would be taken by them.
    values.insert(values.end(), components.begin(), components.end());
    values.insert(values.end(), tail.begin(), tail.end());
    return aux_object("AcDbViewRep", values);
}

TEST(DxfAuxiliaryObjects, ViewRepresentations) {
    // A component is two 90s, a link count, that many 330 and 290 pairs, a 90, a 290, the geometry
    // kind, the geometry's values and a closing 290. For kind 11 that is 1, 2, then one link to
    // C5, then 3, 1 and 11. The components after it have a link count of 0 and so just four 90s
    // and a 290 before the kind.
    const AuxPairs every_geometry{
        {90, "5"},  // five components
        // Kind 11.
        {90, "1"},
        {90, "2"},
        {90, "1"},
        {330, "C5"},
        {290, "1"},
        {90, "3"},
        {290, "1"},
        {90, "11"},
        {10, "1"},
        {20, "1"},
        {30, "1"},
        {10, "2"},
        {20, "2"},
        {30, "2"},
        {10, "3"},
        {20, "3"},
        {30, "3"},
        {40, "0.1"},
        {40, "0.2"},
        {40, "0.3"},
        {40, "0.4"},
        {290, "0"},
        // Kind 19.
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {290, "0"},
        {90, "19"},
        {10, "4"},
        {20, "4"},
        {30, "4"},
        {10, "5"},
        {20, "5"},
        {30, "5"},
        {290, "1"},
        // Kind 23.
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {290, "0"},
        {90, "23"},
        {10, "6"},
        {20, "6"},
        {30, "6"},
        {10, "7"},
        {20, "7"},
        {30, "7"},
        {290, "0"},
        // Kind 42: lists A (two doubles) and B (none), list C count 0.
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {290, "0"},
        {90, "42"},
        {70, "1"},
        {70, "0"},
        {90, "77"},
        {40, "9.5"},
        {90, "2"},
        {90, "61"},
        {90, "62"},
        {40, "1.25"},
        {40, "1.5"},
        {90, "0"},
        {90, "63"},
        {90, "64"},
        {90, "0"},
        {90, "65"},
        {90, "66"},
        {290, "1"},
        // Kind 5: no geometry, the next value is bool290_b.
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {90, "0"},
        {290, "0"},
        {90, "5"},
        {290, "1"},
    };
    // Handles with the same code lie far apart here and are numbered through: D1, D2, D6, D7, D9
    // and DA are the first six 330 fields, E7 the seventh, and the group handles between them
    // count towards neither. D3, D8 and E9 are the three 340s in the same way.
    const AuxPairs tail_with_branches{
        {330, "D1"},
        {330, "D2"},
        {340, "D3"},
        {360, "D4"},
        {360, "D5"},
        {330, "D6"},
        {330, "D7"},
        {10, "8"},
        {20, "9"},
        {40, "17"},
        {340, "D8"},
        {290, "1"},
        {70, "2"},
        {330, "D9"},
        {330, "DA"},
        // Three groups: n = 2 takes three handles, -4 and 0 take one.
        {90, "3"},
        {1, "g1"},
        {70, "2"},
        {330, "E1"},
        {330, "E2"},
        {330, "E3"},
        {1, "g2"},
        {70, "-4"},
        {330, "E4"},
        {1, "g3"},
        {70, "0"},
        {330, "E5"},
        // Row 29 present.
        {90, "1"},
        {360, "E6"},
        {290, "1"},
        {330, "E7"},
        {90, "201"},
        {90, "202"},
        {160, "1"},
        {90, "203"},
        {90, "204"},
        {160, "2"},
        // Row 36 present.
        {290, "1"},
        {1, "extra"},
        {90, "7"},
        {91, "1"},
        {281, "258"},
        {280, "3"},
        {332, "E8"},
        {340, "E9"},
    };
    // The first 90 is a group count of 0 and the second switches the optional 360 off. The 91, 281
    // and 332 would be parts of the extra record, but the only 290 in this tail is 0, so that
    // record must not appear.
    const AuxPairs tail_without_branches{
        {90, "0"}, {90, "0"}, {360, "F1"}, {290, "0"}, {91, "1"}, {281, "1"}, {332, "F2"}, {340, "F3"},
    };
    run_aux_cases({
        {"ACDBVIEWREP (every geometry kind, groups and both branches)",
         aux_view_rep(every_geometry, tail_with_branches),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ViewRep>(o);
             // The twelfth header value, 100 + 12. If the component count had been taken for part
             // of the header, this would not match.
             EXPECT_EQ(r.int90[11], 112);
             EXPECT_EQ(r.text1_2, "second");
             EXPECT_EQ(r.long160[0], 9000000000);
             EXPECT_EQ(r.byte280_9, 9);
             // Index 5 is the second place on the diagonal of the identity matrix.
             EXPECT_EQ(r.matrix[5], 1.0);
             ASSERT_EQ(r.components.size(), 5u);
             // The 290 after the link's handle belongs to the link. The next 290 is a field of the
             // component.
             EXPECT_EQ(r.components[0].links, (std::vector<ViewRepLink>{{0xC5, true}}));
             // The geometry is a variant chosen by the kind number. get_if gives null for another
             // shape, so each pointer is asserted before use.
             const auto* frame = std::get_if<ViewRepFrameGeometry>(&r.components[0].geometry);
             ASSERT_NE(frame, nullptr);
             EXPECT_EQ(frame->points[2], (Point3{3, 3, 3}));
             EXPECT_EQ(frame->reals[3], 0.4);
             const auto* seg19 = std::get_if<ViewRepSegmentGeometry>(&r.components[1].geometry);
             const auto* seg23 = std::get_if<ViewRepSegmentGeometry>(&r.components[2].geometry);
             // Kinds 19 and 23 share one structure, and its kind member, checked for the second,
             // keeps them apart.
             ASSERT_TRUE(seg19 && seg23);
             EXPECT_EQ(seg19->points[1], (Point3{5, 5, 5}));
             EXPECT_EQ(seg23->kind, 23);
             EXPECT_EQ(seg23->points[0], (Point3{6, 6, 6}));
             EXPECT_TRUE(r.components[1].bool290_b);
             const auto* curve = std::get_if<ViewRepCurveGeometry>(&r.components[3].geometry);
             ASSERT_NE(curve, nullptr);
             EXPECT_TRUE(curve->bool70_1 && !curve->bool70_2);
             EXPECT_EQ(curve->int90_1, 77);
             // List A has a count of 2, then the numbers 61 and 62, then its two reals. The 9.5
             // before it is a field of the curve and must stay out of the list.
             EXPECT_EQ(curve->list_a.values, (std::vector<double>{1.25, 1.5}));
             EXPECT_EQ(curve->list_a.int90_b, 62);
             EXPECT_TRUE(curve->list_b.values.empty());
             // List B has a count of 0 but still holds its two numbers, 63 and 64. Finding 65 here
             // shows that they were read; otherwise list C would start two values early.
             EXPECT_EQ(curve->list_c.int90_a, 65);
             EXPECT_TRUE(curve->list_c.points.empty());
             EXPECT_TRUE(r.components[3].bool290_b);
             // Kind 5 has no geometry of its own. The kind number is kept, and no values are taken
             // for it, so the 290 after it closes the component.
             EXPECT_EQ(std::get<ViewRepNoGeometry>(r.components[4].geometry).kind, 5);
             EXPECT_TRUE(r.components[4].bool290_b);
             // The sixth 330 after the components, DA. The link's C5 is a 330 as well but was used
             // up inside its component.
             EXPECT_EQ(r.handle330[5], 0xDAu);
             EXPECT_EQ(r.point10_1, (std::pair<double, double>{8, 9}));
             EXPECT_EQ(r.real40_17, 17.0);
             EXPECT_EQ(r.short70_3, 2);
             ASSERT_EQ(r.groups.size(), 3u);
             // A group with n in its 70 takes n + 1 handles, so 2 gives E1, E2 and E3.
             EXPECT_EQ(r.groups[0].handles, (std::vector<Handle>{0xE1, 0xE2, 0xE3}));
             // A negative n is treated like 0 and still takes one handle. Taking none would leave
             // E4 to the next group and shift all that follows.
             EXPECT_EQ(r.groups[1].handles, (std::vector<Handle>{0xE4}));
             EXPECT_EQ(r.groups[2], (ViewRepGroup{"g3", {0xE5}}));
             // The 90 after the groups is 1, so this handle is present; with 0 in the next case it
             // is not set.
             EXPECT_EQ(r.optional_handle360, Handle{0xE6});
             EXPECT_EQ(r.handle330[6], 0xE7u);
             // The twelve header values fill 0 to 11, so 201 to 204 go to 12 to 15. The numbers
             // inside components and the counts are not among them.
             EXPECT_EQ(r.int90[15], 204);
             // Three 160s in the header and two in the tail make this the fifth and last.
             EXPECT_EQ(r.long160[4], 2);
             ASSERT_TRUE(r.extra);
             EXPECT_EQ(r.extra->text1, "extra");
             // The 281 holds 258 = 256 + 2, and its low eight bits give 2. The 91 of 1 is the
             // number of these entries.
             EXPECT_EQ(r.extra->entries, (std::vector<ViewRepExtraEntry>{{2, 3, 0xE8}}));
             EXPECT_EQ(r.handle340[2], 0xE9u);
         }},
        {"ACDBVIEWREP (row 29 and row 36 absent)", aux_view_rep({}, tail_without_branches),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ViewRep>(o);
             EXPECT_TRUE(r.components.empty());
             EXPECT_TRUE(r.groups.empty());
             // F1 is there under code 360, but the switch in front of it is 0, so it must not be
             // taken for the optional handle.
             EXPECT_FALSE(r.optional_handle360);
             EXPECT_FALSE(r.extra);
             // The only code-340 value goes to the first code-340 field.
             EXPECT_EQ(r.handle340[0], 0xF3u);
             // F3 stands at the very end, where the third 340 was in the case above. Place does
             // not matter, only how many 340s came before.
             EXPECT_EQ(r.handle340[2], 0u);
         }},
        {"ACDBVIEWREP (a group of 20000 takes what the file holds)",
         aux_view_rep({{90, "0"}}, {{330, "D1"},
                                    {330, "D2"},
                                    {330, "D3"},
                                    {330, "D4"},
                                    {330, "D5"},
                                    {330, "D6"},
                                    {70, "2"},
                                    {90, "1"},
                                    {1, "big"},
                                    {70, "20000"},
                                    {330, "E1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ViewRep>(o);
             // The object has 60 pairs: 3 in front, 45 header values, the component count and 11
             // in the tail. The limit of 100 below leaves room above that, while a list of the
             // 20000 asked for would fail.
             ASSERT_EQ(r.groups.size(), 1u);
             EXPECT_EQ(r.groups[0].handles.front(), 0xE1u);
             // Padding past the values is bounded by the object's pairs.
             EXPECT_LE(r.groups[0].handles.size(), 100u);
         }},
        {"ACDBVIEWREPMODELSPACESOURCE (a second code 5 is data)",
         [] {
             // Eight 90s come before the matrix and the ninth after the code 5, so the array is
             // filled from two places in the file.
             AuxPairs values{{290, "1"}};
             for (int i = 1; i <= 8; ++i)
                 values.push_back({90, std::to_string(i)});
             for (int i = 0; i < 16; ++i)
                 values.push_back({40, "2"});
             values.push_back({5, "C9"});
             values.push_back({90, "9"});
             values.push_back({330, "CA"});
             values.push_back({350, "CB"});
             return aux_object("AcDbViewRepModelSpaceSource", values);
         }(),
         [](const AuxiliaryObject& o) {
             // The second code 5, C9, comes after the marker and is a value. It must not replace
             // the object's handle, under which this lookup is done.
             EXPECT_EQ(o.common.handle, 0xA1u);
             const auto& r = aux_data<ViewRepModelSpaceSource>(o);
             EXPECT_TRUE(r.bool290_1);
             EXPECT_EQ(r.int90[8], 9);
             // All sixteen reals are 2, so the last element proves that the whole matrix was
             // filled.
             EXPECT_EQ(r.matrix[15], 2.0);
             EXPECT_EQ(r.handle5_1, 0xC9u);
             EXPECT_EQ(r.handle330_1, 0xCAu);
             EXPECT_EQ(r.handle350_1, 0xCBu);
         }},
        {"ACDBSYMODELSPACEVIEWSELSET (count 3, one handle)",
         aux_object("AcDbViewRepModelSpaceViewSelSet", {{90, "1"}, {90, "3"}, {330, "C1"}}),
         [](const AuxiliaryObject& o) {
             // A list of handles is padded with 0 up to its count. The count is the second 90, as
             // the first is the version.
             EXPECT_EQ(aux_data<ViewRepModelSpaceViewSelSet>(o).handles, (std::vector<Handle>{0xC1, 0, 0}));
         }},
        {"ACDBVIEWREPORIENTATION",
         aux_object("AcDbViewRepOrientation",
                    {{10, "1"}, {20, "2"}, {10, "3"}, {210, "0"}, {220, "0"}, {230, "1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ViewRepOrientation>(o);
             // The second 10 starts a new point, so the 20 before it belongs to the first. Neither
             // has a 30, and both z values read 0.
             EXPECT_EQ(r.point10_1, (Point3{1, 2, 0}));
             EXPECT_EQ(r.point10_2, (Point3{3, 0, 0}));
             EXPECT_EQ(r.point210_1, (Point3{0, 0, 1}));
         }},
        {"ACDBVIEWREPSTANDARD", aux_object("AcDbViewRepStandard", {{90, "1"}, {90, "2"}, {90, "6"}}),
         [](const AuxiliaryObject& o) {
             // Three values for six fields: those given go to the front, and the rest stay 0.
             EXPECT_EQ(aux_data<ViewRepStandard>(o).int90, (std::array<std::int32_t, 6>{1, 2, 6, 0, 0, 0}));
         }},
        {"ACDBVIEWREPSOURCEMGR", aux_object("AcDbViewRepSourceMgr", {{290, "1"}, {350, "C3"}, {90, "4"}}),
         [](const AuxiliaryObject& o) {
             EXPECT_EQ(aux_data<ViewRepSourceManager>(o), (ViewRepSourceManager{true, 0xC3, 4}));
         }},
        {"ACDBVIEWREPSECTIONDEFINITION",
         aux_object("AcDbViewRepSectionDefinition", {{90, "1"}, {40, "0.5"}, {90, "2"}, {90, "3"}}),
         [](const AuxiliaryObject& o) {
             // The three 90s go to the first, third and fourth member, with the real between them,
             // as in the file.
             EXPECT_EQ(aux_data<ViewRepSectionDefinition>(o), (ViewRepSectionDefinition{1, 0.5, 2, 3}));
         }},
    });
}

TEST(DxfAuxiliaryObjects, DataPathsAndIndexes) {
    run_aux_cases({
        {"DATALINK (count 2, one further text)",
         aux_object("AcDbDataLink", {{1, "Excel"},
                                     {300, "desc"},
                                     {90, "1"},
                                     {170, "2"},
                                     {177, "9"},
                                     {93, "3"},
                                     {304, "first"},
                                     {94, "2"},
                                     {330, "B1"},
                                     {304, "entry"},
                                     {330, "B2"},
                                     {360, "B3"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<DataLink>(o);
             EXPECT_EQ(r.text1_1, "Excel");
             EXPECT_EQ(r.short170[0], 2);
             // The numbered codes map to places in the array by their distance from 170, so 177
             // fills index 7 although 171 to 176 are absent.
             EXPECT_EQ(r.short170[7], 9);
             // The first 304 is this field. Only the 304s after it belong to the entries.
             EXPECT_EQ(r.text304_1, "first");
             // The 94 asks for two entries, and each takes the next 330 and the next 304. Only one
             // text remains, so the second entry has handle B2 and an empty text.
             EXPECT_EQ(r.entries, (std::vector<DataLinkEntry>{{"entry", 0xB1}, {"", 0xB2}}));
             EXPECT_EQ(r.handle360_1, 0xB3u);
         }},
        {"DATATABLE (two columns without cells)",
         aux_object("AcDbDataTable",
                    {{70, "2"}, {90, "2"}, {91, "0"}, {1, "t"}, {92, "1"}, {2, "A"}, {92, "6"}, {2, "B"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<DataTable>(o);
             // The 90 is the number of columns and the 91 the number of cells in each, here 0, so
             // after the 92 and 2 of the first column the second follows at once.
             ASSERT_EQ(r.columns.size(), 2u);
             EXPECT_EQ(r.columns[1].int92, 6);
             EXPECT_EQ(r.columns[1].text2, "B");
             EXPECT_TRUE(r.columns[0].cells.empty());
         }},
        {"ACDBDATATABLE (cells in order)",
         aux_object("AcDbDataTable", {{70, "2"},
                                      {90, "1"},
                                      {91, "2"},
                                      {92, "1"},
                                      {2, "A"},
                                      {93, "1"},
                                      {40, "0.5"},
                                      {3, "x"},
                                      {93, "2"},
                                      {3, "y"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<DataTable>(o);
             ASSERT_EQ(r.columns.size(), 1u);
             // Both cells have a 93 and a 3, but only the first has a 40. The second cell's real
             // is 0.0 and not the 0.5 of the cell before.
             EXPECT_EQ(r.columns[0].cells, (std::vector<DataTableCell>{{1, 0.5, "x"}, {2, 0.0, "y"}}));
         }},
        {"DATATABLE (no columns whatever follows)", aux_object("AcDbDataTable", {{90, "0"}, {92, "1"}}),
         [](const AuxiliaryObject& o) { EXPECT_TRUE(aux_data<DataTable>(o).columns.empty()); }},
        {"MOTIONPATH (70000 does not fit 16 bits)",
         aux_object("AcDbMotionPath",
                    {{90, "1"}, {340, "B1"}, {340, "B2"}, {340, "B3"}, {90, "70000"}, {90, "7"}, {290, "1"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<MotionPath>(o);
             EXPECT_EQ(r.handle340_3, 0xB3u);
             // 70000 does not fit 16 bits and reads 0, not the 4464 that cutting off the high bits
             // would give. Its pair is still used up, so 7 goes to the third field.
             EXPECT_EQ(r.short90_2, 0);
             EXPECT_EQ(r.short90_3, 7);
             EXPECT_TRUE(r.bool290_1);
         }},
        {"ACDBCURVEPATH", aux_object("AcDbCurvePath", {{90, "1"}, {340, "B4"}}),
         [](const AuxiliaryObject& o) {
             EXPECT_EQ(aux_data<CurvePath>(o), (CurvePath{1, 0xB4}));
         }},
        {"POINTPATH", aux_object("AcDbPointPath", {{90, "2"}, {10, "1"}, {20, "2"}, {30, "3"}}),
         [](const AuxiliaryObject& o) {
             EXPECT_EQ(aux_data<PointPath>(o), (PointPath{2, {1, 2, 3}}));
         }},
        {"LAYERFILTER", aux_object("AcDbLayerFilter", {{90, "2"}, {8, "A"}, {8, "B"}, {8, "C"}}),
         [](const AuxiliaryObject& o) {
             // The 90 of 2 is the count, so the third name is left out though it is present.
             EXPECT_EQ(aux_data<LayerFilter>(o).layer_names, (std::vector<std::string>{"A", "B"}));
         }},
        {"SPATIAL_INDEX (2.25 days)",
         {{5, "A1"},
          {330, "A0"},
          {100, "AcDbIndex"},
          {40, "2.25"},
          {100, "AcDbSpatialIndex"},
          {40, "1"},
          {40, "6"},
          {90, "1"},
          {330, "B5"}},
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<SpatialIndex>(o);
             // The time stamp is split at the whole day: 2.25 gives 2 days, and 0.25 x 86400000
             // gives 21600000 milliseconds.
             EXPECT_EQ(r.timestamp_days, 2);
             EXPECT_EQ(r.timestamp_milliseconds, 21600000);
             // The 2.25 stands under the first marker and does not count here. The reals of the
             // second marker are 1 and 6, so 6 has index 1.
             EXPECT_EQ(r.real40[1], 6.0);
             EXPECT_EQ(r.handles, (std::vector<Handle>{0xB5}));
         }},
        {"SPATIAL_INDEX (1e12 saturates)",
         {{5, "A1"}, {100, "AcDbIndex"}, {40, "1e12"}},
         [](const AuxiliaryObject& o) {
             // A double outside the range of an int has no defined conversion in C++, so the value
             // must be limited before the cast. Here it stops at 2147483647.
             EXPECT_EQ(aux_data<SpatialIndex>(o).timestamp_days, std::numeric_limits<std::int32_t>::max());
         }},
        {"PARTIAL_VIEWING_INDEX",
         aux_object(
             "OdDbPartialViewingIndex",
             {{90, "2"}, {290, "1"}, {10, "1"}, {20, "1"}, {30, "1"}, {11, "2"}, {330, "B6"}, {330, "B7"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<PartialViewingIndex>(o);
             // Two entries are asked for, and the point values are enough for one. The second
             // entry exists through its handle alone.
             ASSERT_EQ(r.entries.size(), 2u);
             EXPECT_EQ(r.entries[0].point10, (Point3{1, 1, 1}));
             // The 11 has no 21 or 31, so y and z are 0.
             EXPECT_EQ(r.entries[0].point11, (Point3{2, 0, 0}));
             EXPECT_EQ(r.entries[1].handle330, 0xB7u);
         }},
        {"VBA_PROJECT (chunks decoded each by itself)",
         aux_object("AcDbVbaProject", {{310, "D0CF11"}, {310, "E0A1"}}),
         [](const AuxiliaryObject& o) {
             const auto& project = aux_data<VbaProjectObject>(o).project;
             // These five bytes are only the start of the eight-byte compound file signature, so
             // no root is built. The bytes are kept all the same and must come back from
             // compound_file_assemble.
             EXPECT_FALSE(project.root);
             EXPECT_EQ(compound_file_assemble(project),
                       (std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1}));
         }},
        {"VBA_PROJECT (odd digit and non-hex pair)",
         aux_object("AcDbVbaProject", {{310, "D0ZZ1"}, {310, "A"}}),
         [](const AuxiliaryObject& o) {
             // D0 decodes, the pair ZZ is no hex and adds nothing, and the last 1 has no partner.
             // The lone A of the second chunk must not be joined to that 1, so one byte remains.
             EXPECT_EQ(compound_file_assemble(aux_data<VbaProjectObject>(o).project),
                       (std::vector<std::uint8_t>{0xD0}));
         },
         true},
        {"VBA_PROJECT (no chunks)", aux_object("AcDbVbaProject", {}),
         [](const AuxiliaryObject& o) { EXPECT_EQ(aux_data<VbaProjectObject>(o).project, CompoundFile{}); }},
        {"GEOMAPIMAGE",
         aux_object("AcDbGeomapImage", {{90, "1"},
                                        {10, "1"},
                                        {20, "2"},
                                        {13, "3"},
                                        {23, "4"},
                                        {70, "5"},
                                        {280, "1"},
                                        {281, "300"},
                                        {283, "7"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<GeomapImage>(o);
             // 13 pairs with 23, ten higher, while the 10 and 20 before them form another point.
             EXPECT_EQ(r.point13_1, (std::pair<double, double>{3, 4}));
             EXPECT_TRUE(r.bool280_1);
             // 281 holds 300 and keeps the low eight bits, 44. The 280 beside it is read as a flag
             // instead.
             EXPECT_EQ(r.byte281_1, 44);
             EXPECT_EQ(r.byte283_1, 7);
         }},
        {"TVDEVICEPROPERTIES",
         aux_object("AcDbTvDeviceProperties",
                    {{90, "1"}, {70, "2"}, {160, "-5000000000"}, {162, "3"}, {41, "0.5"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<TvDeviceProperties>(o);
             // The sign and all digits must survive: the number is below the 32-bit range.
             EXPECT_EQ(r.long160_1, -5000000000);
             EXPECT_EQ(r.long162_1, 3);
             EXPECT_EQ(r.real41_1, 0.5);
         }},
        {"COORDINATION_MODEL_DEFINITION",
         aux_object("AcDbNavisworksModelDef",
                    {{70, "1"}, {1, "m.nwd"}, {290, "1"}, {10, "1"}, {11, "2"}, {290, "0"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<NavisworksModelDef>(o);
             EXPECT_EQ(r.text1_1, "m.nwd");
             EXPECT_TRUE(r.bool290_1 && !r.bool290_2);
             // Only the x of the second point is given; y and z read 0.
             EXPECT_EQ(r.point11_1, (Point3{2, 0, 0}));
         }},
        {"CONTEXTDATAMANAGER (a second entry without a handle)",
         aux_object("AcDbContextDataManager", {{340, "B8"},
                                               {90, "2"},
                                               {340, "B9"},
                                               {91, "1"},
                                               {350, "BA"},
                                               {3, "ACDB_ANNOTATIONSCALES"},
                                               {91, "0"}}),
         [](const AuxiliaryObject& o) {
             const auto& r = aux_data<ContextDataManager>(o);
             // The first 340 is the object's own. The next, B9, is the handle of the first entry.
             EXPECT_EQ(r.handle340_1, 0xB8u);
             ASSERT_EQ(r.entries.size(), 2u);
             // The 91 is the entry's number of items, here 1. An item is written with its handle
             // (350) before its name (3), while the structure compared has the name first.
             EXPECT_EQ(r.entries[0].items,
                       (std::vector<ContextDataManagerItem>{{"ACDB_ANNOTATIONSCALES", 0xBA}}));
             // The second entry has only its item count, 0, and no 340, so it exists through the
             // entry count and its handle is 0.
             EXPECT_EQ(r.entries[1].handle, 0u);
         }},
    });
}

// The rebuilt project is read as a compound file: a file cut across many chunks comes back whole
// under the root, with the bytes in front of it kept apart.
TEST(DxfAuxiliaryObjects, VbaProjectHoldsTheCompoundFile) {
    test::CfbBuilder builder;
    const std::vector<std::uint8_t> text{'I', 'D', '=', '"', '{', '1', '}', '"'};
    // Entry 0 is the root, so the stream ends up as a direct child of the root storage checked
    // below.
    builder.chain_children(0, {builder.add_stream(u"PROJECT", text)});
    // Two bytes in front move the signature off the start of the data, so the reader has to find
    // it at offset 2.
    std::vector<std::uint8_t> bytes{0x01, 0x02};
    const auto file = builder.build();
    bytes.insert(bytes.end(), file.begin(), file.end());
    // Chunks of 127 bytes, as a binary file can hold them; the file starts inside the first.
    static constexpr char VBA_DIGITS[] = "0123456789ABCDEF";
    AuxPairs values;
    for (std::size_t at = 0; at < bytes.size(); at += 127) {
        std::string hex;
        // The last chunk is usually short, and the limit keeps the loop from reading past the end.
        for (std::size_t i = at; i < std::min(bytes.size(), at + 127); ++i) {
            hex += VBA_DIGITS[bytes[i] >> 4];
            hex += VBA_DIGITS[bytes[i] & 15];
        }
        values.push_back({310, std::move(hex)});
    }
    run_aux_cases({
        {"VBA_PROJECT (a compound file after two bytes)", aux_object("AcDbVbaProject", values),
         [&](const AuxiliaryObject& o) {
             // The lambda captures by reference, which holds because run_aux_cases runs it before
             // the test's locals go out of scope.
             const auto& project = aux_data<VbaProjectObject>(o).project;
             // The root must be set, in contrast to the five-byte project above. The checks below
             // dereference it.
             ASSERT_TRUE(project.root);
             // The two bytes must not be lost or become part of the file, or the project could not
             // be written back as it was.
             EXPECT_EQ(join_chunks(project.leading), (std::vector<std::uint8_t>{0x01, 0x02}));
             const auto& children = project.root->storage.children;
             ASSERT_EQ(children.size(), 1u);
             const auto* stream = std::get_if<CompoundStream>(&children[0].node);
             ASSERT_NE(stream, nullptr);
             EXPECT_EQ(stream->name, "PROJECT");
             // The stream's content is expected as raw bytes in chunks. Another form held by the
             // variant would give null and stop the check here.
             const auto* raw = std::get_if<ChunkedBytes>(&stream->content);
             ASSERT_NE(raw, nullptr);
             EXPECT_EQ(join_chunks(*raw), text);
         }},
    });
}

}  // namespace
}  // namespace cad
