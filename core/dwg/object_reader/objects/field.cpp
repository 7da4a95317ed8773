/*
 * Decodes a field with its evaluated value, child values and linked handles, and the list of a
 * drawing's fields. In a field both handle counts stand near the front, but the handles are read
 * at the very end, so the counts are carried across all the fields between them. The format family
 * decides whether the old format string is present and how values are laid out.
 */
#include "core/dwg/object_reader/objects/field.h"

#include <string>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/cell_values.h"

namespace cad {

namespace {

std::uint32_t read_field_count(DwgStreamSet& set, std::uint64_t room, std::uint64_t item_bits) {
    return dwg_bounded_count(static_cast<std::int32_t>(dwg_read_bit_long(set.main)), DWG_MAX_FIELD_ENTRIES,
                             room, item_bits);
}

}  // namespace

Result<Field> decode_field(DwgStreamSet& set, DwgFormatFamily family) {
    Field field;
    // Relies on a default-constructed Field already owning its data.
    FieldData& data = *field.data;
    data.evaluator_id = dwg_read_set_text(set);
    data.field_code = dwg_read_set_text(set);
    // The handles come last, from the handle stream: its bits bound both lists.
    const std::uint32_t children = read_field_count(set, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    // The children's smallest possible size is set aside first. With 80 handle bits and 8 bits per
    // handle, 4 children leave 48 bits, so at most 6 objects. The difference can't wrap, as
    // children was bounded by the same room.
    const std::uint32_t objects =
        read_field_count(set, dwg_handle_bits_left(set) - children * DWG_MIN_BITS_H, DWG_MIN_BITS_H);
    if (family <= DwgFormatFamily::R2004) data.legacy_format = dwg_read_set_text(set);
    data.evaluation_option_flags = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    data.filing_option_flags = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    data.state_flags = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    data.evaluation_status = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    data.evaluation_error_code = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    data.error_message = dwg_read_set_text(set);
    const bool general = family >= DwgFormatFamily::R2007;
    data.value = decode_cell_value(set, family, general);
    data.format = dwg_read_set_text(set);
    data.format_length = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    const std::uint32_t values = read_field_count(set, dwg_main_bits_left(set), DWG_CELL_VALUE_MIN_BITS);
    data.child_values.reserve(values);
    for (std::uint32_t i = 0; i < values; ++i) {
        // The key is stored ahead of its value; the local fixes that order, which two call
        // arguments would leave open.
        std::string key = dwg_read_set_text(set);
        data.child_values.emplace_back(std::move(key), decode_cell_value(set, family, general));
    }
    // Children come before objects in the handle stream, matching the order of their counts.
    read_handle_references(set, children, field.child_fields);
    read_handle_references(set, objects, field.object_ids);
    return field;
}

Result<FieldList> decode_field_list(DwgStreamSet& set) {
    FieldList list;
    const std::uint32_t n = read_field_count(set, dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    list.flag = dwg_read_bit(set.main) != 0;
    read_handle_references(set, n, list.field_handles);
    return list;
}

}  // namespace cad
