/*
 * Turns the body of a small auxiliary record into an IndexObject, choosing the layout by class
 * name. The name is looked up in a table that gives a kind, and one switch reads that kind's
 * fields from the shared stream set. Each read advances a cursor in that set, so the order of the
 * statements is the order of the fields in the record. List counts come from the record itself and
 * are limited by a cap and by the bits still held before memory is reserved. The names of the
 * kinds without a body layout here yield an empty alternative.
 */
#include "core/dwg/object_reader/objects/auxiliary_object.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/objects/table_style.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Links a table row to a case of the switch in aux_read_kind. A new value needs both: without a
// row no name reaches it, and without a case it ends as IndexOther.
enum class AuxiliaryKind : std::uint8_t {
    Index,
    IdBuffer,
    LayerIndex,
    BreakData,
    CellStyleMap,
    TableGeometry,
    BreakPointRef,
    AcdsRecord,
    AcdsSchema,
    LongTransaction,
    PartialViewingFilter,
};

// Names must be in upper case, because the lookup upper-cases the caller's name and then compares
// exactly. The order of the rows is free.
constexpr std::array<std::pair<std::string_view, AuxiliaryKind>, 11> AUXILIARY_NAMES{{
    {"INDEX", AuxiliaryKind::Index},
    {"IDBUFFER", AuxiliaryKind::IdBuffer},
    {"LAYER_INDEX", AuxiliaryKind::LayerIndex},
    {"BREAKDATA", AuxiliaryKind::BreakData},
    {"CELLSTYLEMAP", AuxiliaryKind::CellStyleMap},
    {"TABLEGEOMETRY", AuxiliaryKind::TableGeometry},
    {"BREAKPOINTREF", AuxiliaryKind::BreakPointRef},
    {"ACDSRECORD", AuxiliaryKind::AcdsRecord},
    {"ACDSSCHEMA", AuxiliaryKind::AcdsSchema},
    {"LONG_TRANSACTION", AuxiliaryKind::LongTransaction},
    {"PARTIAL_VIEWING_FILTER", AuxiliaryKind::PartialViewingFilter},
}};

// Fewest main-stream bits of the list items.
constexpr std::uint64_t AUX_LAYER_ENTRY_MIN_BITS = 2;        // BL (the name may lie elsewhere)
// BS, BL and BD take at least 2 bits each and B takes 1, so 3*2 + 1 + 2*2 + 6*2 = 23. These
// minimums must stay lower bounds: one set too high would cut the count of a sound list.
constexpr std::uint64_t AUX_BREAK_ITEM_MIN_BITS = 23;        // 3 BS, B, 2 BL, 6 BD
constexpr std::uint64_t AUX_CELL_STYLE_ENTRY_MIN_BITS = 8;   // BL, BS, BL, BL
// The cell's handle is left out, as H values normally lie in the handle stream. The last BL is the
// count of contents, which may be 0, so a cell can be as short as 4*2 = 8 bits.
constexpr std::uint64_t AUX_GEOMETRY_CELL_MIN_BITS = 8;      // BL, 2 BD, BL
constexpr std::uint64_t AUX_GEOMETRY_CONTENT_MIN_BITS = 22;  // 10 BD, BL

std::int32_t aux_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
double aux_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}

// A count for a list whose items take `item_bits` of the main stream at least.
std::uint32_t aux_count(DwgStreamSet& set, std::uint32_t cap, std::uint64_t item_bits) {
    // Callers reserve memory by this result before they read an item, so the count as read must
    // not reach them unbounded.
    return dwg_bounded_count(aux_bl(set), cap, dwg_main_bits_left(set), item_bits);
}

IndexTimestamp aux_timestamp(DwgStreamSet& set) {
    IndexTimestamp t;
    t.julian_day = aux_bl(set);
    t.milliseconds = aux_bl(set);
    return t;
}

TableGeometryCell aux_geometry_cell(DwgStreamSet& set) {
    TableGeometryCell cell;
    cell.value_93 = aux_bl(set);
    cell.real_40 = aux_bd(set);
    cell.real_41 = aux_bd(set);
    cell.handle = read_handle_reference(set);
    // The contents draw on the same main bits as the cells that follow, so this count is bounded
    // anew for each cell. At 22 bits each, 220 bits hold at most 10 contents.
    const std::uint32_t count =
        aux_count(set, DWG_TABLE_GEOMETRY_MAX_CONTENTS, AUX_GEOMETRY_CONTENT_MIN_BITS);
    cell.contents.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TableGeometryContent content;
        content.point_1 = dwg_read_3bd(set.main);
        content.point_2 = dwg_read_3bd(set.main);
        content.real_43 = aux_bd(set);
        content.real_44 = aux_bd(set);
        content.real_45 = aux_bd(set);
        content.real_46 = aux_bd(set);
        content.value_95 = aux_bl(set);
        cell.contents.push_back(content);
    }
    return cell;
}

// Only the BreakData case writes `break_value`, which is kept beside the variant rather than in
// it; the other kinds leave it as the caller set it.
IndexObjectKind aux_read_kind(DwgStreamSet& set, AuxiliaryKind kind, std::int16_t& break_value) {
    switch (kind) {
        case AuxiliaryKind::Index:
            return IndexPlain{aux_timestamp(set)};
        case AuxiliaryKind::IdBuffer: {
            IndexIdBuffer buffer;
            buffer.class_version = dwg_read_raw_char(set.main);
            // The ids are H values, so the bound is taken from the handle stream's bits and not
            // from the main stream's as in aux_count. read_handle_references relies on its caller
            // for this limit.
            const std::uint32_t count = dwg_bounded_count(aux_bl(set), DWG_ID_BUFFER_MAX_HANDLES,
                                                          dwg_handle_bits_left(set), DWG_MIN_BITS_H);
            buffer.ids.reserve(count);
            read_handle_references(set, count, buffer.ids);
            return buffer;
        }
        case AuxiliaryKind::LayerIndex: {
            IndexLayerIndex index;
            index.timestamp = aux_timestamp(set);
            std::uint32_t count = aux_count(set, DWG_LAYER_INDEX_MAX_ENTRIES, AUX_LAYER_ENTRY_MIN_BITS);
            // Each entry takes bits from two streams, a BL from the main one and a reference from
            // the handle one, so the scarcer stream decides. With 60 main bits left no more than
            // 30 entries fit, and fewer if the handles run short. The result never exceeds the old
            // count, so it still fits 32 bits.
            count = std::min<std::uint64_t>(count, dwg_handle_bits_left(set) / DWG_MIN_BITS_H);
            index.entries.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                LayerIndexEntry entry;
                entry.count = aux_bl(set);
                entry.layer_name = dwg_read_set_text(set);
                entry.ids_handle = read_handle_reference(set);
                index.entries.push_back(std::move(entry));
            }
            return index;
        }
        case AuxiliaryKind::BreakData: {
            IndexBreakData data;
            break_value = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
            const std::uint32_t count = aux_count(set, DWG_BREAK_DATA_MAX_ITEMS, AUX_BREAK_ITEM_MIN_BITS);
            data.refs.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                BreakPointRef ref;
                ref.short_1 = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
                ref.flag = dwg_read_bit(set.main) != 0;
                ref.value_71 = aux_bl(set);
                ref.value_72 = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
                ref.value_91 = aux_bl(set);
                ref.point_1 = dwg_read_3bd(set.main);
                ref.point_2 = dwg_read_3bd(set.main);
                ref.short_3 = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
                data.refs.push_back(ref);
            }
            // Both references follow each other in the handle stream, so swapping these two reads
            // would swap the handles.
            data.reference_handle = read_handle_reference(set);
            data.second_handle = read_handle_reference(set);
            return data;
        }
        case AuxiliaryKind::CellStyleMap: {
            IndexCellStyleMap map;
            const std::uint32_t count =
                aux_count(set, DWG_CELL_STYLE_MAP_MAX_STYLES, AUX_CELL_STYLE_ENTRY_MIN_BITS);
            map.styles.reserve(count);
            // A style may take far more than its 8-bit minimum, so the bits can be used up before
            // `count` is reached. The check before each style then ends the list early, and the
            // map holds fewer styles than the record states.
            for (std::uint32_t i = 0; i < count && dwg_main_bits_left(set) >= AUX_CELL_STYLE_ENTRY_MIN_BITS;
                 ++i)
                map.styles.push_back(decode_cell_style(set));
            return map;
        }
        case AuxiliaryKind::TableGeometry: {
            IndexTableGeometry geometry;
            geometry.value_90 = aux_bl(set);
            geometry.value_91 = aux_bl(set);
            const std::uint32_t count =
                aux_count(set, DWG_TABLE_GEOMETRY_MAX_CELLS, AUX_GEOMETRY_CELL_MIN_BITS);
            geometry.cells.reserve(count);
            // The cells share the record's bits with their contents: none is read once too few are left.
            for (std::uint32_t i = 0; i < count && dwg_main_bits_left(set) >= AUX_GEOMETRY_CELL_MIN_BITS; ++i)
                geometry.cells.push_back(aux_geometry_cell(set));
            return geometry;
        }
        // From here on the name alone decides the result: nothing is read, and the streams stay
        // where they stood.
        case AuxiliaryKind::BreakPointRef:
            return IndexOther{};
        case AuxiliaryKind::AcdsRecord:
            return IndexAcdsRecord{};
        case AuxiliaryKind::AcdsSchema:
            return IndexAcdsSchema{};
        case AuxiliaryKind::LongTransaction:
            return IndexLongTransaction{};
        case AuxiliaryKind::PartialViewingFilter:
            return IndexPartialViewingFilter{};
    }
    // Every enumerator returns inside the switch; this covers a value outside the enumeration, so
    // that the function always returns an object.
    return IndexOther{};
}

}  // namespace

// Gives nullopt for a name that is not in the table, before any bit is read, so the streams are
// then still unmoved. Letter case does not matter: "Layer_Index" finds the LAYER_INDEX row.
std::optional<IndexObject> decode_auxiliary_object(DwgStreamSet& streams, std::string_view name) {
    const std::string upper = platform::to_upper(name);
    const auto found = std::find_if(AUXILIARY_NAMES.begin(), AUXILIARY_NAMES.end(),
                                    [&](const auto& row) { return row.first == upper; });
    if (found == AUXILIARY_NAMES.end()) return std::nullopt;
    IndexObject object;
    // The call fills `object.break_value` through the reference while its return value sets only
    // `kind`, so the assignment does not overwrite the break value.
    object.kind = aux_read_kind(streams, found->second, object.break_value);
    return object;
}

}  // namespace cad
