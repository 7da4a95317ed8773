/*
 * Turns a complex-linetype record into a definition or one of five kinds of component.
 * decode_linetype_component reads the common header, lets the class name pick out a definition,
 * and otherwise uses the stored type to choose the component. A component then has a real and a
 * byte that all kinds share, followed by the fields its own reader takes. The readers advance the
 * same stream set, so their statements follow the stored order, and item counts are limited before
 * lists are sized.
 */
#include "core/dwg/object_reader/objects/linetype_component.h"

#include <string>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"

namespace cad {

namespace {

// The smallest stroke: five B, three BD, two BL.
constexpr std::uint64_t MIN_BITS_LINETYPE_STROKE = 5 + 3 * 2 + 2 * 2;
// The smallest point entry: six B, four BL, three BD.
constexpr std::uint64_t MIN_BITS_LINETYPE_POINT = 6 + 4 * 2 + 3 * 2;

// The header every record starts with.
struct LinetypeHeader {
    std::string name;
    std::int32_t version = 0;
    // Selects the kind of a component; in a definition it is only carried over as value_91.
    std::int32_t type = 0;
    LinetypeIdentifier identifier{};
};

LinetypeHeader read_linetype_header(DwgStreamSet& set) {
    LinetypeHeader h;
    h.name = dwg_read_set_text(set);
    h.version = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    h.type = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // The number of bytes consumed is the size of LinetypeIdentifier, so changing that type would
    // shift the fields that follow.
    dwg_read_raw_bytes(set.main, h.identifier.data(), h.identifier.size());
    return h;
}

bool lt_read_b(DwgStreamSet& set) {
    return dwg_read_bit(set.main) != 0;
}
// Gives the stored 32 bits a signed reading: 0xFFFFFFFF becomes -1.
std::int32_t lt_read_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
double lt_read_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}

// Compares without regard to ASCII case, so "LsDefinition" matches as well. The lengths are
// compared first, which keeps DEFINITION[i] within range in the loop.
bool is_definition_name(std::string_view name) {
    constexpr std::string_view DEFINITION = "LSDEFINITION";
    if (name.size() != DEFINITION.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != DEFINITION[i]) return false;
    }
    return true;
}

LinetypeDefinition read_linetype_definition(DwgStreamSet& set, LinetypeHeader header) {
    LinetypeDefinition d;
    d.name = std::move(header.name);
    d.value_90 = header.version;
    d.value_91 = header.type;
    d.identifier = header.identifier;
    // The first flag is stored ahead of the reals and value_92, the others after them; that is why
    // the loop below starts at 1.
    d.flags[0] = lt_read_b(set);
    d.real_40 = lt_read_bd(set);
    d.real_41 = lt_read_bd(set);
    d.value_92 = lt_read_bl(set);
    for (std::size_t i = 1; i < d.flags.size(); ++i)
        d.flags[i] = lt_read_b(set);
    d.component = read_handle_reference(set);
    return d;
}

LinetypeSymbolComponent read_symbol_component(DwgStreamSet& set, LinetypeComponentShared shared) {
    LinetypeSymbolComponent c;
    c.shared = std::move(shared);
    c.real_41 = lt_read_bd(set);
    c.real_42 = lt_read_bd(set);
    c.flag_290 = lt_read_b(set);
    c.flag_291 = lt_read_b(set);
    c.symbol = read_handle_reference(set);
    return c;
}

LinetypeCompoundComponent read_compound_component(DwgStreamSet& set, LinetypeComponentShared shared) {
    LinetypeCompoundComponent c;
    c.shared = std::move(shared);
    // A member takes a real from the main data and a handle from the handle data, so the count has
    // to fit both. The second call narrows the result of the first.
    std::uint32_t n = dwg_bounded_count(lt_read_bl(set), DWG_MAX_LINETYPE_COMPONENT_ITEMS,
                                        dwg_main_bits_left(set), DWG_MIN_BITS_BD);
    n = dwg_bounded_count(n, DWG_MAX_LINETYPE_COMPONENT_ITEMS, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    c.members.resize(n);
    // Reals and handles are read in two passes and paired by position: the third handle belongs to
    // the third real.
    for (LinetypeCompoundMember& member : c.members)
        member.real = lt_read_bd(set);
    for (LinetypeCompoundMember& member : c.members)
        member.component = read_handle_reference(set);
    return c;
}

LinetypePointComponent read_point_component(DwgStreamSet& set, LinetypeComponentShared shared) {
    LinetypePointComponent c;
    c.shared = std::move(shared);
    // A point needs at least 20 bits in the main data, so 200 remaining bits have room for at most
    // 10 points. The next call also limits the count by the handles, one symbol for each point.
    std::uint32_t n = dwg_bounded_count(lt_read_bl(set), DWG_MAX_LINETYPE_COMPONENT_ITEMS,
                                        dwg_main_bits_left(set), MIN_BITS_LINETYPE_POINT);
    n = dwg_bounded_count(n, DWG_MAX_LINETYPE_COMPONENT_ITEMS, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    c.points.resize(n);
    for (LinetypePointEntry& point : c.points) {
        for (bool& flag : point.flags)
            flag = lt_read_b(set);
        point.value_92 = lt_read_bl(set);
        point.value_94 = lt_read_bl(set);
        point.value_95 = lt_read_bl(set);
        point.real_41 = lt_read_bd(set);
        point.real_42 = lt_read_bd(set);
        point.real_43 = lt_read_bd(set);
        point.value_96 = lt_read_bl(set);
    }
    // This handle precedes the symbols of the points. Reading it after them would give each point
    // its neighbour's symbol.
    c.component = read_handle_reference(set);
    for (LinetypePointEntry& point : c.points)
        point.symbol = read_handle_reference(set);
    return c;
}

LinetypeInternalComponent read_internal_component(DwgStreamSet& set, LinetypeComponentShared shared) {
    LinetypeInternalComponent c;
    c.shared = std::move(shared);
    // The stroke pattern has the same layout as in a stroke-pattern component, so both use one
    // reader; the internal component's own values come after it.
    c.strokes = decode_linetype_component_entry(set);
    c.value_96 = lt_read_bl(set);
    c.value_97 = lt_read_bl(set);
    const bool has_98 = lt_read_b(set);
    // The number is in the record even when the flag is clear, so it is read either way to keep
    // the position right, and kept only when the flag is set.
    const std::int32_t value_98 = lt_read_bl(set);
    if (has_98) c.value_98 = value_98;
    return c;
}

}  // namespace

LinetypeStrokeData decode_linetype_component_entry(DwgStreamSet& set) {
    LinetypeStrokeData data;
    data.flag_290 = lt_read_b(set);
    data.flag_291 = lt_read_b(set);
    data.value_92 = lt_read_bl(set);
    data.real_41 = lt_read_bd(set);
    data.real_42 = lt_read_bd(set);
    const bool high = lt_read_b(set);
    const bool low = lt_read_b(set);
    // Joins two single bits, the high one first, into a value from 0 to 3: high set and low clear
    // gives 2, both set gives 3.
    data.value_281 = static_cast<std::uint8_t>((high ? 2 : 0) | (low ? 1 : 0));
    // A stroke takes at least 15 bits, so 150 remaining bits have room for at most 10 strokes.
    const std::uint32_t n = dwg_bounded_count(lt_read_bl(set), DWG_MAX_LINETYPE_COMPONENT_ITEMS,
                                              dwg_main_bits_left(set), MIN_BITS_LINETYPE_STROKE);
    data.entries.resize(n);
    for (LinetypeStrokeEntry& stroke : data.entries) {
        for (bool& flag : stroke.flags)
            flag = lt_read_b(set);
        stroke.real_43 = lt_read_bd(set);
        stroke.real_44 = lt_read_bd(set);
        stroke.real_45 = lt_read_bd(set);
        stroke.value_94 = lt_read_bl(set);
        stroke.value_95 = lt_read_bl(set);
    }
    return data;
}

std::optional<LinetypeComponentPayload> decode_linetype_component(DwgStreamSet& set,
                                                                  std::string_view upper_name) {
    LinetypeHeader header = read_linetype_header(set);
    // Tested before the type, so a definition is recognised whatever number its type field holds.
    if (is_definition_name(upper_name))
        return LinetypeComponentPayload(read_linetype_definition(set, std::move(header)));
    LinetypeComponentKind kind{};
    // Maps stored numbers to kinds one by one, so the result does not depend on the enumerators'
    // own values. The numbers have a gap: 5 is not accepted and gives no component.
    switch (header.type) {
        case 1:
            kind = LinetypeComponentKind::Symbol;
            break;
        case 2:
            kind = LinetypeComponentKind::Compound;
            break;
        case 3:
            kind = LinetypeComponentKind::StrokePattern;
            break;
        case 4:
            kind = LinetypeComponentKind::Point;
            break;
        case 6:
            kind = LinetypeComponentKind::Internal;
            break;
        default:
            return std::nullopt;
    }
    LinetypeComponentShared shared;
    shared.kind = kind;
    shared.name = std::move(header.name);
    shared.value_90 = header.version;
    shared.identifier = header.identifier;
    // These two fields lie between the header and the fields of the particular kind, so they must
    // be read before the switch below.
    shared.real_40 = lt_read_bd(set);
    shared.value_280 = dwg_read_raw_char(set.main);
    switch (kind) {
        case LinetypeComponentKind::Symbol:
            return LinetypeComponentPayload(read_symbol_component(set, std::move(shared)));
        case LinetypeComponentKind::Compound:
            return LinetypeComponentPayload(read_compound_component(set, std::move(shared)));
        case LinetypeComponentKind::StrokePattern: {
            LinetypeStrokePatternComponent c;
            c.shared = std::move(shared);
            c.strokes = decode_linetype_component_entry(set);
            return LinetypeComponentPayload(std::move(c));
        }
        case LinetypeComponentKind::Point:
            return LinetypeComponentPayload(read_point_component(set, std::move(shared)));
        case LinetypeComponentKind::Internal:
            return LinetypeComponentPayload(read_internal_component(set, std::move(shared)));
    }
    // The kinds assigned above all return inside the switch; this is reached only if a kind is
    // added there without a case here.
    return std::nullopt;
}

}  // namespace cad
