/*
 * Reads one style record into a VisualStyle: the name and type first, then one of two layouts
 * chosen by the format family. The older layout is a written-out run of reads in which summary
 * fields and properties are interleaved; the newer one is driven by a table of value codes. The
 * stream carries no tags, so the order of the reads is the format, and a read added, dropped or
 * moved shifts what follows. Both paths fill the same property list, but an index does not mean
 * the same in both: index 0 is a double in the older layout and an integer in the newer.
 */
#include "core/dwg/object_reader/objects/visual_style.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

using Value = VisualStylePropertyValue;

// The value code of a property: BL (Int), BD (Double), CMC (Color), B (Bool), T (Text).
enum class PropertyCode : std::uint8_t { BL, BD, CMC, B, T };

// From AC1024 on, by property index; the first 28 are stored by AC1024, all 58 from AC1027 on.
constexpr PropertyCode AC24_PROPERTIES[] = {
    // 0-3
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BL,
    // 4-6
    PropertyCode::BD,
    PropertyCode::BD,
    PropertyCode::CMC,
    // 7-10
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::CMC,
    PropertyCode::CMC,
    // 11-16
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BD,
    PropertyCode::BL,
    PropertyCode::CMC,
    PropertyCode::BD,
    // 17-20
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::CMC,
    // 21-24
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::B,
    // 25-27
    PropertyCode::BL,
    PropertyCode::BD,
    PropertyCode::BL,
    // 28-36 (AC1027 on)
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    PropertyCode::B,
    // 37-41
    PropertyCode::BL,
    PropertyCode::BD,
    PropertyCode::BD,
    PropertyCode::BL,
    PropertyCode::CMC,
    // 42-45
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::CMC,
    PropertyCode::B,
    // 46-50
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::BL,
    PropertyCode::B,
    PropertyCode::BL,
    // 51-54
    PropertyCode::CMC,
    PropertyCode::BD,
    PropertyCode::BL,
    PropertyCode::T,
    // 55-57
    PropertyCode::B,
    PropertyCode::BD,
    PropertyCode::BD,
};
// A row's position is its property index, so a lost or doubled row would make the rest of a record
// read with the wrong codes. This check catches a wrong total, but not two rows swapped.
static_assert(std::size(AC24_PROPERTIES) == 58);
constexpr std::size_t AC1024_PROPERTY_COUNT = 28;

// The cast keeps all 32 bits and reads the top one as a sign, so 0xFFFFFFFF is held as -1; int_of
// turns it back. Naming the alternative here and in the makers below keeps the variant from
// picking a type by conversion.
Value int_value(std::uint32_t v) {
    return Value(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(v));
}
Value short_value(std::uint16_t v) {
    return Value(std::in_place_type<std::int16_t>, static_cast<std::int16_t>(v));
}
Value double_value(double v) {
    return Value(std::in_place_type<double>, v);
}
Value color_value(EntityColor v) {
    return Value(std::in_place_type<EntityColor>, v);
}
Value bool_value(bool v) {
    return Value(std::in_place_type<bool>, v);
}

// Text and colour readers are given the whole stream set, since a record may keep its text in a
// string stream of its own; the other kinds come straight from the main stream.
Value read_value(DwgStreamSet& set, PropertyCode code) {
    switch (code) {
        case PropertyCode::BL:
            return int_value(dwg_read_bit_long(set.main));
        case PropertyCode::BD:
            return double_value(dwg_read_bit_double(set.main));
        case PropertyCode::CMC:
            return color_value(dwg_read_color_field(set, DwgCode::CMC));
        case PropertyCode::B:
            return bool_value(dwg_read_bit(set.main) != 0);
        case PropertyCode::T:
            return Value(std::in_place_type<std::string>, dwg_read_set_text(set));
    }
    // The five codes have each returned above; this gives the function a value for a code outside
    // the enumeration.
    return int_value(0);
}

// The unsigned 32 bits of an Int property; none for another kind.
std::optional<std::uint32_t> int_of(const VisualStyle& style, std::size_t index) {
    // An index past the list and a property of another kind both give none, and the caller then
    // leaves its summary field as it was.
    if (index >= style.properties.size()) return std::nullopt;
    const auto* v = std::get_if<std::int32_t>(&style.properties[index].value);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// A property gets its index from the order of the pushes alone. The reads that are not pushed go
// to summary fields and take no index: three come before property 0 and three between properties 2
// and 3.
void read_before_ac1024(DwgStreamSet& set, DwgFormatFamily family, VisualStyle& style) {
    auto& p = style.properties;
    const auto push = [&](Value v) { p.push_back({std::move(v), 1}); };
    const auto bl = [&] { return dwg_read_bit_long(set.main); };
    const auto bd = [&] { return dwg_read_bit_double(set.main); };
    const auto bs = [&] { return dwg_read_bit_short(set.main); };
    const auto cmc = [&] { return dwg_read_color_field(set, DwgCode::CMC); };
    // These three are stored as 32-bit numbers and cut to their low 16 bits: 0x00010002 becomes 2.
    style.face_lighting_model = static_cast<std::int16_t>(bl());
    style.face_lighting_quality = static_cast<std::int16_t>(bl());
    style.face_color_mode = static_cast<std::int16_t>(bl());
    push(double_value(bd()));  // 0
    push(double_value(bd()));  // 1
    push(color_value(cmc()));  // 2
    style.face_modifiers = static_cast<std::int32_t>(bl());
    style.edge_style_model = static_cast<std::int32_t>(bl());
    style.edge_style = static_cast<std::int32_t>(bl());
    push(color_value(cmc()));                       // 3
    push(color_value(cmc()));                       // 4
    push(int_value(bl()));                          // 5
    push(double_value(bd()));                       // 6
    push(int_value(bl()));                          // 7
    push(color_value(cmc()));                       // 8
    push(double_value(bd()));                       // 9
    push(short_value(bs()));                        // 10
    push(short_value(bs()));                        // 11
    push(int_value(bl()));                          // 12
    push(color_value(cmc()));                       // 13
    push(short_value(bs()));                        // 14
    push(int_value(dwg_read_raw_char(set.main)));   // 15, the byte value
    push(short_value(bs()));                        // 16
    push(bool_value(dwg_read_bit(set.main) != 0));  // 17
    push(short_value(bs()));                        // 18
    push(short_value(bs()));                        // 19
    push(int_value(bl()));                          // 20
    push(int_value(bl()));                          // 21
    push(int_value(bl()));                          // 22
    // Property 23 is stored from AC1021 on; older records end with the flag and keep 0.
    push(double_value(family == DwgFormatFamily::R2007 ? bd() : 0.0));  // 23
    // The flag is the last read of this layout, after the properties. The value set below it is
    // not read from the record and is the same 2 for each style read here.
    style.internal_flag = dwg_read_bit(set.main) != 0;
    style.value_177 = 2;
}

void read_from_ac1024(DwgStreamSet& set, VisualStyle& style, DwgVersion version) {
    // In this layout the two lead the properties instead of following them.
    style.value_177 = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    style.internal_flag = dwg_read_bit(set.main) != 0;
    const std::size_t count =
        version >= DwgVersion::AC1027 ? std::size(AC24_PROPERTIES) : AC1024_PROPERTY_COUNT;
    style.properties.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The value stands first in the stream and its flag right behind it, so the two reads stay
        // separate statements in this order.
        Value value = read_value(set, AC24_PROPERTIES[i]);
        const auto flag = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
        style.properties.push_back({std::move(value), flag});
    }
    // Properties 0, 1 and 2 are cut to 16 bits and 3, 7 and 8 keep their 32. All six are BL in the
    // table and lie below 28, so both property counts supply them.
    if (const auto v = int_of(style, 0)) style.face_lighting_model = static_cast<std::int16_t>(*v & 0xFFFF);
    if (const auto v = int_of(style, 1)) style.face_lighting_quality = static_cast<std::int16_t>(*v & 0xFFFF);
    if (const auto v = int_of(style, 2)) style.face_color_mode = static_cast<std::int16_t>(*v & 0xFFFF);
    if (const auto v = int_of(style, 3)) style.face_modifiers = static_cast<std::int32_t>(*v);
    if (const auto v = int_of(style, 7)) style.edge_style_model = static_cast<std::int32_t>(*v);
    if (const auto v = int_of(style, 8)) style.edge_style = static_cast<std::int32_t>(*v);
}

}  // namespace

Result<VisualStyle> decode_visual_style(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version) {
    VisualStyle style;
    style.name = dwg_read_set_text(set);
    // Stored as 32 bits, of which the low 16 are kept: 0x00010005 gives 5.
    style.type = static_cast<std::int16_t>(dwg_read_bit_long(set.main) & 0xFFFF);
    if (family < DwgFormatFamily::R2010Plus) {
        read_before_ac1024(set, family, style);
    } else {
        read_from_ac1024(set, style, version);
    }
    return style;
}

}  // namespace cad
