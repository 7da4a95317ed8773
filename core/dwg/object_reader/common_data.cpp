/*
 * Walks the opening fields of a DWG record in stored order, taking bits and numbers from the main
 * stream and handle references through the stream set. dwg_read_entity_common and
 * dwg_read_object_common both start with dwg_read_record_handle_and_eed, which files the own
 * handle in the set's header, then read fields whose presence and place depend on the version. The
 * fields carry no markers, so one skipped or read twice shifts those behind it. Before AC1015,
 * place_handle_stream has to run ahead of the first handle reference. For MULTILEADER records from
 * AC1027 on, a trial read decides whether one bit is there.
 */
#include "core/dwg/object_reader/common_data.h"

#include <algorithm>

namespace cad {

namespace {

bool is_r13_r14(DwgVersion v) {
    return v < DwgVersion::AC1015;
}

// Moves the handle reader to the main-data bit size read from the main stream (AC1012, AC1014).
void place_handle_stream(DwgStreamSet& set) {
    const std::int64_t h = dwg_read_raw_long(set.main);
    set.header.main_data_end_bit = h;
    set.header.string_stream_start_bit = h;
    // Without a handle reader of its own the set gets a copy of the main one, so the seek leaves
    // the main reader at the next field.
    if (!set.handles) set.handles = set.main;
    dwg_seek_bit(*set.handles, h);
}

// A reactor count bounded by the handles the handle stream can still hold.
std::vector<Handle> read_reactors(DwgStreamSet& set) {
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // The count comes from the file, so the bounded n sizes the reservation and the loop; a stored
    // 0xFFFFFFFF arrives here as -1.
    const std::uint64_t n = dwg_held_handle_count(set, count, DWG_MAX_REACTORS);
    std::vector<Handle> reactors;
    reactors.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i)
        reactors.push_back(read_handle_reference(set));
    return reactors;
}

// Before AC1018 a handle is stored either way and 0 means no dictionary; from AC1018 on a set bit
// means none, and no handle is read.
std::optional<Handle> read_xdictionary(DwgStreamSet& set) {
    if (set.header.version < DwgVersion::AC1018) {
        const Handle h = read_handle_reference(set);
        if (h == 0) return std::nullopt;
        return h;
    }
    if (dwg_read_bit(set.main) != 0) return std::nullopt;
    return read_handle_reference(set);
}

// The MULTILEADER probe: whether the AC1027 bit is present, decided by reading the entity's own
// opening BS with and without it.
bool multileader_has_bit(DwgStreamSet& set) {
    const bool material = set.header.version >= DwgVersion::AC1021;
    const bool visual_style = set.header.version >= DwgVersion::AC1024;
    // Both trials have to start at the same bit, and the last restore puts the main stream back
    // where the caller reads on. The trials read no handle references, so the handle stream needs
    // no saving.
    const DwgBitCursor saved = dwg_save_cursor(set.main);
    const std::uint16_t p1 = skip_common_entity_bits(material, visual_style, set, true).first;
    dwg_restore_cursor(set.main, saved);
    const std::uint16_t p0 = skip_common_entity_bits(material, visual_style, set, false).first;
    dwg_restore_cursor(set.main, saved);
    return dwg_multileader_probe_reads_bit(p1, p0);
}

}  // namespace

// A 2 on just one side decides: (2, 300) gives true, (70, 2) false. Otherwise the bit counts as
// present only when p1 is small and p0 is not: (5, 40) gives true, (5, 7) and (2, 2) false.
bool dwg_multileader_probe_reads_bit(std::uint16_t p1, std::uint16_t p0) {
    if ((p1 == 2) != (p0 == 2)) return p1 == 2;
    return p1 <= 10 && p0 >= 11;
}

// Mirrors the main-stream reads of dwg_read_entity_common from the color to the line weight, in
// their AC1015 and later form. A field added there must be added here too, or the probe compares
// the wrong bits.
std::pair<std::uint16_t, double> skip_common_entity_bits(bool material, bool visual_style, DwgStreamSet& set,
                                                         bool leading_bit) {
    DwgBitReader& r = set.main;
    if (leading_bit) (void)dwg_read_bit(r);
    (void)dwg_read_enc_color(r);
    const double scale = dwg_read_bit_double(r);
    (void)dwg_read_bit_pair(r);
    if (material) {
        (void)dwg_read_bit_pair(r);
        (void)dwg_read_raw_char(r);
    }
    (void)dwg_read_bit_pair(r);
    if (visual_style) (void)dwg_read_bits(r, 3);
    (void)dwg_read_bit_short(r);
    (void)dwg_read_raw_char(r);
    return {dwg_read_bit_short(r), scale};
}

DwgCommonStart dwg_read_record_handle_and_eed(DwgStreamSet& set, std::int32_t type_code) {
    DwgCommonStart start;
    start.type_code = type_code;
    const DwgVersion v = set.header.version;
    if (v == DwgVersion::AC1015 || v == DwgVersion::AC1018) (void)dwg_read_raw_long(set.main);
    start.own_handle = dwg_read_handle_ref(set.main, 0);
    // Filed before the handle references are read, because DWG references can be stored relative
    // to the record's own handle.
    set.header.own_handle = start.own_handle;
    for (;;) {
        const auto n = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
        // A size of 0 ends the list; as the value is taken as signed, 0x8000 and above end it too.
        if (n <= 0) break;
        DwgEedBlock block;
        block.application = dwg_read_handle_ref(set.main, 0);
        block.bytes = dwg_read_byte_vector(set.main, static_cast<std::size_t>(n));
        start.extended_data.push_back(std::move(block));
    }
    return start;
}

DwgEntityCommonData dwg_read_entity_common(DwgStreamSet& set, std::int32_t type_code) {
    DwgEntityCommonData e;
    EntityCommon& c = e.common;
    DwgCommonStart start = dwg_read_record_handle_and_eed(set, type_code);
    c.handle = start.own_handle;
    e.extended_data = std::move(start.extended_data);
    DwgBitReader& m = set.main;
    const DwgVersion v = set.header.version;
    const bool r13 = is_r13_r14(v);

    e.graphics_present = dwg_read_bit(m) != 0;  // 1
    if (e.graphics_present) {
        const std::uint64_t size =
            v >= DwgVersion::AC1024 ? dwg_read_bit_long_long(m) : dwg_read_raw_long(m);  // 2
        if (size > 0) {
            // Only the bytes the record holds are kept; the run leaves the reader at the end of
            // the data, where the stated size would have left it.
            const std::uint64_t held = m.next_byte_index < m.length ? m.length - m.next_byte_index : 0;
            c.extras->rare->graphics_data.assign(
                dwg_read_byte_vector(m, static_cast<std::size_t>(std::min(size, held))));  // 3
        }
    }
    // These versions store the bit size at this point, and the owner, reactors and layer read
    // below need the handle reader placed.
    if (r13) place_handle_stream(set);               // 4
    const std::uint8_t mode = dwg_read_bit_pair(m);  // 5
    c.space = mode;
    if (mode == 0) c.owner = read_handle_reference(set);  // 6
    if (auto reactors = read_reactors(set); !reactors.empty())
        c.extras->rare->reactors = std::move(reactors);                                             // 7, 8
    if (const auto xdictionary = read_xdictionary(set)) c.extras->rare->xdictionary = xdictionary;  // 9, 9a
    if (v >= DwgVersion::AC1027) {                                                                  // 10
        // For MULTILEADER the bit is read only if the probe finds it; otherwise has_ds_data keeps
        // its default and the stream does not move.
        if (type_code != DWG_MULTILEADER_TYPE_CODE || multileader_has_bit(set)) {
            c.has_ds_data = dwg_read_bit(m) != 0;
        }
    }
    std::uint8_t linetype_flags = 0;
    Handle linetype = 0;
    if (r13) {
        e.layer = read_handle_reference(set);  // 11
        // A clear bit means a linetype handle follows. It is filed as flags 3, the value later
        // versions store for this case, so the steps below serve both.
        if (dwg_read_bit(m) == 0) {            // 12
            linetype_flags = 3;
            linetype = read_handle_reference(set);  // 13
        }
    }
    if (v < DwgVersion::AC1018) {
        // A clear bit announces the two links; a set one leaves the pair empty.
        if (dwg_read_bit(m) == 0) {  // 14
            const Handle previous = read_handle_reference(set);
            const Handle next = read_handle_reference(set);
            e.previous_and_next = std::make_pair(previous, next);  // 15
        }
    }
    if (r13) {
        c.color = dwg_read_cmc_color(m);  // 16
    } else {
        const DwgEntityColor enc = dwg_read_enc_color(m);  // 16a
        c.color = enc.color;
        c.transparency = enc.transparency;
        if (v >= DwgVersion::AC1018 && enc.has_color_handle)
            c.extras->rare->color_handle = read_handle_reference(set);  // 17
    }
    c.linetype_scale = dwg_read_bit_double(m);  // 18
    if (!r13) {
        e.layer = read_handle_reference(set);                            // 19
        linetype_flags = dwg_read_bit_pair(m);                           // 20
        if (linetype_flags == 3) linetype = read_handle_reference(set);  // 21
    }
    if (linetype_flags == 1) c.linetype = "ByBlock";
    if (linetype_flags == 2) c.linetype = "Continuous";
    if (linetype != 0) c.extras->rare->linetype_handle = linetype;
    if (v >= DwgVersion::AC1021) {
        c.material_flags = dwg_read_bit_pair(m);                                                  // 22
        if (c.material_flags == 3) c.extras->rare->material_handle = read_handle_reference(set);  // 23
        c.shadow_flags = dwg_read_raw_char(m);                                                    // 24
    }
    if (!r13) {
        c.plot_style_flags = dwg_read_bit_pair(m);                                                    // 25
        if (c.plot_style_flags == 3) c.extras->rare->plot_style_handle = read_handle_reference(set);  // 26
    }
    if (v >= DwgVersion::AC1024) {
        if (dwg_read_bit(m) != 0) c.extras->rare->visual_style_handle = read_handle_reference(set);  // 27, 28
        if (dwg_read_bit(m) != 0)
            c.extras->rare->face_visual_style_handle = read_handle_reference(set);  // 29, 30
        if (dwg_read_bit(m) != 0)
            c.extras->rare->edge_visual_style_handle = read_handle_reference(set);  // 31, 32
    }
    c.invisible = dwg_read_bit_short(m) != 0;                                    // 33
    if (!r13) c.line_weight = line_weight_from_dwg_index(dwg_read_raw_char(m));  // 34
    return e;
}

DwgObjectCommonData dwg_read_object_common(DwgStreamSet& set, std::int32_t type_code) {
    DwgObjectCommonData o;
    ObjectCommon& c = o.common;
    DwgCommonStart start = dwg_read_record_handle_and_eed(set, type_code);
    c.handle = start.own_handle;
    o.extended_data = std::move(start.extended_data);
    const DwgVersion v = set.header.version;
    if (is_r13_r14(v)) place_handle_stream(set);                // 1
    c.owner = read_handle_reference(set);                       // 2
    c.reactors = read_reactors(set);                            // 3, 4
    c.xdictionary = read_xdictionary(set);                      // 5, 5a
    // Read only to move past it, so that the type's own fields start at the right bit.
    if (v >= DwgVersion::AC1027) (void)dwg_read_bit(set.main);  // 6
    return o;
}

}  // namespace cad
