/*
 * Decodes the render settings, environment, entry and global records from a DWG stream set. The
 * three settings kinds start with a common part whose length and version number depend on the file
 * version and on the kind, then add their own fields. Uniform runs of fields are read from row
 * tables, the mental-ray part from a list of bit codes, and the remaining records by direct calls.
 * The streams carry no field names, so the order of rows, codes and calls is the format itself.
 */
#include "core/dwg/object_reader/objects/named_class/render.h"

#include <iterator>
#include <tuple>

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad {

namespace named_class {
namespace {

using Rs = RenderSettingsCommon;
// Rows stand in stream order. Four of them share code 290, so the member pointer, not the code,
// tells which field a row fills.
constexpr DwgField<Rs> COMMON_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Rs::int90_1, 90},  // class version, adjusted below
    {DwgCode::T, DWG_EVERY_VERSION, &Rs::text1_1, 1},
    {DwgCode::B, DWG_EVERY_VERSION, &Rs::bool290_1, 290},
    {DwgCode::B, DWG_EVERY_VERSION, &Rs::bool290_2, 290},
    {DwgCode::B, DWG_EVERY_VERSION, &Rs::bool290_3, 290},
    {DwgCode::B, DWG_EVERY_VERSION, &Rs::bool290_4, 290},
    {DwgCode::T, DWG_EVERY_VERSION, &Rs::text1_2, 1},
    {DwgCode::T, DWG_EVERY_VERSION, &Rs::text1_3, 1},
    {DwgCode::BL, DWG_EVERY_VERSION, &Rs::int90_2, 90},
};
static_assert(dwg_fields_valid(COMMON_ROWS));

using Rr = RapidRtRenderSettings;
// Follows the common part of the RapidRT kind. The predefined flag comes last here, whereas the
// other settings kinds read theirs at the end of the common part.
constexpr DwgField<Rr> RAPID_RT_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int90_1, 90},  // render target
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int70_1, 70},  // render level
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int90_2, 90},  // render time
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int90_3, 90},  // lighting model
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int70_2, 70},  // filter type
    {DwgCode::BL, DWG_EVERY_VERSION, &Rr::int70_3, 70},
    {DwgCode::BD, DWG_EVERY_VERSION, &Rr::real40_1, 40},   // filter width
    {DwgCode::BD, DWG_EVERY_VERSION, &Rr::real40_2, 40},   // filter height
    {DwgCode::B, DWG_EVERY_VERSION, &Rr::bool290_1, 290},  // the predefined flag
};
static_assert(dwg_fields_valid(RAPID_RT_ROWS));

using Rg = RenderGlobal;
constexpr DwgField<Rg> GLOBAL_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Rg::int90_1, 90},    // class version
    {DwgCode::BL, DWG_EVERY_VERSION, &Rg::int90_2, 90},    // procedure
    {DwgCode::BL, DWG_EVERY_VERSION, &Rg::int90_3, 90},    // destination
    {DwgCode::B, DWG_EVERY_VERSION, &Rg::bool290_1, 290},  // save enabled
    {DwgCode::T, DWG_EVERY_VERSION, &Rg::text1_1, 1},      // save file name
    {DwgCode::BL, DWG_EVERY_VERSION, &Rg::int90_4, 90},    // image width
    {DwgCode::BL, DWG_EVERY_VERSION, &Rg::int90_5, 90},    // image height
    {DwgCode::B, DWG_EVERY_VERSION, &Rg::bool290_2, 290},  // predefined presets first
    {DwgCode::B, DWG_EVERY_VERSION, &Rg::bool290_3, 290},  // high-level information
};
static_assert(dwg_fields_valid(GLOBAL_ROWS));

// The mental-ray settings after the common part, in stream order; within each code the values
// fill the record's numbered fields in turn.
constexpr DwgCode MENTAL_RAY_CODES[] = {
    DwgCode::BL, DwgCode::BL, DwgCode::BL, DwgCode::BS, DwgCode::BD, DwgCode::BD, DwgCode::BD, DwgCode::BD,
    DwgCode::BD, DwgCode::BD, DwgCode::BS, DwgCode::B,  DwgCode::B,  DwgCode::BL, DwgCode::BL, DwgCode::BL,
    DwgCode::B,  DwgCode::BL, DwgCode::B,  DwgCode::BD, DwgCode::BL, DwgCode::BL, DwgCode::BL, DwgCode::BL,
    DwgCode::B,  DwgCode::BL, DwgCode::B,  DwgCode::B,  DwgCode::B,  DwgCode::BD, DwgCode::BD, DwgCode::BD,
    DwgCode::BS, DwgCode::BS, DwgCode::BD, DwgCode::BS, DwgCode::BS, DwgCode::B,  DwgCode::T,  DwgCode::BL,
    DwgCode::BS, DwgCode::BL, DwgCode::B,  DwgCode::BD,
};

// Counts the codes of each type and compares them with the array sizes of the record: 14 BL, 7 BS,
// 12 BD, 10 B and one T. The reader below indexes those arrays without a check of its own, so this
// equality is what keeps its indices in range and leaves no slot unread.
constexpr bool mental_ray_codes_fill_the_record() {
    std::size_t longs = 0, shorts = 0, reals = 0, flags = 0, texts = 0;
    for (const DwgCode code : MENTAL_RAY_CODES) {
        longs += code == DwgCode::BL;
        shorts += code == DwgCode::BS;
        reals += code == DwgCode::BD;
        flags += code == DwgCode::B;
        texts += code == DwgCode::T;
    }
    // Sizes from the member types: no record with its texts is made at compile time.
    using R = MentalRayRenderSettings;
    return longs == std::tuple_size_v<decltype(R::int90)> &&
           shorts == std::tuple_size_v<decltype(R::short70)> &&
           reals == std::tuple_size_v<decltype(R::real40)> &&
           flags == std::tuple_size_v<decltype(R::bool290)> && texts == 1;
}
// The total is 14 + 7 + 12 + 10 + 1 = 44. Adding or dropping a code without changing the record,
// or the reverse, stops the build here.
static_assert(std::size(MENTAL_RAY_CODES) == 44 && mental_ray_codes_fill_the_record());

}  // namespace
}  // namespace named_class

// Reads the shared rows, then the one field that depends on the version, and leaves the streams at
// the first field of the specific kind. Callers must therefore call it before reading anything of
// their own, and pass the right `rapid_rt`, since a wrong one moves the main stream by a bit from
// AC1027 on.
RenderSettingsCommon decode_render_settings_common(DwgStreamSet& streams, DwgVersion version, bool rapid_rt) {
    using namespace named_class;
    RenderSettingsCommon r;
    dwg_read_fields(streams, COMMON_ROWS, r);
    if (version >= DwgVersion::AC1027 && !rapid_rt) r.bool290_5 = b(streams);
    // The class version as the newer releases number it.
    if (rapid_rt) {
        // Only AC1027 needs the step up: a stored 1 becomes 2 there, while in other versions the
        // RapidRT number stays as read.
        if (version == DwgVersion::AC1027) r.int90_1 += 1;
    } else if (version >= DwgVersion::AC1027) {
        // For the other kinds the shift goes down and applies to AC1027 and later: a stored 2
        // becomes 1. Older files keep the stored number.
        r.int90_1 -= 1;
    }
    return r;
}

namespace named_class {

AuxiliaryData render_settings(DwgStreamSet& s, const Context& c) {
    return RenderSettings{decode_render_settings_common(s, c.version, false)};
}

AuxiliaryData mental_ray_render_settings(DwgStreamSet& s, const Context& c) {
    MentalRayRenderSettings r;
    r.common = decode_render_settings_common(s, c.version, false);
    // One cursor per type, each moving only when its own code comes up. The fourth code is the
    // first BS and fills short70[0]; the next BS is the eleventh code and fills short70[1],
    // whatever lies between them.
    std::size_t longs = 0, shorts = 0, reals = 0, flags = 0;
    for (const DwgCode code : MENTAL_RAY_CODES) {
        switch (code) {
            case DwgCode::BL:
                r.int90[longs++] = bl(s);
                break;
            case DwgCode::BS:
                r.short70[shorts++] = bs(s);
                break;
            case DwgCode::BD:
                r.real40[reals++] = bd(s);
                break;
            case DwgCode::B:
                r.bool290[flags++] = b(s);
                break;
            // T is the only code in the list without a case of its own, and it occurs once, so the
            // text needs no cursor.
            default:
                r.text1_1 = t(s);
                break;
        }
    }
    return r;
}

AuxiliaryData rapid_rt_render_settings(DwgStreamSet& s, const Context& c) {
    RapidRtRenderSettings r;
    r.common = decode_render_settings_common(s, c.version, true);
    dwg_read_fields(s, RAPID_RT_ROWS, r);
    return r;
}

AuxiliaryData render_environment(DwgStreamSet& s, const Context&) {
    RenderEnvironment r;
    r.version = bl(s);
    r.fog_enabled = b(s);
    r.fog_background_enabled = b(s);
    // One raw byte per channel, without the prefix bits of the bit-coded values around it. The
    // array size in the record sets how many are read.
    for (std::uint8_t& channel : r.fog_colour)
        channel = rc(s);
    // Fog density near and far, fog distance near and far.
    for (double& x : r.real40)
        x = bd(s);
    r.environment_image_enabled = b(s);
    r.environment_image_name = t(s);
    return r;
}

AuxiliaryData render_entry(DwgStreamSet& s, const Context&) {
    RenderEntry r;
    r.int90_1 = bl(s);
    r.text1_1 = t(s);
    r.text1_2 = t(s);
    r.text1_3 = t(s);
    r.int90_2 = bl(s);
    r.int90_3 = bl(s);
    // Here and in the loop below, the record's array sizes decide how many values are taken from
    // the stream, so resizing a member changes the layout that is read.
    for (std::int16_t& x : r.short70)
        x = bs(s);
    r.real40_1 = bd(s);
    for (std::int32_t& x : r.int90_late)
        x = bl(s);
    return r;
}

AuxiliaryData render_global(DwgStreamSet& s, const Context&) {
    RenderGlobal r;
    dwg_read_fields(s, GLOBAL_ROWS, r);
    return r;
}

}  // namespace named_class

}  // namespace cad
