/*
 * Decodes the block header, the block control and the two viewport-entity-header records into
 * plain structs, and reads through the entry lists of the other tables' control objects without
 * keeping them. Flags, counts and numbers come from `set.main`, handles through the handle
 * readers, each in stored order; a field nobody keeps is still read so that the next one is found
 * at its place. A stored count is clamped or cut to what the record holds before it sizes a list.
 * No decoder here returns an error of its own.
 */
#include "core/dwg/object_reader/tables/block_header.h"

#include <algorithm>

#include "core/dwg/object_reader/build_lookups.h"

namespace cad {

namespace {

// `count` handles by the reading rules, never more than the handle stream still holds.
std::vector<Handle> read_handles(DwgStreamSet& set, std::int64_t count, std::uint32_t cap) {
    const auto n = static_cast<std::size_t>(dwg_held_handle_count(set, count, cap));
    std::vector<Handle> handles;
    read_handle_references(set, n, handles);
    return handles;
}

}  // namespace

Result<DecodedBlockHeader> decode_block_header(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedBlockHeader r;
    DwgBitReader& m = set.main;
    const bool ac15 = family >= DwgFormatFamily::R2000;
    const bool ac18 = family >= DwgFormatFamily::R2004;
    r.name = dwg_read_set_text(set);            // 1
    (void)read_table_entry_flags(set, family);  // 2
    r.anonymous = dwg_read_bit(m) != 0;         // 3
    r.has_attribute_definitions = dwg_read_bit(m) != 0;
    r.is_xref = dwg_read_bit(m) != 0;
    r.is_overlaid = dwg_read_bit(m) != 0;
    if (ac15) r.loaded = dwg_read_bit(m) != 0;  // 4
    // Decides two steps that exclude each other: the owned count from AC1018 on, and the two
    // dropped handles before it.
    const bool own_entities = !r.is_xref && !r.is_overlaid;
    if (ac18 && own_entities) {  // 5
        // Taken as signed before the clamp: 0xFFFFFFFF becomes -1 and then 0, where an unsigned
        // reading would clamp to 100000.
        const auto count = static_cast<std::int32_t>(dwg_read_bit_long(m));
        r.owned_count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, DWG_MAX_TABLE_LIST));
    }
    r.base_point = dwg_read_3bd(m);        // 6
    r.xref_path = dwg_read_set_text(set);  // 7
    if (ac15) {
        // 8: bytes up to a zero byte; each names one insert handle, so their number is bounded by
        // what the handle stream can hold.
        const std::uint64_t room = dwg_handle_bits_left(set) / DWG_MIN_BITS_H;
        for (;;) {
            // Ends the list when no zero byte closes it and less than a whole byte is left.
            if (dwg_main_bits_left(set) < 8) break;
            const std::uint8_t byte = dwg_read_raw_char(m);
            if (byte == 0) break;
            // A byte beyond `room` is dropped but still consumed, because the description starts
            // only after the zero byte.
            if (r.insert_count_bytes.size() < room) r.insert_count_bytes.push_back(byte);
        }
        r.description = dwg_read_set_text(set);                             // 9
        const auto size = static_cast<std::int32_t>(dwg_read_bit_long(m));  // 10
        // With a size of 150000 and 200000 bytes left, the preview takes 100000 bytes and the seek
        // below passes the other 50000 (400000 bits). With a size of 100 and 80 bytes left, the
        // preview takes 80 while `preview_size` says 100. A negative size gives an empty preview
        // and no seek.
        const std::uint32_t kept =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(size, 0, DWG_MAX_TABLE_LIST));
        const std::uint64_t held = dwg_main_bits_left(set) / 8;
        r.preview_size = static_cast<std::int32_t>(kept);
        // 11: the bytes the record holds; a claim beyond them reads no zeros into memory.
        r.preview.assign(static_cast<std::size_t>(std::min<std::uint64_t>(kept, held)), 0);
        dwg_read_raw_bytes(m, r.preview.data(), r.preview.size());
        // Past the kept bytes (and, above the cap, past the rest of the preview) so that the
        // fields after the preview come from their own bits.
        const std::int64_t skipped =
            std::max<std::int64_t>(size, 0) - static_cast<std::int64_t>(r.preview.size());
        if (skipped > 0) dwg_seek_bit(m, static_cast<std::int64_t>(dwg_bit_position(m)) + skipped * 8);
    }
    if (family >= DwgFormatFamily::R2007) {  // 12
        r.ac21 = true;
        r.insert_units = dwg_read_bit_short(m);
        r.explodable = dwg_read_bit(m) != 0;
        r.block_scaling = dwg_read_raw_char(m);
    }
    r.first_handle = read_handle_reference(set);  // 13
    r.block_entity = read_handle_reference(set);  // 14
    // Left unread, the first of these two handles would be taken for `end_block_entity`.
    if (!ac18 && own_entities) {                  // 15
        (void)read_handle_reference(set);
        (void)read_handle_reference(set);
    }
    // Tests whether a count was read, not whether it is non-zero.
    if (r.owned_count) r.owned = read_handles(set, *r.owned_count, DWG_MAX_TABLE_LIST);  // 16
    r.end_block_entity = read_handle_reference(set);                                     // 17
    if (ac15) {
        r.inserts = read_handles(set, static_cast<std::int64_t>(r.insert_count_bytes.size()),
                                 DWG_MAX_TABLE_LIST);  // 18
        r.layout = read_handle_reference(set);         // 19
    }
    return r;
}

Result<DecodedBlockControl> decode_block_control(DwgStreamSet& set) {
    DecodedBlockControl r;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // `entry_count` keeps the clamped claim, so it can exceed the size of `entries` when the
    // handle stream runs out first.
    r.entry_count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, DWG_MAX_TABLE_LIST));
    r.entries = read_handles(set, r.entry_count, DWG_MAX_TABLE_LIST);
    r.model_space = read_handle_reference(set);
    r.paper_space = read_handle_reference(set);
    return r;
}

Result<DecodedVpEntHdrControl> decode_vp_ent_hdr_control(DwgStreamSet& set) {
    DecodedVpEntHdrControl r;
    // Signed 16 bits: 0xFFFF is -1 and gives an empty result with no handle read. The largest
    // count, 32767, stays below the list cap.
    const auto count = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    if (count <= 0) return r;
    r.entry_count = static_cast<std::uint32_t>(count);
    r.entries = read_handles(set, count, DWG_MAX_TABLE_LIST);
    return r;
}

void dwg_read_table_control_entries(DwgStreamSet& set, DwgTypeCode control) {
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // From AC1015 on the dimension-style control counts further handles after its entries (RC).
    const bool dimstyle_extra =
        control == DWG_TYPE_DIMSTYLE_CONTROL && set.header.version >= DwgVersion::AC1015;
    // Has to be read straight after the BL count, its place in the main stream; it stays 0 for the
    // other controls, so the last read below asks for nothing.
    const std::uint8_t extra = dimstyle_extra ? dwg_read_raw_char(set.main) : 0;
    read_handles(set, count, DWG_MAX_TABLE_LIST);
    if (control == DWG_TYPE_LTYPE_CONTROL) {
        (void)read_handle_reference(set);  // ByLayer
        (void)read_handle_reference(set);  // ByBlock
    }
    read_handles(set, extra, DWG_MAX_TABLE_LIST);
}

Result<DecodedVpEntHdr> decode_vp_ent_hdr(DwgStreamSet& set) {
    DecodedVpEntHdr r;
    r.name = dwg_read_set_text(set);
    r.flag64 = dwg_read_bit(set.main) != 0;
    // Only the comparison with 256 is kept; any other index is lost.
    r.xref_index_256 = dwg_read_bit_short(set.main) == 256;
    r.xref_dependent = dwg_read_bit(set.main) != 0;
    r.flag1 = dwg_read_bit(set.main) != 0;
    for (Handle& h : r.handles)
        h = read_handle_reference(set);
    return r;
}

}  // namespace cad
