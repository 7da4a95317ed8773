/*
 * Reads one dynamic-block visibility parameter from the record's bit streams, then hands on the
 * part the document keeps. The decoder walks the fields strictly in stored order: expression
 * value, block element, parameter flags, definition point with its two connection lists, and
 * finally the names, entities and visibility states. Numbers come from the main stream, while
 * texts and handles are fetched through the stream set, so reading a field early or late shifts
 * what follows it. The conversion step then moves four members out of the decoded record.
 */
#include "core/dwg/object_reader/objects/block_visibility_parameter.h"

#include "core/dwg/object_reader/build_lookups.h"

namespace cad {

namespace {

// A BL count bounded by the cap and by the bits left in the stream its items start in.
std::uint32_t read_visibility_count(DwgStreamSet& set, std::uint64_t room, std::uint64_t item_bits) {
    // The cast makes a stored count with its top bit set negative, so 0xFFFFFFFF becomes -1 and
    // not four billion items before the bounding.
    const auto stored = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    return dwg_bounded_count(stored, DWG_MAX_VISIBILITY_ITEMS, room, item_bits);
}

std::vector<Handle> read_visibility_handles(DwgStreamSet& set) {
    // The count itself lies in the main stream, but its items are handles, so the room is measured
    // in the handle stream.
    const std::uint32_t n = read_visibility_count(set, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    std::vector<Handle> handles;
    handles.reserve(n);
    read_handle_references(set, n, handles);
    return handles;
}

}  // namespace

Result<DecodedBlockVisibilityParameter> decode_block_visibility_parameter(DwgStreamSet& set) {
    DecodedBlockVisibilityParameter r;
    for (std::uint32_t& value : r.expression_values)
        value = dwg_read_bit_long(set.main);
    r.value_type = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    // The type code decides how many bits follow. A code without a case reads nothing and leaves
    // the variant at monostate, and decoding goes on with the element value.
    switch (r.value_type) {
        case 1:
            r.value = dwg_read_set_text(set);
            break;
        case 10:
        case 11:
            r.value = dwg_read_2rd(set.main);
            break;
        case 40:
            r.value = dwg_read_bit_double(set.main);
            break;
        case 70:
            r.value = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
            break;
        case 90:
            r.value = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
            break;
        case 91:
            r.value = read_handle_reference(set);
            break;
        default:
            break;
    }
    r.element_value = dwg_read_bit_long(set.main);
    r.element_name = dwg_read_set_text(set);
    for (std::uint32_t& value : r.element_values)
        value = dwg_read_bit_long(set.main);
    r.parameter_flags[0] = dwg_read_bit(set.main) != 0;
    r.parameter_flags[1] = dwg_read_bit(set.main) != 0;
    r.definition_point = dwg_read_3bd(set.main);
    for (auto& list : r.connections) {
        // Each item: a BL code (two bits at least) and a name.
        const std::uint32_t n = read_visibility_count(set, dwg_main_bits_left(set), 2);
        list.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Read into a local first: as two arguments of one call, the code and the name could
            // be read in either order.
            const std::uint32_t code = dwg_read_bit_long(set.main);
            list.emplace_back(code, dwg_read_set_text(set));
        }
    }
    r.point_value = dwg_read_bit_long(set.main);
    r.first_flag = dwg_read_bit(set.main) != 0;
    r.name = dwg_read_set_text(set);
    r.description = dwg_read_set_text(set);
    r.second_flag = dwg_read_bit(set.main) != 0;
    r.entities = read_visibility_handles(set);
    // Each state: two BL counts in the main stream at least (its name may be in the string
    // stream).
    const std::uint32_t states = read_visibility_count(set, dwg_main_bits_left(set), 4);
    r.states.reserve(states);
    for (std::uint32_t i = 0; i < states; ++i) {
        BlockVisibilityState state;
        state.name = dwg_read_set_text(set);
        state.entities = read_visibility_handles(set);
        state.parameters = read_visibility_handles(set);
        r.states.push_back(std::move(state));
    }
    return r;
}

// Takes the decoded record by rvalue and empties its strings and lists; the expression, element
// and point parts are dropped here.
BlockVisibilityParameter block_visibility_parameter_of(DecodedBlockVisibilityParameter&& d) {
    BlockVisibilityParameter o;
    o.visibility_name = std::move(d.name);
    o.visibility_description = std::move(d.description);
    o.entities = std::move(d.entities);
    o.states = std::move(d.states);
    return o;
}

}  // namespace cad
