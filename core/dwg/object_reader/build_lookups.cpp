/*
 * Resolves handles to catalogue entries, reads handles and doubles that several decoders need, and
 * measures the room left in a record's streams. The catalogue path runs from handle to offset to
 * stored type and then through the class map to the dispatch code, with each failure returned as
 * its own alternative. The count functions weigh a stated length against a cap and against the
 * measured room, so that list sizes follow the data and not the stated number alone.
 */
#include "core/dwg/object_reader/build_lookups.h"

#include <algorithm>

#include "core/dwg/object_reader/common_data.h"

namespace cad {

// A class whose name has no code gets no entry, and its records are then dispatched under their
// raw number. If two records with a code share a class number, the later one wins.
DwgClassCodeMap dwg_class_code_map(const ClassRegistry& classes) {
    DwgClassCodeMap map;
    for (const ClassRecord& record : classes.records) {
        if (record.class_number < FIRST_CLASS_NUMBER) continue;
        if (const auto code = dwg_type_code_for_class_name(record.dxf_name))
            map[static_cast<std::uint16_t>(record.class_number)] = *code;
    }
    return map;
}

DwgCatalogLookup dwg_catalog_entry_for(const DwgObjectReader& reader, const DwgClassCodeMap& class_codes,
                                       Handle handle) {
    const auto found = reader.object_map.find(handle);
    if (found == reader.object_map.end()) return DwgCatalogNoOffset{handle};
    return dwg_catalog_entry_at(reader, class_codes, handle, found->second);
}

DwgCatalogLookup dwg_catalog_entry_at(const DwgObjectReader& reader, const DwgClassCodeMap& class_codes,
                                      Handle handle, std::int64_t offset) {
    // Tested before the cast to unsigned, which would turn -1 into an enormous position.
    if (offset < 0) return DwgCatalogNegativeOffset{handle, offset};
    const Result<std::uint16_t> raw = dwg_peek_object_type(reader, static_cast<std::uint64_t>(offset));
    if (!raw) return DwgCatalogTypeUnreadable{handle, offset};
    DwgTypeCode code = *raw;
    if (*raw >= DWG_FIRST_CLASS_NUMBER) {
        if (const auto mapped = class_codes.find(*raw); mapped != class_codes.end()) code = mapped->second;
    }
    return DwgCatalogFound{handle, offset, *raw, code};
}

// All these handles come from one sequence of references, so a wrong xdictionary_absent would make
// the returned handle the wrong one. Old reactors and an old dictionary in `common` are discarded,
// which makes it fit for reuse.
Handle read_common_object_handles(DwgStreamSet& set, ObjectCommon& common, std::uint32_t reactor_count,
                                  bool xdictionary_absent) {
    common.owner = read_handle_reference(set);
    const std::uint64_t n = dwg_held_handle_count(set, reactor_count, DWG_MAX_REACTORS);
    common.reactors.clear();
    common.reactors.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i)
        common.reactors.push_back(read_handle_reference(set));
    if (xdictionary_absent) {
        common.xdictionary.reset();
    } else {
        common.xdictionary = read_handle_reference(set);
    }
    return read_handle_reference(set);
}

Point3 read_3bd_point(DwgStreamSet& set) {
    return dwg_read_3bd(set.main);
}

std::vector<double> read_bd_run(DwgStreamSet& set, std::int32_t first, std::int32_t last) {
    std::vector<double> values;
    if (last <= first) return values;
    // Widened before subtracting, because the 32-bit difference can overflow: from INT32_MIN to
    // INT32_MAX it is 4294967295. The next line cuts such a number down to what the stream can
    // hold.
    const std::uint64_t wanted = static_cast<std::uint64_t>(static_cast<std::int64_t>(last) - first);
    const std::uint64_t n = std::min(wanted, dwg_bits_left(set.main) / DWG_MIN_BITS_BD);
    values.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i)
        values.push_back(dwg_read_bit_double(set.main));
    return values;
}

std::uint64_t dwg_main_bits_left(const DwgStreamSet& set) {
    const std::uint64_t left = dwg_bits_left(set.main);
    std::int64_t end = set.header.string_stream_start_bit > 0 ? set.header.string_stream_start_bit
                                                              : set.header.main_data_end_bit;
    // Neither end is set, so the reader's own limit is all there is to go by.
    if (end <= 0) return left;
    const std::uint64_t position = dwg_bit_position(set.main);
    const auto end_bit = static_cast<std::uint64_t>(end);
    // With the end at bit 800, the position at 760 and 100 bits left in the reader, the result is
    // 40. Comparing first keeps the unsigned difference from wrapping when the position is at or
    // past the end.
    return end_bit > position ? std::min(left, end_bit - position) : 0;
}

std::uint64_t dwg_handle_bits_left(const DwgStreamSet& set) {
    return dwg_bits_left(set.handles ? *set.handles : set.main);
}

std::uint64_t dwg_text_bits_left(const DwgStreamSet& set) {
    if (!set.text) return dwg_main_bits_left(set);
    const DwgBitReader& r = *set.text;
    // Without a string stream every text reads empty and costs nothing.
    if (r.text_bit_cursor < 0) return UINT64_MAX;
    // A cursor past the end would give a negative difference, which the cast would turn into a
    // huge room.
    if (r.string_stream_end_bit < r.text_bit_cursor) return 0;
    return static_cast<std::uint64_t>(r.string_stream_end_bit - r.text_bit_cursor);
}

// For a count of 1000, a cap of 500 and 90 bits of room at 8 bits an item, the cap gives 500 and
// the room then 11. An item size of 0 skips the room test and with it a division by zero. The
// narrowing at the end loses nothing, since the result is at most the 32-bit cap.
std::uint32_t dwg_bounded_count(std::int64_t count, std::uint32_t cap, std::uint64_t room,
                                std::uint64_t item_bits) {
    if (count < 1) return 0;
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), cap);
    if (item_bits > 0) n = std::min(n, room / item_bits);
    return static_cast<std::uint32_t>(n);
}

std::uint32_t dwg_held_main_count(DwgStreamSet& set, std::int64_t count, std::uint32_t cap,
                                  std::uint64_t item_bits) {
    return static_cast<std::uint32_t>(
        dwg_held_count(set.main, count, cap, dwg_main_bits_left(set), item_bits));
}

std::uint32_t dwg_held_text_count(DwgStreamSet& set, std::int64_t count, std::uint32_t cap) {
    // The reader passed on and the room measured must concern the same stream, because that reader
    // is the one marked as run out.
    return static_cast<std::uint32_t>(
        dwg_held_count(set.text ? *set.text : set.main, count, cap, dwg_text_bits_left(set), DWG_MIN_BITS_T));
}

}  // namespace cad
