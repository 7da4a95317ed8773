// Render settings, environments, entries and globals; the sun, sun studies, light lists and the
// six backgrounds.

#include <array>
#include <string_view>

#include "core/dxf/objects/auxiliary_reader.h"

namespace cad {

namespace {

// Turns the collected values of render settings, sun and background objects into typed records.
// dxf_read_render_sun_kind picks a reader by kind index, and that reader takes values from the
// shared AuxiliaryValues by subclass marker and group code. A take uses its value up, so where a
// code repeats, the order of the takes decides which field gets which value. Types with a fixed
// list of fields are filled from constant row tables, while loops, counts and conditional fields
// are handled in separate functions. The mental ray and RapidRT readers fill a common part through
// dxf_read_render_settings before taking their own subclass.
constexpr std::string_view RENDER_SETTINGS = "AcDbRenderSettings";
constexpr std::string_view MENTAL_RAY = "AcDbMentalRayRenderSettings";
constexpr std::string_view RAPID_RT = "AcDbRapidRTRenderSettings";
constexpr std::string_view RENDER_ENVIRONMENT = "AcDbRenderEnvironment";
constexpr std::string_view RENDER_ENTRY = "AcDbRenderEntry";
constexpr std::string_view RENDER_GLOBAL = "AcDbRenderGlobal";
constexpr std::string_view SUN = "AcDbSun";
constexpr std::string_view SUN_STUDY = "AcDbSunStudy";
constexpr std::string_view LIGHT_LIST = "AcDbLightList";
constexpr std::string_view GRADIENT = "AcDbGradientBackground";
constexpr std::string_view GROUND_PLANE = "AcDbGroundPlaneBackground";
constexpr std::string_view IBL = "AcDbIBLBackground";
constexpr std::string_view IMAGE = "AcDbImageBackground";
constexpr std::string_view SKY = "AcDbSkyBackground";
constexpr std::string_view SOLID = "AcDbSolidBackground";

// Limit handed to v.count for both sun study lists, the date pairs and the hour flags; it applies
// to each list separately.
constexpr std::int32_t SUN_STUDY_LIST_CAP = 10000;

using Rs = RenderSettingsCommon;
// Row order matters where a code repeats: the code-1 and code-290 rows fill their fields in file
// order. The fifth flag is left out because RapidRT settings are read without it;
// dxf_read_render_settings takes it after these rows.
constexpr std::array<DxfField<Rs>, 9> RENDER_SETTINGS_ROWS{{
    aux_row(90, &Rs::int90_1),
    aux_row(1, &Rs::text1_1),
    aux_row(290, &Rs::bool290_1),
    aux_row(290, &Rs::bool290_2),
    aux_row(290, &Rs::bool290_3),
    aux_row(290, &Rs::bool290_4),
    aux_row(1, &Rs::text1_2),
    aux_row(1, &Rs::text1_3),
    aux_row(90, &Rs::int90_2),
}};

using Rr = RapidRtRenderSettings;
constexpr std::array<DxfField<Rr>, 6> RAPID_RT_ROWS{{
    aux_row(90, &Rr::int90_1),
    aux_row(90, &Rr::int90_2),
    aux_row(90, &Rr::int90_3),
    aux_row(40, &Rr::real40_1),
    aux_row(40, &Rr::real40_2),
    aux_row(290, &Rr::bool290_1),
}};

using Rg = RenderGlobal;
// The five code-90 rows fill int90_1 to int90_5 in that order, even though rows with other codes
// stand between them.
constexpr std::array<DxfField<Rg>, 9> RENDER_GLOBAL_ROWS{{
    aux_row(90, &Rg::int90_1),
    aux_row(90, &Rg::int90_2),
    aux_row(90, &Rg::int90_3),
    aux_row(290, &Rg::bool290_1),
    aux_row(1, &Rg::text1_1),
    aux_row(90, &Rg::int90_4),
    aux_row(90, &Rg::int90_5),
    aux_row(290, &Rg::bool290_2),
    aux_row(290, &Rg::bool290_3),
}};

using Sn = Sun;
// No code repeats here, so no two rows compete for a value. The code-280 softness is not in the
// table; read_sun takes it as a byte.
constexpr std::array<DxfField<Sn>, 10> SUN_ROWS{{
    aux_row(90, &Sn::version),
    aux_row(290, &Sn::status),
    aux_row(63, &Sn::colour),
    aux_row(40, &Sn::intensity),
    aux_row(291, &Sn::shadows),
    aux_row(91, &Sn::julian_day),
    aux_row(92, &Sn::time),
    aux_row(292, &Sn::daylight_saving),
    aux_row(70, &Sn::shadow_type),
    aux_row(71, &Sn::shadow_map_size),
}};

using Gb = GradientBackground;
// Code 90 serves two fields, and the version must stay first: with 90 values 1 and 255, version
// becomes 1 and colour_top 255.
constexpr std::array<DxfField<Gb>, 7> GRADIENT_ROWS{{
    aux_row(90, &Gb::version),
    aux_row(90, &Gb::colour_top),
    aux_row(91, &Gb::colour_middle),
    aux_row(92, &Gb::colour_bottom),
    aux_row(140, &Gb::horizon),
    aux_row(141, &Gb::height),
    aux_row(142, &Gb::rotation),
}};

using Gp = GroundPlaneBackground;
constexpr std::array<DxfField<Gp>, 7> GROUND_PLANE_ROWS{{
    aux_row(90, &Gp::version),
    aux_row(90, &Gp::int90_2),
    aux_row(91, &Gp::int91_1),
    aux_row(92, &Gp::int92_1),
    aux_row(93, &Gp::int93_1),
    aux_row(94, &Gp::int94_1),
    aux_row(95, &Gp::int95_1),
}};

using Ib = IblBackground;
constexpr std::array<DxfField<Ib>, 6> IBL_ROWS{{
    aux_row(90, &Ib::version),
    aux_row(290, &Ib::bool290_1),
    aux_row(1, &Ib::text1_1),
    aux_row(40, &Ib::real40_1),
    aux_row(290, &Ib::bool290_2),
    aux_row(340, &Ib::handle340_1),
}};

using Im = ImageBackground;
constexpr std::array<DxfField<Im>, 5> IMAGE_ROWS{{
    aux_row(90, &Im::version),
    aux_row(300, &Im::text300_1),
    aux_row(290, &Im::bool290_1),
    aux_row(291, &Im::bool291_1),
    aux_row(292, &Im::bool292_1),
}};

using Sk = SkylightBackground;
constexpr std::array<DxfField<Sk>, 2> SKY_ROWS{{
    aux_row(90, &Sk::version),
    aux_row(340, &Sk::handle340_1),
}};

using Sb = SolidBackground;
// Both fields use code 90, so swapping the rows would store the version as the colour and the
// colour as the version.
constexpr std::array<DxfField<Sb>, 2> SOLID_ROWS{{
    aux_row(90, &Sb::version),
    aux_row(90, &Sb::colour),
}};

MentalRayRenderSettings read_mental_ray(AuxiliaryValues& v) {
    MentalRayRenderSettings r;
    // The common part is read with its fifth flag, under the render settings marker; the loops
    // below take from the mental ray marker.
    r.common = dxf_read_render_settings(v, true);
    // Within each code the numbered fields follow the file order of its values.
    for (auto& x : r.int90)
        x = v.i32(MENTAL_RAY, 90);
    for (auto& x : r.short70)
        x = v.i16(MENTAL_RAY, 70);
    for (auto& x : r.real40)
        x = v.f64(MENTAL_RAY, 40);
    for (auto& x : r.bool290)
        x = v.flag(MENTAL_RAY, 290);
    r.text1_1 = v.text(MENTAL_RAY, 1);
    return r;
}

// Passing false leaves bool290_5 of the common part at its default, unlike the plain and mental
// ray settings.
RapidRtRenderSettings read_rapid_rt(AuxiliaryValues& v) {
    RapidRtRenderSettings r;
    r.common = dxf_read_render_settings(v, false);
    aux_take_rows(v, RAPID_RT, r, RAPID_RT_ROWS);
    // The code-70 values are 32-bit integers here.
    r.int70_1 = v.i32(RAPID_RT, 70);
    r.int70_2 = v.i32(RAPID_RT, 70);
    r.int70_3 = v.i32(RAPID_RT, 70);
    return r;
}

// Code 290 is used three times: the two fog flags come first and the image flag third, so the last
// flag must be taken after the other two even though colours and reals are read between them.
RenderEnvironment read_render_environment(AuxiliaryValues& v) {
    RenderEnvironment r;
    r.version = v.i32(RENDER_ENVIRONMENT, 90);
    r.fog_enabled = v.flag(RENDER_ENVIRONMENT, 290);
    r.fog_background_enabled = v.flag(RENDER_ENVIRONMENT, 290);
    for (auto& b : r.fog_colour)
        b = v.byte(RENDER_ENVIRONMENT, 280);
    for (auto& x : r.real40)
        x = v.f64(RENDER_ENVIRONMENT, 40);
    r.environment_image_enabled = v.flag(RENDER_ENVIRONMENT, 290);
    r.environment_image_name = v.text(RENDER_ENVIRONMENT, 1);
    return r;
}

// The code-90 values are split around other fields: the first goes to int90_1, the next two to
// int90_2 and int90_3, and those after them to int90_late. Adding or removing a code-90 take
// shifts every later one.
RenderEntry read_render_entry(AuxiliaryValues& v) {
    RenderEntry r;
    r.int90_1 = v.i32(RENDER_ENTRY, 90);
    r.text1_1 = v.text(RENDER_ENTRY, 1);
    r.text1_2 = v.text(RENDER_ENTRY, 1);
    r.text1_3 = v.text(RENDER_ENTRY, 1);
    r.int90_2 = v.i32(RENDER_ENTRY, 90);
    r.int90_3 = v.i32(RENDER_ENTRY, 90);
    for (auto& x : r.short70)
        x = v.i16(RENDER_ENTRY, 70);
    r.real40_1 = v.f64(RENDER_ENTRY, 40);
    for (auto& x : r.int90_late)
        x = v.i32(RENDER_ENTRY, 90);
    return r;
}

Sun read_sun(AuxiliaryValues& v) {
    Sun r;
    aux_take_rows(v, SUN, r, SUN_ROWS);
    r.shadow_softness = v.byte(SUN, 280);
    return r;
}

// Two lists share the count code 91 and several fields share 90 and 290, so the statements must
// stay in file order. The date pairs' count is the first 91 value and the hour flags' count is the
// second.
SunStudy read_sun_study(AuxiliaryValues& v) {
    const std::string_view m = SUN_STUDY;
    SunStudy r;
    r.version = v.i32(m, 90);
    r.text1_1 = v.text(m, 1);
    r.text2_1 = v.text(m, 2);
    r.int70_1 = v.i32(m, 70);
    // The three fields below are present just when int70_1 is 0. Taking the flag in other cases
    // would steal the first hour flag: with 290 values 1, 0, 1 and an hour count of 2, int70_1 of
    // 0 gives bool290_1 true and hours 0, 1.
    if (r.int70_1 == 0) {
        r.bool290_1 = v.flag(m, 290);
        r.text3_1 = v.text(m, 3);
        r.text4_1 = v.text(m, 4);
    }
    r.bool291_1 = v.flag(m, 291);
    // The count argument is evaluated before read_into runs, so it is taken ahead of the elements.
    // A count of 2 uses four code-90 values after the version.
    v.read_into(r.date_pairs, v.count(m, 91, SUN_STUDY_LIST_CAP), [&] {
        SunStudyDatePair pair;
        pair.first = v.i32(m, 90);
        pair.second = v.i32(m, 90);
        return pair;
    });
    r.bool292_1 = v.flag(m, 292);
    r.int93_1 = v.i32(m, 93);
    r.int94_1 = v.i32(m, 94);
    r.int95_1 = v.i32(m, 95);
    v.read_into(r.hour_flags, v.count(m, 91, SUN_STUDY_LIST_CAP), [&] { return v.flag(m, 290); });
    r.int74_1 = v.i32(m, 74);
    r.int75_1 = v.i32(m, 75);
    r.int76_1 = v.i32(m, 76);
    r.int77_1 = v.i32(m, 77);
    r.real40_1 = v.f64(m, 40);
    r.bool293_1 = v.flag(m, 293);
    r.bool294_1 = v.flag(m, 294);
    r.handle340_1 = v.handle(m, 340);
    r.handle341_1 = v.handle(m, 341);
    r.handle342_1 = v.handle(m, 342);
    r.handle343_1 = v.handle(m, 343);
    return r;
}

// The first code-90 value is the version and the second is the number of lights. Handles and names
// come from separate codes and are paired by position, so the second light gets the second handle
// and the second name.
LightList read_light_list(AuxiliaryValues& v) {
    LightList r;
    r.version = v.i32(LIGHT_LIST, 90);
    // The code-5 values are those after the object's own handle.
    v.read_into(r.lights, v.count(LIGHT_LIST, 90), [&] {
        LightListEntry light;
        light.handle = v.handle(LIGHT_LIST, 5);
        light.name = v.text(LIGHT_LIST, 1);
        return light;
    });
    return r;
}

ImageBackground read_image_background(AuxiliaryValues& v) {
    ImageBackground r;
    aux_take_rows(v, IMAGE, r, IMAGE_ROWS);
    // Each point is assembled from two codes, x from 140 or 142 and y from 150 or 152, which is
    // why the points are not rows of the table.
    r.point140 = {v.f64(IMAGE, 140), v.f64(IMAGE, 150)};
    r.point142 = {v.f64(IMAGE, 142), v.f64(IMAGE, 152)};
    return r;
}

// Reads a type whose fields all come from one table. Fields without a row keep the value that R's
// default construction gives them.
template <class R, std::size_t N>
R read_rows(AuxiliaryValues& v, std::string_view marker, const std::array<DxfField<R>, N>& rows) {
    R r;
    aux_take_rows(v, marker, r, rows);
    return r;
}

}  // namespace

RenderSettingsCommon dxf_read_render_settings(AuxiliaryValues& v, bool read_fifth_flag) {
    RenderSettingsCommon r;
    aux_take_rows(v, RENDER_SETTINGS, r, RENDER_SETTINGS_ROWS);
    // This flag is the next code-290 value after the four in the table, so it has to be taken
    // after aux_take_rows.
    if (read_fifth_flag) r.bool290_5 = v.flag(RENDER_SETTINGS, 290);
    return r;
}

// The case labels need aux_kind to be a constant expression with a different value for each type;
// a clash would fail to compile. To add a type, give it a case here that returns something
// convertible to AuxiliaryData.
std::optional<AuxiliaryData> dxf_read_render_sun_kind(AuxiliaryValues& v, std::size_t kind) {
    switch (kind) {
        case aux_kind<RenderSettings>():
            return RenderSettings{dxf_read_render_settings(v, true)};
        case aux_kind<MentalRayRenderSettings>():
            return read_mental_ray(v);
        case aux_kind<RapidRtRenderSettings>():
            return read_rapid_rt(v);
        case aux_kind<RenderEnvironment>():
            return read_render_environment(v);
        case aux_kind<RenderEntry>():
            return read_render_entry(v);
        case aux_kind<RenderGlobal>():
            return read_rows(v, RENDER_GLOBAL, RENDER_GLOBAL_ROWS);
        case aux_kind<Sun>():
            return read_sun(v);
        case aux_kind<SunStudy>():
            return read_sun_study(v);
        case aux_kind<LightList>():
            return read_light_list(v);
        case aux_kind<GradientBackground>():
            return read_rows(v, GRADIENT, GRADIENT_ROWS);
        case aux_kind<GroundPlaneBackground>():
            return read_rows(v, GROUND_PLANE, GROUND_PLANE_ROWS);
        case aux_kind<IblBackground>():
            return read_rows(v, IBL, IBL_ROWS);
        case aux_kind<ImageBackground>():
            return read_image_background(v);
        case aux_kind<SkylightBackground>():
            return read_rows(v, SKY, SKY_ROWS);
        case aux_kind<SolidBackground>():
            return read_rows(v, SOLID, SOLID_ROWS);
        default:
            // An empty result means that the kind does not belong to this group and that no value
            // has been taken.
            return std::nullopt;
    }
}

}  // namespace cad
