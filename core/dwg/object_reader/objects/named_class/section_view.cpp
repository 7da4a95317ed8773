// Section and detail view styles, section settings and the section manager.
//
// The two view styles store their properties in the order of the style's dialog pages; the
// record numbers each type's values in the order the DXF form gives them, which differs in a few
// places (the identifier's offset and positions come early there, S37 before S19). Each property row
// names the slot it fills.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/objects/named_class/named_class_reading.h"

namespace cad::named_class {

namespace {

using Mc = ModelDocViewStyleCommon;
constexpr DwgField<Mc> VIEW_STYLE_COMMON_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &Mc::short70_1, 70},             // class version
    {DwgCode::T, DWG_EVERY_VERSION, &Mc::text3_1, 3},                 // description
    {DwgCode::B, DWG_EVERY_VERSION, &Mc::bool290_1, 290},             // modified for recompute
    {DwgCode::T, dwg_from(DwgVersion::AC1032), &Mc::text300_1, 300},  // display name
    {DwgCode::BL, dwg_from(DwgVersion::AC1032), &Mc::int90_1, 90},    // view style flags
};
static_assert(dwg_fields_valid(VIEW_STYLE_COMMON_ROWS));

// A property and the slot it fills: BS the style's own version, BL `int90[slot]`, H
// `handle340[slot]`, CMC `colour62[slot]`, BD `real40[slot]`, T `text300[slot]`, RC
// `byte280[slot]`, B the slot-th flag.
struct Property {
    DwgCode code;
    std::uint8_t slot;
};

constexpr Property DETAIL_PROPERTIES[] = {
    {DwgCode::BS, 0},   // D1 version
    {DwgCode::BL, 0},   // D2 flags
    {DwgCode::H, 0},    // D3 identifier text style
    {DwgCode::CMC, 0},  // D4 identifier colour
    {DwgCode::BD, 0},   // D5 identifier height
    {DwgCode::T, 0},    // D6 excluded characters
    {DwgCode::BD, 2},   // D7
    {DwgCode::RC, 0},   // D8
    {DwgCode::H, 1},    // D9 arrow symbol
    {DwgCode::CMC, 1},  // D10 arrow colour
    {DwgCode::BD, 1},   // D11 arrow size
    {DwgCode::H, 2},    // D12 boundary linetype
    {DwgCode::BL, 1},   // D13 boundary line weight
    {DwgCode::CMC, 2},  // D14 boundary colour
    {DwgCode::H, 3},    // D15 label text style
    {DwgCode::CMC, 3},  // D16 label colour
    {DwgCode::BD, 3},   // D17 label height
    {DwgCode::BL, 2},   // D18 label attachment
    {DwgCode::BD, 4},   // D19 label offset
    {DwgCode::BL, 3},   // D20 label alignment
    {DwgCode::T, 1},    // D21 label pattern
    {DwgCode::H, 4},    // D22 connection linetype
    {DwgCode::BL, 4},   // D23 connection line weight
    {DwgCode::CMC, 4},  // D24 connection colour
    {DwgCode::H, 5},    // D25 border linetype
    {DwgCode::BL, 5},   // D26 border line weight
    {DwgCode::CMC, 5},  // D27 border colour
    {DwgCode::RC, 1},   // D28
};

constexpr Property SECTION_PROPERTIES[] = {
    {DwgCode::BS, 0},   // S1 version
    {DwgCode::BL, 0},   // S2 flags
    {DwgCode::H, 0},    // S3 identifier text style
    {DwgCode::CMC, 0},  // S4 identifier colour
    {DwgCode::BD, 0},   // S5 identifier height
    {DwgCode::H, 1},    // S6 arrow start symbol
    {DwgCode::H, 2},    // S7 arrow end symbol
    {DwgCode::CMC, 1},  // S8 arrow colour
    {DwgCode::BD, 1},   // S9 arrow size
    {DwgCode::T, 0},    // S10 excluded characters
    {DwgCode::BD, 2},   // S11 arrow extension length
    {DwgCode::H, 3},    // S12 plane linetype
    {DwgCode::BL, 3},   // S13 plane line weight
    {DwgCode::CMC, 2},  // S14 plane colour
    {DwgCode::H, 4},    // S15 bend linetype
    {DwgCode::BL, 4},   // S16 bend line weight
    {DwgCode::CMC, 3},  // S17 bend colour
    {DwgCode::BD, 4},   // S18 bend line length
    {DwgCode::BD, 6},   // S19
    {DwgCode::H, 5},    // S20 label text style
    {DwgCode::CMC, 4},  // S21 label colour
    {DwgCode::BD, 7},   // S22 label height
    {DwgCode::BL, 5},   // S23 label attachment
    {DwgCode::BD, 8},   // S24 label offset
    {DwgCode::BL, 6},   // S25 label alignment
    {DwgCode::T, 1},    // S26 label pattern
    {DwgCode::CMC, 5},  // S27 hatch colour
    {DwgCode::CMC, 6},  // S28 hatch background colour
    {DwgCode::T, 2},    // S29 hatch pattern
    {DwgCode::BD, 9},   // S30 hatch scale
    {DwgCode::BL, 7},   // S31 hatch transparency
    {DwgCode::B, 0},    // S32
    {DwgCode::B, 1},    // S33
    {DwgCode::BL, 1},   // S34 identifier position
    {DwgCode::BD, 3},   // S35 identifier offset
    {DwgCode::BL, 2},   // S36 arrow position
    {DwgCode::BD, 5},   // S37
};

// The number of slots of one of the record's value arrays.
template <class Array>
constexpr std::size_t slot_count = std::tuple_size_v<std::remove_cvref_t<Array>>;

// Every slot of the record filled exactly once (sizes from the member types, so that no record
// with its texts is made at compile time).
template <class Style, std::size_t N>
constexpr bool properties_fill(const Property (&rows)[N]) {
    std::size_t longs = 0, handles = 0, colours = 0, reals = 0, texts = 0, bytes = 0;
    std::uint64_t seen[32] = {};
    for (const Property& p : rows) {
        const auto kind = static_cast<std::size_t>(p.code);
        if (seen[kind] & (std::uint64_t{1} << p.slot)) return false;
        seen[kind] |= std::uint64_t{1} << p.slot;
        longs += p.code == DwgCode::BL;
        handles += p.code == DwgCode::H;
        colours += p.code == DwgCode::CMC;
        reals += p.code == DwgCode::BD;
        texts += p.code == DwgCode::T;
        bytes += p.code == DwgCode::RC;
    }
    if constexpr (requires { std::declval<Style&>().byte280; }) {
        if (bytes != slot_count<decltype(std::declval<Style&>().byte280)>) return false;
    }
    return longs == slot_count<decltype(std::declval<Style&>().int90)> &&
           handles == slot_count<decltype(std::declval<Style&>().handle340)> &&
           colours == slot_count<decltype(std::declval<Style&>().colour62)> &&
           reals == slot_count<decltype(std::declval<Style&>().real40)> &&
           texts == slot_count<decltype(std::declval<Style&>().text300)>;
}
static_assert(properties_fill<DetailViewStyle>(DETAIL_PROPERTIES));
static_assert(properties_fill<SectionViewStyle>(SECTION_PROPERTIES));

template <class Style, std::size_t N>
void read_properties(DwgStreamSet& s, const Property (&rows)[N], Style& style) {
    for (const Property& p : rows) {
        switch (p.code) {
            case DwgCode::BS:
                style.short70_1 = bs(s);
                break;
            case DwgCode::BL:
                style.int90[p.slot] = bl(s);
                break;
            case DwgCode::H:
                style.handle340[p.slot] = h(s);
                break;
            case DwgCode::CMC:
                style.colour62[p.slot] = dwg_read_color_field(s, DwgCode::CMC);
                break;
            case DwgCode::BD:
                style.real40[p.slot] = bd(s);
                break;
            case DwgCode::T:
                style.text300[p.slot] = t(s);
                break;
            case DwgCode::RC:
                if constexpr (requires { style.byte280; }) style.byte280[p.slot] = rc(s);
                break;
            case DwgCode::B:
                if constexpr (requires { style.bool290_1; })
                    (p.slot == 0 ? style.bool290_1 : style.bool290_2) = b(s);
                break;
            default:
                break;
        }
    }
}

ModelDocViewStyleCommon read_view_style_common(DwgStreamSet& s) {
    ModelDocViewStyleCommon r;
    dwg_read_fields(s, VIEW_STYLE_COMMON_ROWS, r);
    return r;
}

using Gs = SectionGeometrySetting;
constexpr DwgField<Gs> GEOMETRY_SETTING_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &Gs::int90, 90},  // geometry type
    {DwgCode::BL, DWG_EVERY_VERSION, &Gs::int91, 91},
    {DwgCode::BL, DWG_EVERY_VERSION, &Gs::int92, 92},
    {DwgCode::CMC, DWG_EVERY_VERSION, &Gs::colour62, 62},
    {DwgCode::T, DWG_EVERY_VERSION, &Gs::text8, 8},      // layer
    {DwgCode::T, DWG_EVERY_VERSION, &Gs::text6, 6},      // linetype
    {DwgCode::BD, DWG_EVERY_VERSION, &Gs::real40, 40},   // linetype scale
    {DwgCode::T, DWG_EVERY_VERSION, &Gs::text1, 1},      // plot style name
    {DwgCode::BL, DWG_R2000_ON, &Gs::int370, 370},       // line weight
    {DwgCode::BS, DWG_EVERY_VERSION, &Gs::short70, 70},  // face transparency
    {DwgCode::BS, DWG_EVERY_VERSION, &Gs::short71, 71},  // edge transparency
    {DwgCode::BS, DWG_EVERY_VERSION, &Gs::short72, 72},  // hatch pattern type
    {DwgCode::T, DWG_EVERY_VERSION, &Gs::text2},         // hatch pattern name
    {DwgCode::BD, DWG_EVERY_VERSION, &Gs::real41, 41},   // hatch angle
    {DwgCode::BD, DWG_EVERY_VERSION, &Gs::real42, 42},   // hatch spacing
    {DwgCode::BD, DWG_EVERY_VERSION, &Gs::real43, 43},   // hatch scale
};
static_assert(dwg_fields_valid(GEOMETRY_SETTING_ROWS));

// The main-stream bits of the smallest geometry setting: three BL, a colour number, four BD and
// three BS.
constexpr std::uint64_t GEOMETRY_SETTING_MIN_BITS = 22;
// Of the smallest type setting: its three counts and values.
constexpr std::uint64_t TYPE_SETTING_MIN_BITS = 8;

SectionTypeSetting read_type_setting(DwgStreamSet& s) {
    SectionTypeSetting r;
    r.int90 = bl(s);  // section type
    r.int91 = bl(s);  // generation options
    r.sources = handles(s, handle_items(s, bl(s)));
    r.handle331 = h(s);  // destination block
    r.text1 = t(s);      // destination file
    const std::uint32_t n = main_items(s, bl(s), GEOMETRY_SETTING_MIN_BITS);
    r.geometry_settings.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        SectionGeometrySetting g;
        dwg_read_fields(s, GEOMETRY_SETTING_ROWS, g);
        r.geometry_settings.push_back(std::move(g));
    }
    return r;
}

}  // namespace

AuxiliaryData detail_view_style(DwgStreamSet& s, const Context&) {
    DetailViewStyle r;
    r.common = read_view_style_common(s);
    read_properties(s, DETAIL_PROPERTIES, r);
    return r;
}

AuxiliaryData section_view_style(DwgStreamSet& s, const Context&) {
    SectionViewStyle r;
    r.common = read_view_style_common(s);
    read_properties(s, SECTION_PROPERTIES, r);
    const std::uint32_t n = main_items(s, bl(s), DWG_MIN_BITS_BD);
    r.real_list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.real_list.push_back(bd(s));
    return r;
}

AuxiliaryData section_settings(DwgStreamSet& s, const Context&) {
    SectionSettings r;
    r.int90_1 = bl(s);  // current section type
    const std::uint32_t n = main_items(s, bl(s), TYPE_SETTING_MIN_BITS);
    r.type_settings.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.type_settings.push_back(read_type_setting(s));
    return r;
}

AuxiliaryData section_manager(DwgStreamSet& s, const Context&) {
    SectionManager r;
    r.bool70_1 = b(s);  // requires update
    // A signed BS count: none at 0 or below, and no cap but the handles' room.
    const std::int16_t count = bs(s);
    r.sections = handles(s, handle_items(s, count, UINT16_MAX));
    return r;
}

}  // namespace cad::named_class
