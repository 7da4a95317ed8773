/*
 * Defines a plain value struct for each kind of auxiliary object and joins them into
 * AuxiliaryVariant, which AuxiliaryData wraps and AuxiliaryObject holds beside the common part.
 * The alternative held tells the kind, so kinds with equal fields still have types of their own.
 * Two functions work on filled records: for_each_auxiliary_handle passes out the handles of the
 * kind's values by reference, so that a caller can read or replace them in place, and
 * section_view_style_settings reduces a section view style to the values the drawing takes. A new
 * kind has to join the variant list and, if it holds handles, the visitor's branches too.
 */
#pragma once
// The auxiliary objects: render settings, sun and lights, backgrounds, point clouds, section and
// detail view styles, view representations, data links and tables, paths, indexes and VBA
// projects. One record holds the common part and the object name as read; the kind's values sit
// on the heap, so that the object record stays small.
//
// Fields without a settled meaning are named after their type, group code and occurrence:
// `int90_2` is the second code-90 value read as a 32-bit integer, `short70_1` a 16-bit one,
// `long160_1` a 64-bit one, `real40_3` a double, `bool290_1` a flag, `byte280_1` the low 8 bits of
// an integer, `text1_2` a text, `handle340_1` a handle, `colour62_1` a colour number decoded.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/embedded/compound_file.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"
#include "core/model/variant_record.h"

namespace cad {

// The colour of colour number 0, which every absent colour field reads as.
inline EntityColor auxiliary_default_colour() {
    // Sun and SectionGeometrySetting name this call as their member initialiser, so a record whose
    // colour is never set holds the value for number 0 rather than whatever EntityColor gives by
    // default.
    return color_from_aci(0);
}

// ---- View representations -------------------------------------------------------------------

struct ViewRepLink {
    // 0 stands for an unset handle here and in the other records. for_each_auxiliary_handle still
    // passes it on, so a visitor has to expect zeros.
    Handle handle = 0;
    bool flag = false;
    bool operator==(const ViewRepLink&) const = default;
};

// Kind 11: three points and four doubles.
struct ViewRepFrameGeometry {
    std::array<Point3, 3> points{};
    std::array<double, 4> reals{};
    // Equality goes member by member and compares doubles exactly, with no tolerance. A record
    // holding a NaN is therefore unequal even to its own copy, while 0.0 and -0.0 count as equal.
    // The same holds for the other records with doubles.
    bool operator==(const ViewRepFrameGeometry&) const = default;
};

// Kinds 19 and 23: two points; `kind` is the number that selected it.
struct ViewRepSegmentGeometry {
    // Two kind numbers share this alternative, so the variant's index alone can't tell 19 from 23
    // and the number has to be kept. The frame and the curve each answer to a single number and
    // store none.
    std::int32_t kind = 0;
    std::array<Point3, 2> points{};
    bool operator==(const ViewRepSegmentGeometry&) const = default;
};

struct ViewRepRealList {
    // Both numbers are stored apart from the list, and nothing in this struct ties either to
    // values.size(). Code that walks or edits the values should take the length from the vector.
    std::int32_t int90_a = 0;
    std::int32_t int90_b = 0;
    std::vector<double> values;
    bool operator==(const ViewRepRealList&) const = default;
};

struct ViewRepPointList {
    std::int32_t int90_a = 0;
    std::int32_t int90_b = 0;
    std::vector<Point3> points;
    bool operator==(const ViewRepPointList&) const = default;
};

// Kind 42: a curve.
struct ViewRepCurveGeometry {
    // Code 70 is read as a flag here, where other records keep it as a 16-bit number, so only zero
    // or non-zero survives.
    bool bool70_1 = false;
    bool bool70_2 = false;
    std::int32_t int90_1 = 0;
    double real40_1 = 0.0;
    ViewRepRealList list_a;
    ViewRepRealList list_b;
    ViewRepPointList list_c;
    bool operator==(const ViewRepCurveGeometry&) const = default;
};

// Any other kind number carries no geometry; the number is kept.
struct ViewRepNoGeometry {
    // This is the geometry of a freshly made component, with kind 0, because a std::variant starts
    // as its first alternative. Moving another type to the front of ViewRepGeometry would change
    // that default.
    std::int32_t kind = 0;
    bool operator==(const ViewRepNoGeometry&) const = default;
};

using ViewRepGeometry =
    std::variant<ViewRepNoGeometry, ViewRepFrameGeometry, ViewRepSegmentGeometry, ViewRepCurveGeometry>;

struct ViewRepComponent {
    // Letters mark the values that recur in each component. The numbered int90_1 to int90_16 of
    // ViewRep do not count them, so the number of components never shifts those names.
    std::int32_t int90_a = 0;
    std::int32_t int90_b = 0;
    std::vector<ViewRepLink> links;
    std::int32_t int90_c = 0;
    bool bool290_a = false;
    ViewRepGeometry geometry;
    bool bool290_b = false;
    bool operator==(const ViewRepComponent&) const = default;
};

struct ViewRepGroup {
    std::string text1;
    // A count of 3 gives four handles, and a count of 0 still gives one. Going back from the list
    // to the count means size() - 1, which wraps around to a huge number if the vector is empty,
    // as it is in a default record.
    std::vector<Handle> handles;  // one more than the count read
    bool operator==(const ViewRepGroup&) const = default;
};

struct ViewRepExtraEntry {
    // Byte fields keep the low 8 bits of the integer read: 300 becomes 44 and -1 becomes 255. The
    // codes carry no occurrence number here because each appears once in an entry.
    std::uint8_t byte281 = 0;
    std::uint8_t byte280 = 0;
    Handle handle332 = 0;
    bool operator==(const ViewRepExtraEntry&) const = default;
};

struct ViewRepExtra {
    std::string text1;
    std::int32_t int90 = 0;
    // An empty list inside a present ViewRepExtra differs from no extra at all: ViewRep holds this
    // struct in an optional, and two optionals are unequal when only one has a value.
    std::vector<ViewRepExtraEntry> entries;
    bool operator==(const ViewRepExtra&) const = default;
};

struct ViewRep {
    // Array positions are one less than the number in the field's name: int90_1 is int90[0] and
    // int90_16 is int90[15]. The other numbered arrays that start at 1 follow the same rule.
    std::array<std::int32_t, 16> int90{};  // int90_1 .. int90_16
    std::string text1_1;
    std::string text1_2;
    std::array<std::int64_t, 5> long160{};  // long160_1 .. long160_5
    bool bool290_1 = false;
    std::int16_t short70_1 = 0;
    std::int16_t short70_2 = 0;
    std::array<std::uint8_t, 8> bytes280{};
    // The ninth code-280 value stands outside the array, whose last element, bytes280[7], is the
    // eighth. A loop over bytes280 does not reach it.
    std::uint8_t byte280_9 = 0;
    // Starts as sixteen zeros, not as the identity, so a record whose matrix was never filled does
    // not describe an unchanged placement.
    std::array<double, 16> matrix{};
    std::vector<ViewRepComponent> components;
    std::array<Handle, 7> handle330{};  // handle330_1 .. handle330_7
    std::array<Handle, 3> handle340{};  // handle340_1 .. handle340_3
    std::array<Handle, 2> handle360{};  // handle360_1, handle360_2
    std::pair<double, double> point10_1{0.0, 0.0};
    // The sixteen doubles of the matrix take the first sixteen places of code 40, which is why the
    // numbering goes on at 17.
    double real40_17 = 0.0;
    bool bool290_2 = false;
    std::int16_t short70_3 = 0;
    std::vector<ViewRepGroup> groups;
    // Kept out of handle360 because it may be absent. An empty optional is skipped by the handle
    // visitor, while one that holds 0 is passed on like any other handle.
    std::optional<Handle> optional_handle360;
    bool bool290_3 = false;
    std::optional<ViewRepExtra> extra;
    bool operator==(const ViewRep&) const = default;
};

struct ViewRepModelSpaceSource {
    bool bool290_1 = false;
    std::array<std::int32_t, 11> int90{};  // int90_1 .. int90_11
    std::array<double, 16> matrix{};
    // Treated as a reference like the three handles further down: the visitor passes it out too,
    // and a caller that renumbers handles may replace it.
    Handle handle5_1 = 0;
    std::int16_t short70_1 = 0;
    std::int16_t short70_2 = 0;
    std::array<std::uint8_t, 8> bytes280{};
    Handle handle330_1 = 0;
    Handle handle330_2 = 0;
    Handle handle350_1 = 0;
    bool operator==(const ViewRepModelSpaceSource&) const = default;
};

struct ViewRepModelSpaceViewSelSet {
    std::int32_t int90_1 = 0;
    // Shares the visitor's branch with SpatialIndex, which works only while both structs call
    // their list `handles`.
    std::vector<Handle> handles;
    bool operator==(const ViewRepModelSpaceViewSelSet&) const = default;
};

struct ViewRepOrientation {
    // A different alternative from ViewRepOrientationDef, which has no fields. Code that picks a
    // type by name must not swap the two.
    Point3 point10_1;
    Point3 point10_2;
    Point3 point210_1;
    bool operator==(const ViewRepOrientation&) const = default;
};

struct ViewRepStandard {
    std::array<std::int32_t, 6> int90{};  // int90_1 .. int90_6
    bool operator==(const ViewRepStandard&) const = default;
};

struct ViewRepSourceManager {
    bool bool290_1 = false;
    Handle handle350_1 = 0;
    std::int32_t int90_1 = 0;
    bool operator==(const ViewRepSourceManager&) const = default;
};

struct ViewRepSectionDefinition {
    std::int32_t int90_1 = 0;
    double real40_1 = 0.0;
    std::int32_t int90_2 = 0;
    std::int32_t int90_3 = 0;
    bool operator==(const ViewRepSectionDefinition&) const = default;
};

// ---- Render settings ------------------------------------------------------------------------

struct RenderSettingsCommon {
    // Held as a member by three alternatives, each of which starts its own numbering again. In a
    // MentalRayRenderSettings, common.text1_1 and text1_1 are two separate texts, and
    // common.int90_1 is not int90[0].
    std::int32_t int90_1 = 0;
    std::string text1_1;
    bool bool290_1 = false;
    bool bool290_2 = false;
    bool bool290_3 = false;
    bool bool290_4 = false;
    std::string text1_2;
    std::string text1_3;
    std::int32_t int90_2 = 0;
    bool bool290_5 = false;
    bool operator==(const RenderSettingsCommon&) const = default;
};

struct RenderSettings {
    // Wraps the shared part without adding to it, so that the plain settings are a type of their
    // own. Handing RenderSettingsCommon straight to the variant would blur which kind it stands
    // for.
    RenderSettingsCommon common;
    bool operator==(const RenderSettings&) const = default;
};

struct MentalRayRenderSettings {
    RenderSettingsCommon common;
    std::array<std::int32_t, 14> int90{};  // int90_1 .. int90_14
    std::array<std::int16_t, 7> short70{};
    std::array<double, 12> real40{};
    std::array<bool, 10> bool290{};
    std::string text1_1;
    bool operator==(const MentalRayRenderSettings&) const = default;
};

struct RapidRtRenderSettings {
    RenderSettingsCommon common;
    std::int32_t int90_1 = 0;
    // The code-70 values of this kind keep 32 bits, unlike the short70 fields elsewhere: 40000
    // stays 40000 here, though it is beyond the 32767 that a 16-bit field can hold.
    std::int32_t int70_1 = 0;
    std::int32_t int90_2 = 0;
    std::int32_t int90_3 = 0;
    std::int32_t int70_2 = 0;
    std::int32_t int70_3 = 0;
    double real40_1 = 0.0;
    double real40_2 = 0.0;
    bool bool290_1 = false;
    bool operator==(const RapidRtRenderSettings&) const = default;
};

struct RenderEnvironment {
    std::int32_t version = 0;
    bool fog_enabled = false;
    bool fog_background_enabled = false;
    // Three separate bytes rather than an EntityColor, so the default is three zeros and not the
    // result of auxiliary_default_colour().
    std::array<std::uint8_t, 3> fog_colour{};
    std::array<double, 4> real40{};
    bool environment_image_enabled = false;
    std::string environment_image_name;
    bool operator==(const RenderEnvironment&) const = default;
};

struct RenderEntry {
    std::int32_t int90_1 = 0;
    std::string text1_1;
    std::string text1_2;
    std::string text1_3;
    std::int32_t int90_2 = 0;
    std::int32_t int90_3 = 0;
    std::array<std::int16_t, 14> short70{};
    double real40_1 = 0.0;
    // Continues the code-90 numbering after int90_3, so the position is the number less 4: int90_4
    // is at 0 and int90_8 at 4.
    std::array<std::int32_t, 5> int90_late{};  // int90_4 .. int90_8
    bool operator==(const RenderEntry&) const = default;
};

struct RenderGlobal {
    std::int32_t int90_1 = 0;
    std::int32_t int90_2 = 0;
    std::int32_t int90_3 = 0;
    bool bool290_1 = false;
    std::string text1_1;
    std::int32_t int90_4 = 0;
    std::int32_t int90_5 = 0;
    bool bool290_2 = false;
    bool bool290_3 = false;
    bool operator==(const RenderGlobal&) const = default;
};

// ---- Sun, lights and backgrounds ------------------------------------------------------------

struct Sun {
    std::int32_t version = 0;
    bool status = false;
    EntityColor colour = auxiliary_default_colour();
    double intensity = 0.0;
    bool shadows = false;
    std::int32_t julian_day = 0;
    std::int32_t time = 0;
    bool daylight_saving = false;
    std::int32_t shadow_type = 0;
    std::int16_t shadow_map_size = 0;
    std::uint8_t shadow_softness = 0;
    bool operator==(const Sun&) const = default;
};

struct SunStudyDatePair {
    std::int32_t first = 0;
    std::int32_t second = 0;
    bool operator==(const SunStudyDatePair&) const = default;
};

struct SunStudy {
    std::int32_t version = 0;
    std::string text1_1;
    // The digits before the underscore are the group code and those after it the occurrence, so
    // this is the first text under code 2, not a second text under code 1.
    std::string text2_1;
    std::int32_t int70_1 = 0;
    bool bool290_1 = false;
    std::string text3_1;
    std::string text4_1;
    bool bool291_1 = false;
    std::vector<SunStudyDatePair> date_pairs;
    bool bool292_1 = false;
    std::int32_t int93_1 = 0;
    std::int32_t int94_1 = 0;
    std::int32_t int95_1 = 0;
    // std::vector<bool> packs its elements into bits. Indexing gives a proxy object instead of a
    // bool&, so `auto&` cannot bind to an element and no pointer to one can be taken.
    std::vector<bool> hour_flags;
    std::int32_t int74_1 = 0;
    std::int32_t int75_1 = 0;
    std::int32_t int76_1 = 0;
    std::int32_t int77_1 = 0;
    double real40_1 = 0.0;
    bool bool293_1 = false;
    bool bool294_1 = false;
    // The four handles come under four codes, 340 to 343, and are separate members. The visitor
    // names each by hand, so a further one would need its own line there.
    Handle handle340_1 = 0;
    Handle handle341_1 = 0;
    Handle handle342_1 = 0;
    Handle handle343_1 = 0;
    bool operator==(const SunStudy&) const = default;
};

struct LightListEntry {
    std::string name;
    Handle handle = 0;
    bool operator==(const LightListEntry&) const = default;
};

struct LightList {
    std::int32_t version = 0;
    // Keeps the entries in order and allows repeats. Equality depends on the order too, so two
    // lists with the same lights in another sequence are unequal.
    std::vector<LightListEntry> lights;
    bool operator==(const LightList&) const = default;
};

struct GradientBackground {
    std::int32_t version = 0;
    std::int32_t colour_top = 0;  // raw 32-bit values, not converted
    std::int32_t colour_middle = 0;
    std::int32_t colour_bottom = 0;
    double horizon = 0.0;
    double height = 0.0;
    double rotation = 0.0;
    bool operator==(const GradientBackground&) const = default;
};

struct GroundPlaneBackground {
    std::int32_t version = 0;
    // Numbering begins at 2 because the version takes the first place under code 90. The fields
    // below it fall under codes of their own and start again at 1.
    std::int32_t int90_2 = 0;
    std::int32_t int91_1 = 0;
    std::int32_t int92_1 = 0;
    std::int32_t int93_1 = 0;
    std::int32_t int94_1 = 0;
    std::int32_t int95_1 = 0;
    bool operator==(const GroundPlaneBackground&) const = default;
};

struct IblBackground {
    std::int32_t version = 0;
    bool bool290_1 = false;
    std::string text1_1;
    double real40_1 = 0.0;
    bool bool290_2 = false;
    Handle handle340_1 = 0;
    bool operator==(const IblBackground&) const = default;
};

struct ImageBackground {
    std::int32_t version = 0;
    std::string text300_1;
    bool bool290_1 = false;
    bool bool291_1 = false;
    bool bool292_1 = false;
    std::pair<double, double> point140{0.0, 0.0};
    std::pair<double, double> point142{0.0, 0.0};
    bool operator==(const ImageBackground&) const = default;
};

struct SkylightBackground {
    std::int32_t version = 0;
    Handle handle340_1 = 0;
    bool operator==(const SkylightBackground&) const = default;
};

struct SolidBackground {
    std::int32_t version = 0;
    std::int32_t colour = 0;  // raw, not converted
    bool operator==(const SolidBackground&) const = default;
};

// ---- Point clouds ---------------------------------------------------------------------------

struct PointCloudDefData {
    std::int32_t version = 0;
    std::string text1_1;
    bool bool280_1 = false;
    // Needs 64 bits: a value such as 3,000,000,000 is beyond the 2,147,483,647 that a signed
    // 32-bit integer can hold.
    std::int64_t long160_1 = 0;
    Point3 point10_1;
    Point3 point11_1;
    bool operator==(const PointCloudDefData&) const = default;
};

struct PointCloudDef {
    // Same content as PointCloudDefEx, yet a separate struct. std::get and std::holds_alternative
    // by type need each type to occur once in the variant, so the two can't both be
    // PointCloudDefData.
    PointCloudDefData def;
    bool operator==(const PointCloudDef&) const = default;
};

struct PointCloudDefEx {
    PointCloudDefData def;
    bool operator==(const PointCloudDefEx&) const = default;
};

struct PointCloudDefReactor {
    std::int32_t version = 0;
    bool operator==(const PointCloudDefReactor&) const = default;
};

struct PointCloudDefReactorEx {
    std::int32_t version = 0;
    bool operator==(const PointCloudDefReactorEx&) const = default;
};

struct ColorMapScheme {
    std::int16_t short70 = 0;
    std::vector<std::string> texts;
    bool operator==(const ColorMapScheme&) const = default;
};

struct PointCloudColorMap {
    std::int16_t short70_1 = 0;
    std::string text1_1;
    std::string text1_2;
    std::string text1_3;
    std::vector<ColorMapScheme> schemes_a;
    std::vector<ColorMapScheme> schemes_b;
    bool operator==(const PointCloudColorMap&) const = default;
};

// ---- Section and detail views ---------------------------------------------------------------

struct ModelDocViewStyleCommon {
    // The styles that hold this part number their own fields from 1 again.
    // section_view_style_settings takes its flags from the style's int90[0], not from
    // common.int90_1, although both are called int90_1.
    std::int16_t short70_1 = 0;
    std::string text3_1;
    bool bool290_1 = false;
    std::string text300_1;
    std::int32_t int90_1 = 0;
    bool operator==(const ModelDocViewStyleCommon&) const = default;
};

struct DetailViewStyle {
    ModelDocViewStyleCommon common;
    std::array<std::int32_t, 6> int90{};    // int90_1 .. int90_6
    std::array<Handle, 6> handle340{};      // handle340_1 .. handle340_6
    std::array<EntityColor, 6> colour62{};  // colour62_1 .. colour62_6
    std::array<double, 5> real40{};         // real40_1 .. real40_5
    std::array<std::string, 2> text300{};   // text300_1, text300_2
    std::array<std::uint8_t, 2> byte280{};  // byte280_1, byte280_2
    std::int16_t short70_1 = 0;
    bool operator==(const DetailViewStyle&) const = default;
};

struct SectionViewStyle {
    ModelDocViewStyleCommon common;
    // The first three are used by section_view_style_settings: int90[0] as a set of flag bits,
    // int90[1] and int90[2] as plain numbers. Changing the order of this array changes the
    // drawing's settings without any compile error.
    std::array<std::int32_t, 8> int90{};    // int90_1 .. int90_8
    std::array<Handle, 6> handle340{};      // handle340_1 .. handle340_6
    std::array<EntityColor, 7> colour62{};  // colour62_1 .. colour62_7
    // Six of the ten reach the drawing's settings; real40_5, real40_8, real40_9 and real40_10 stay
    // with the style.
    std::array<double, 10> real40{};        // real40_1 .. real40_10
    std::array<std::string, 3> text300{};   // text300_1 .. text300_3
    std::vector<double> real_list;
    std::int16_t short70_1 = 0;
    bool bool290_1 = false;
    bool bool290_2 = false;
    bool operator==(const SectionViewStyle&) const = default;
};

// The values of a section view style that the drawing keeps.
struct SectionViewStyleSettings {
    // In order: the style's real40_2, real40_3, real40_1, real40_4, real40_7 and real40_6.
    std::array<double, 6> reals{};
    // Element 0 is handle340_2, since handle340_1 is not carried over. The positions here are
    // therefore one lower than in the style's own array.
    std::array<Handle, 2> handles{};         // handle340_2, handle340_3
    std::array<std::int32_t, 2> integers{};  // int90_2, int90_3
    // Bits 1, 3 and 5 of the style's int90_1.
    std::array<bool, 3> flag_bits{};
    // Worked out once, when the settings are built; one non-zero handle is enough to make it
    // false. It does not follow later changes to `handles`, so code that replaces those has to set
    // it again. The default agrees with two zero handles.
    bool handles_unset = true;  // both handles 0
    bool operator==(const SectionViewStyleSettings&) const = default;
};

struct SectionManager {
    bool bool70_1 = false;
    std::vector<Handle> sections;
    bool operator==(const SectionManager&) const = default;
};

struct SectionGeometrySetting {
    // Plain code names without an occurrence number, because each code appears once in a setting.
    // int90, int91 and int92 are three codes, not three values of one.
    std::int32_t int90 = 0;
    std::int32_t int91 = 0;
    std::int32_t int92 = 0;
    EntityColor colour62 = auxiliary_default_colour();
    std::string text8;
    std::string text6;
    double real40 = 0.0;
    std::string text1;
    std::int32_t int370 = 0;
    std::int16_t short70 = 0;
    std::int16_t short71 = 0;
    std::int16_t short72 = 0;
    std::string text2;
    double real41 = 0.0;
    double real42 = 0.0;
    double real43 = 0.0;
    bool operator==(const SectionGeometrySetting&) const = default;
};

struct SectionTypeSetting {
    std::int32_t int90 = 0;
    std::int32_t int91 = 0;
    // The visitor passes these first and handle331 after them, one type setting at a time.
    std::vector<Handle> sources;
    Handle handle331 = 0;
    std::string text1;
    std::vector<SectionGeometrySetting> geometry_settings;
    bool operator==(const SectionTypeSetting&) const = default;
};

struct SectionSettings {
    std::int32_t int90_1 = 0;
    // The vector type would take more, so the limit has to be kept by the code that fills it.
    std::vector<SectionTypeSetting> type_settings;  // at most four
    bool operator==(const SectionSettings&) const = default;
};

// ---- Data links, tables, paths, indexes and the others --------------------------------------

struct DataLinkEntry {
    std::string text;
    Handle handle = 0;
    bool operator==(const DataLinkEntry&) const = default;
};

struct DataLink {
    std::string text1_1;
    std::string text300_1;
    std::string text301_1;
    std::string text302_1;
    std::int32_t int90_1 = 0;
    std::int32_t int91_1 = 0;
    std::int32_t int92_1 = 0;
    // One value for each of eight neighbouring codes, so the position is the code less 170:
    // short174_1 is short170[4]. This differs from the arrays that hold repeated values of a
    // single code.
    std::array<std::int16_t, 8> short170{};  // short170_1 .. short177_1
    std::int32_t int93_1 = 0;
    std::string text304_1;
    std::vector<DataLinkEntry> entries;
    Handle handle360_1 = 0;
    bool operator==(const DataLink&) const = default;
};

// One value, of the kind its column's type gives: an integer, a double, a text or (DWG only) an
// object handle.
struct DataTableCell {
    // All four members exist in each cell, and those that its column's type does not select keep
    // their defaults. A zero or an empty text alone does not show which one is meant; the column
    // has to be asked.
    std::int32_t int93 = 0;
    double real40 = 0.0;
    std::string text3;
    Handle handle360 = 0;
    bool operator==(const DataTableCell&) const = default;
};

struct DataTableColumn {
    std::int32_t int92 = 0;
    std::string text2;
    // Values are stored by column, so row 2 of column 5, both counted from 0, is
    // columns[5].cells[2]. The table's row count is only the number as read; loops should be
    // bounded by cells.size().
    std::vector<DataTableCell> cells;
    bool operator==(const DataTableColumn&) const = default;
};

struct DataTable {
    std::int16_t short70_1 = 0;
    std::int32_t int91_1 = 0;  // the row count as read
    std::string text1_1;
    std::vector<DataTableColumn> columns;
    bool operator==(const DataTable&) const = default;
};

struct MotionPath {
    std::int32_t int90_1 = 0;
    Handle handle340_1 = 0;
    Handle handle340_2 = 0;
    Handle handle340_3 = 0;
    // Occurrences are counted by group code and not by type: int90_1 is the first code-90 value
    // and these two 16-bit ones are the second and third.
    std::int16_t short90_2 = 0;
    std::int16_t short90_3 = 0;
    bool bool290_1 = false;
    bool operator==(const MotionPath&) const = default;
};

struct CurvePath {
    std::int32_t int90_1 = 0;
    Handle handle340_1 = 0;
    bool operator==(const CurvePath&) const = default;
};

struct PointPath {
    std::int16_t short90_1 = 0;
    Point3 point10_1;
    bool operator==(const PointPath&) const = default;
};

struct LayerFilter {
    // Layers are named by text here, not by handle, so the handle visitor has nothing to pass on
    // and renumbering handles leaves this filter as it is.
    std::vector<std::string> layer_names;
    bool operator==(const LayerFilter&) const = default;
};

struct SpatialIndex {
    std::int32_t timestamp_days = 0;
    // Held apart from the days, and both must match for two stamps to be equal. The 86,400,000
    // milliseconds of a whole day fit easily in 32 bits.
    std::int32_t timestamp_milliseconds = 0;
    std::array<double, 6> real40{};
    std::vector<Handle> handles;
    bool operator==(const SpatialIndex&) const = default;
};

struct PartialViewingIndexEntry {
    Point3 point10;
    Point3 point11;
    Handle handle330 = 0;
    bool operator==(const PartialViewingIndexEntry&) const = default;
};

struct PartialViewingIndex {
    bool bool290_1 = false;
    std::vector<PartialViewingIndexEntry> entries;
    bool operator==(const PartialViewingIndex&) const = default;
};

// The embedded VBA project file, rebuilt from the object's binary chunks and read as a compound
// file (bytes that hold none stay in `project.leading`).
struct VbaProjectObject {
    CompoundFile project;
    bool operator==(const VbaProjectObject&) const = default;
};

struct GeomapImage {
    std::int32_t int90_1 = 0;
    Point3 point10_1;
    std::pair<double, double> point13_1{0.0, 0.0};
    std::int16_t short70_1 = 0;
    bool bool280_1 = false;
    std::uint8_t byte281_1 = 0;
    std::uint8_t byte282_1 = 0;
    std::uint8_t byte283_1 = 0;
    bool operator==(const GeomapImage&) const = default;
};

struct TvDeviceProperties {
    std::int32_t int90_1 = 0;
    std::int16_t short70_1 = 0;
    std::int32_t int91_1 = 0;
    std::int64_t long160_1 = 0;
    std::int64_t long161_1 = 0;
    std::int64_t long162_1 = 0;
    std::int32_t int92_1 = 0;
    double real40_1 = 0.0;
    double real41_1 = 0.0;
    bool operator==(const TvDeviceProperties&) const = default;
};

struct NavisworksModelDef {
    std::int16_t short70_1 = 0;
    std::string text1_1;
    bool bool290_1 = false;
    Point3 point10_1;
    Point3 point11_1;
    bool bool290_2 = false;
    bool operator==(const NavisworksModelDef&) const = default;
};

struct ContextDataManagerItem {
    std::string text;
    Handle handle = 0;
    bool operator==(const ContextDataManagerItem&) const = default;
};

struct ContextDataManagerEntry {
    Handle handle = 0;
    // Handles come at three levels: the manager's own, one for each entry and one for each item.
    // The visitor goes through them in that order, finishing an entry's items before the next
    // entry.
    std::vector<ContextDataManagerItem> items;
    bool operator==(const ContextDataManagerEntry&) const = default;
};

struct ContextDataManager {
    Handle handle340_1 = 0;
    std::vector<ContextDataManagerEntry> entries;
    bool operator==(const ContextDataManager&) const = default;
};

// The kinds without fields of their own.
struct UnrecognisedAuxiliary {
    // First in AuxiliaryVariant and so the state of a default-made variant. Having no fields, any
    // two of these are equal; only the name in AuxiliaryObject tells one unrecognised object from
    // another.
    bool operator==(const UnrecognisedAuxiliary&) const = default;
};
// The four kinds that store only a class version (DWG only; a DXF file gives none).
struct AcmeCommandHistory {
    // Stays 0 for an object from a DXF file, so that case can't be told from a stored version of
    // 0. The three structs after this one share the layout but must stay distinct types.
    std::int16_t version = 0;
    bool operator==(const AcmeCommandHistory&) const = default;
};
struct AcmeScope {
    std::int16_t version = 0;
    bool operator==(const AcmeScope&) const = default;
};
struct AcmeStateManager {
    std::int16_t version = 0;
    bool operator==(const AcmeStateManager&) const = default;
};
struct CsacDocumentOptions {
    std::int16_t version = 0;
    bool operator==(const CsacDocumentOptions&) const = default;
};
struct ViewRepOrientationDef {
    bool operator==(const ViewRepOrientationDef&) const = default;
};

using AuxiliaryVariant = std::variant<
    UnrecognisedAuxiliary, ViewRep, SpatialIndex, LayerFilter, PartialViewingIndex, VbaProjectObject,
    SectionManager, SectionSettings, LightList, Sun, RenderSettings, MentalRayRenderSettings,
    RapidRtRenderSettings, GradientBackground, GroundPlaneBackground, IblBackground, ImageBackground,
    SkylightBackground, SolidBackground, RenderEntry, RenderEnvironment, RenderGlobal, MotionPath, CurvePath,
    PointPath, TvDeviceProperties, PointCloudDef, PointCloudDefEx, PointCloudDefReactor,
    PointCloudDefReactorEx, PointCloudColorMap, NavisworksModelDef, ContextDataManager, SunStudy, DataTable,
    DataLink, GeomapImage, DetailViewStyle, SectionViewStyle, AcmeCommandHistory, AcmeScope, AcmeStateManager,
    CsacDocumentOptions, ViewRepSourceManager, ViewRepStandard, ViewRepOrientationDef, ViewRepOrientation,
    ViewRepSectionDefinition, ViewRepModelSpaceViewSelSet, ViewRepModelSpaceSource>;
// One alternative whose move may throw would make moving the whole variant throwing. std::vector
// would then copy such elements when it grows, if they can be copied, and a failed assignment
// could leave the variant without a value. A new kind that breaks this stops the build here.
static_assert(std::is_nothrow_move_constructible_v<AuxiliaryVariant> &&
              std::is_nothrow_move_assignable_v<AuxiliaryVariant>);

// Tells including files not to instantiate the template's members for themselves. The matching
// definition in auxiliary_objects.cpp has to stay, or uses of non-inline members would fail to
// link.
extern template class VariantRecord<AuxiliaryVariant>;

// The values of an auxiliary object's kind: the variant itself (variant_record.h).
struct AuxiliaryData : VariantRecord<AuxiliaryVariant> {
    using VariantRecord::VariantRecord;
    using VariantRecord::operator=;
};
// Checks the wrapper separately, because the moves in use are those of AuxiliaryData itself and
// not only those of the variant tested above.
static_assert(NOTHROW_MOVABLE_RECORD<AuxiliaryData>);

struct AuxiliaryObject {
    // Lies outside what for_each_auxiliary_handle visits, so a caller that renumbers a whole
    // object has to treat the handles of this part separately.
    ObjectCommon common;
    std::string name;  // the object name as read
    ValueBox<AuxiliaryData> data;
};

// The settings a section view style gives the drawing.
SectionViewStyleSettings section_view_style_settings(const SectionViewStyle& style);

// Calls `visit(Handle&)` on every handle the kind's values hold (the common part aside).
template <class Visit>
void for_each_auxiliary_handle(AuxiliaryData& data, Visit&& visit) {
    // Takes both std::array and std::vector, since only a range of Handle is needed. `visit` is
    // captured by reference and called as an lvalue each time; forwarding it would allow a
    // callable passed as a temporary to be used up by the first call.
    const auto all = [&](auto& handles) {
        for (Handle& h : handles)
            visit(h);
    };
    // std::visit throws std::bad_variant_access if the variant holds no value. The callback gets
    // references into the vectors being walked, so it may overwrite a handle but must not add or
    // remove elements of those lists.
    std::visit(
        [&](auto& d) {
            using T = std::decay_t<decltype(d)>;
            // `if constexpr` inside a generic lambda compiles only the branch for the type at
            // hand; with a plain `if`, d.handle330 would have to exist in all alternatives. Types
            // without a branch compile as well and are passed over silently, so a new kind with
            // handles must be added here by hand.
            if constexpr (std::is_same_v<T, ViewRep>) {
                all(d.handle330);
                all(d.handle340);
                all(d.handle360);
                for (auto& component : d.components)
                    for (auto& link : component.links)
                        visit(link.handle);
                for (auto& group : d.groups)
                    all(group.handles);
                // Tested before it is dereferenced, as reading an empty optional is undefined
                // behaviour. The same reason stands behind the test of `extra` below.
                if (d.optional_handle360) visit(*d.optional_handle360);
                if (d.extra)
                    for (auto& entry : d.extra->entries)
                        visit(entry.handle332);
            } else if constexpr (std::is_same_v<T, SpatialIndex> ||
                                 std::is_same_v<T, ViewRepModelSpaceViewSelSet>) {
                all(d.handles);
            } else if constexpr (std::is_same_v<T, SectionManager>) {
                all(d.sections);
            } else if constexpr (std::is_same_v<T, PartialViewingIndex>) {
                for (auto& entry : d.entries)
                    visit(entry.handle330);
            } else if constexpr (std::is_same_v<T, SectionSettings>) {
                for (auto& setting : d.type_settings) {
                    all(setting.sources);
                    visit(setting.handle331);
                }
            } else if constexpr (std::is_same_v<T, LightList>) {
                for (auto& light : d.lights)
                    visit(light.handle);
            } else if constexpr (std::is_same_v<T, IblBackground> || std::is_same_v<T, SkylightBackground> ||
                                 std::is_same_v<T, CurvePath>) {
                // One branch serves three kinds because each holds exactly one handle under the
                // same member name. A second handle added to any of them needs a line that the
                // other two would not compile, and so a branch of its own.
                visit(d.handle340_1);
            } else if constexpr (std::is_same_v<T, MotionPath>) {
                visit(d.handle340_1);
                visit(d.handle340_2);
                visit(d.handle340_3);
            } else if constexpr (std::is_same_v<T, ContextDataManager>) {
                visit(d.handle340_1);
                for (auto& entry : d.entries) {
                    visit(entry.handle);
                    for (auto& item : entry.items)
                        visit(item.handle);
                }
            } else if constexpr (std::is_same_v<T, SunStudy>) {
                visit(d.handle340_1);
                visit(d.handle341_1);
                visit(d.handle342_1);
                visit(d.handle343_1);
            } else if constexpr (std::is_same_v<T, DataTable>) {
                // Visits each cell whatever its column's type, so cells holding an integer, a
                // double or a text hand out their default 0. A table with 3 columns of 4 cells
                // makes 12 calls.
                for (auto& column : d.columns)
                    for (auto& cell : column.cells)
                        visit(cell.handle360);
            } else if constexpr (std::is_same_v<T, DataLink>) {
                for (auto& entry : d.entries)
                    visit(entry.handle);
                visit(d.handle360_1);
            } else if constexpr (std::is_same_v<T, DetailViewStyle> || std::is_same_v<T, SectionViewStyle>) {
                // Both styles keep six handles in an array of the same name. Their `common` part
                // holds none and needs no visit.
                all(d.handle340);
            } else if constexpr (std::is_same_v<T, ViewRepSourceManager>) {
                visit(d.handle350_1);
            } else if constexpr (std::is_same_v<T, ViewRepModelSpaceSource>) {
                visit(d.handle5_1);
                visit(d.handle330_1);
                visit(d.handle330_2);
                visit(d.handle350_1);
            }
        },
        data);
}

}  // namespace cad
