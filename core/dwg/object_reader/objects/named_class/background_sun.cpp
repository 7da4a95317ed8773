// The six backgrounds, the sun, the sun study and the light list.

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad::named_class {

namespace {

// The sun study's two lists hold at most this many items.
constexpr std::uint32_t SUN_STUDY_LIST_CAP = 10000;

using Gb = GradientBackground;
constexpr DwgField<Gb> GRADIENT_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Gb::version, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gb::colour_top, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gb::colour_middle, 91},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gb::colour_bottom, 92},
    {DwgCode::BD, DWG_EVERY_VERSION, &Gb::horizon, 140},
    {DwgCode::BD, DWG_EVERY_VERSION, &Gb::height, 141},
    {DwgCode::BD, DWG_EVERY_VERSION, &Gb::rotation, 142},
};
static_assert(dwg_fields_valid(GRADIENT_ROWS));

// The version, then the colours of the sky zenith and horizon, the underground horizon and
// azimuth, and the ground plane near and far.
using Gp = GroundPlaneBackground;
constexpr DwgField<Gp> GROUND_PLANE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Gp::version, 90}, {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int90_2, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int91_1, 91}, {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int92_1, 92},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int93_1, 93}, {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int94_1, 94},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gp::int95_1, 95},
};
static_assert(dwg_fields_valid(GROUND_PLANE_ROWS));

using Ib = IblBackground;
constexpr DwgField<Ib> IBL_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Ib::version, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &Ib::bool290_1, 290},    // enabled
    {DwgCode::T, DWG_EVERY_VERSION, &Ib::text1_1, 1},        // image name
    {DwgCode::BD, DWG_EVERY_VERSION, &Ib::real40_1, 40},     // rotation
    {DwgCode::B, DWG_EVERY_VERSION, &Ib::bool290_2, 290},    // display image
    {DwgCode::H, DWG_EVERY_VERSION, &Ib::handle340_1, 340},  // secondary background
};
static_assert(dwg_fields_valid(IBL_ROWS));

using Im = ImageBackground;
constexpr DwgField<Im> IMAGE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Im::version, 90},
    {DwgCode::T, DWG_EVERY_VERSION, &Im::text300_1, 300},  // image file name
    {DwgCode::B, DWG_EVERY_VERSION, &Im::bool290_1, 290},  // fit to screen
    {DwgCode::B, DWG_EVERY_VERSION, &Im::bool291_1, 291},  // maintain aspect ratio
    {DwgCode::B, DWG_EVERY_VERSION, &Im::bool292_1, 292},  // use tiling
};
static_assert(dwg_fields_valid(IMAGE_ROWS));

using Sk = SkylightBackground;
constexpr DwgField<Sk> SKY_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Sk::version, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &Sk::handle340_1, 340},  // the sun
};
static_assert(dwg_fields_valid(SKY_ROWS));

using Sb = SolidBackground;
constexpr DwgField<Sb> SOLID_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Sb::version, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sb::colour, 90},
};
static_assert(dwg_fields_valid(SOLID_ROWS));

using Sn = Sun;
constexpr DwgField<Sn> SUN_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Sn::version, 90},
    {DwgCode::B, DWG_EVERY_VERSION, &Sn::status, 290},
    {DwgCode::CMC, DWG_EVERY_VERSION, &Sn::colour, 63},
    {DwgCode::BD, DWG_EVERY_VERSION, &Sn::intensity, 40},
    {DwgCode::B, DWG_EVERY_VERSION, &Sn::shadows, 291},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sn::julian_day, 91},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sn::time, 92},
    {DwgCode::B, DWG_EVERY_VERSION, &Sn::daylight_saving, 292},
    {DwgCode::BL, DWG_EVERY_VERSION, &Sn::shadow_type, 70},
    {DwgCode::BS, DWG_EVERY_VERSION, &Sn::shadow_map_size, 71},
    {DwgCode::RC, DWG_EVERY_VERSION, &Sn::shadow_softness, 280},
};
static_assert(dwg_fields_valid(SUN_ROWS));

}  // namespace

AuxiliaryData gradient_background(DwgStreamSet& s, const Context&) {
    return read_rows(s, GRADIENT_ROWS);
}

AuxiliaryData ground_plane_background(DwgStreamSet& s, const Context&) {
    return read_rows(s, GROUND_PLANE_ROWS);
}

AuxiliaryData ibl_background(DwgStreamSet& s, const Context&) {
    return read_rows(s, IBL_ROWS);
}

AuxiliaryData image_background(DwgStreamSet& s, const Context&) {
    ImageBackground r;
    dwg_read_fields(s, IMAGE_ROWS, r);
    // Offset and scale, each 2BD.
    r.point140.first = bd(s);
    r.point140.second = bd(s);
    r.point142.first = bd(s);
    r.point142.second = bd(s);
    return r;
}

AuxiliaryData sky_background(DwgStreamSet& s, const Context&) {
    return read_rows(s, SKY_ROWS);
}

AuxiliaryData solid_background(DwgStreamSet& s, const Context&) {
    return read_rows(s, SOLID_ROWS);
}

AuxiliaryData sun(DwgStreamSet& s, const Context&) {
    return read_rows(s, SUN_ROWS);
}

AuxiliaryData sun_study(DwgStreamSet& s, const Context&) {
    SunStudy r;
    r.version = bl(s);
    r.text1_1 = t(s);   // setup name
    r.text2_1 = t(s);   // description
    r.int70_1 = bl(s);  // output type
    if (r.int70_1 == 0) {
        r.bool290_1 = b(s);  // use subset
        r.text3_1 = t(s);    // sheet set name
        r.text4_1 = t(s);    // sheet subset name
    }
    r.bool291_1 = b(s);  // dates from calendar
    const std::uint32_t dates = main_items(s, bl(s), 4, SUN_STUDY_LIST_CAP);
    r.date_pairs.reserve(dates);
    for (std::uint32_t i = 0; i < dates; ++i) {
        SunStudyDatePair pair;
        pair.first = bl(s);   // julian day
        pair.second = bl(s);  // seconds past midnight
        r.date_pairs.push_back(pair);
    }
    r.bool292_1 = b(s);  // range of dates
    if (r.bool292_1) {
        r.int93_1 = bl(s);  // start time
        r.int94_1 = bl(s);  // end time
        r.int95_1 = bl(s);  // interval
    }
    const std::uint32_t hours = main_items(s, bl(s), 1, SUN_STUDY_LIST_CAP);
    r.hour_flags.reserve(hours);
    for (std::uint32_t i = 0; i < hours; ++i)
        r.hour_flags.push_back(b(s));
    r.int74_1 = bl(s);  // shade plot type
    r.int75_1 = bl(s);  // rows
    r.int76_1 = bl(s);  // columns
    r.int77_1 = bl(s);
    r.real40_1 = bd(s);    // spacing
    r.bool293_1 = b(s);    // lock viewports
    r.bool294_1 = b(s);    // label viewports
    r.handle340_1 = h(s);  // page setup wizard
    r.handle341_1 = h(s);  // view
    r.handle342_1 = h(s);  // visual style
    r.handle343_1 = h(s);  // text style
    return r;
}

AuxiliaryData light_list(DwgStreamSet& s, const Context&) {
    LightList r;
    r.version = bl(s);
    const std::uint32_t lights = handle_items(s, bl(s));
    r.lights.reserve(lights);
    for (std::uint32_t i = 0; i < lights; ++i) {
        LightListEntry light;
        light.handle = h(s);
        light.name = t(s);
        r.lights.push_back(std::move(light));
    }
    return r;
}

}  // namespace cad::named_class
