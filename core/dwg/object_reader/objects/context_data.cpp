/*
 * Turns an annotation context record into a typed payload plus the handle of its scale. The
 * upper-cased class name is looked up in a table whose row gives the field layout and, for
 * dimensions, the variant; the layout then picks one branch that reads its fields in stored order.
 * Small readers shared by several layouts cover the MText, text and hatch parts. Each branch also
 * reads the scale handle itself, because its place among the record's handles differs from layout
 * to layout. List counts are limited before memory is reserved for them.
 */
#include "core/dwg/object_reader/objects/context_data.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/multileader.h"

namespace cad {

namespace {

// The distinct field layouts. Several class names can share one, as the six dimension classes do,
// so this is kept apart from the names.
enum class ContextLayout : std::uint8_t {
    MLeader,
    AnnotScale,
    BlkRef,
    Text,
    MText,
    Dimension,
    MTextAttribute,
    Leader,
    Fcf,
    HatchScale,
    HatchView,
};

// One supported class. The dimension member matters for the Dimension layout alone; other rows
// leave it at its default, which nobody reads.
struct ContextRow {
    std::string_view name;
    ContextLayout layout;
    DimensionContextKind dimension = DimensionContextKind::Aligned;
};

// Names are compared exactly, so they must stay in upper case. A new class needs a row here, and a
// new layout also a case in cd_read_payload; the array size has to grow with the rows.
constexpr std::array<ContextRow, 16> CONTEXT_ROWS{{
    {"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", ContextLayout::MLeader},
    {"ACDB_ANNOTSCALEOBJECTCONTEXTDATA_CLASS", ContextLayout::AnnotScale},
    {"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", ContextLayout::BlkRef},
    {"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", ContextLayout::Text},
    {"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", ContextLayout::MText},
    {"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::Aligned},
    {"ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::Angular},
    {"ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::Diametric},
    {"ACDB_RADIMOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::Radial},
    {"ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::RadialLarge},
    {"ACDB_ORDDIMOBJECTCONTEXTDATA_CLASS", ContextLayout::Dimension, DimensionContextKind::Ordinate},
    {"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", ContextLayout::MTextAttribute},
    {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", ContextLayout::Leader},
    {"ACDB_FCFOBJECTCONTEXTDATA_CLASS", ContextLayout::Fcf},
    {"ACDB_HATCHSCALECONTEXTDATA_CLASS", ContextLayout::HatchScale},
    {"ACDB_HATCHVIEWCONTEXTDATA_CLASS", ContextLayout::HatchView},
}};

// Fewest main-stream bits of the list items.
constexpr std::uint64_t CD_POINT_MIN_BITS = 6;
constexpr std::uint64_t CD_PATTERN_LINE_MIN_BITS = 12;  // 5 BD, BS
constexpr std::uint64_t CD_BL_MIN_BITS = 2;

double cd_bd(DwgStreamSet& s) {
    return dwg_read_bit_double(s.main);
}
std::int32_t cd_bl(DwgStreamSet& s) {
    return static_cast<std::int32_t>(dwg_read_bit_long(s.main));
}
std::int16_t cd_bs(DwgStreamSet& s) {
    return static_cast<std::int16_t>(dwg_read_bit_short(s.main));
}
bool cd_b(DwgStreamSet& s) {
    return dwg_read_bit(s.main) != 0;
}
Point2 cd_rd2(DwgStreamSet& s) {
    return dwg_read_2rd(s.main);
}

// A count made non-negative, capped, and never more than the main stream can hold.
std::uint32_t cd_count(DwgStreamSet& s, std::int64_t count, std::uint32_t cap, std::uint64_t item_bits) {
    return dwg_bounded_count(count, cap, dwg_main_bits_left(s), item_bits);
}

// The column data behind a column type; absent for type 0.
std::optional<MTextColumns> cd_read_columns(DwgStreamSet& s, std::int32_t column_type) {
    // Type 0 means no column fields are stored at all, so reading any would shift the rest of the
    // record.
    if (column_type == 0) return std::nullopt;
    MTextColumns columns;
    columns.column_count = cd_bl(s);
    columns.value_44 = cd_bd(s);
    columns.value_45 = cd_bd(s);
    columns.flag_73 = cd_b(s);
    columns.flag_74 = cd_b(s);
    // Heights are stored for type 2 with flag_73 clear; in other cases the record goes on directly
    // after flag_74.
    if (column_type == 2 && !columns.flag_73) {
        // No fixed cap applies here, just the bits left. The member column_count keeps the stored
        // number, so it can differ from the size of column_heights, for example -1 beside an empty
        // list.
        const std::uint32_t n =
            cd_count(s, columns.column_count, std::numeric_limits<std::uint32_t>::max(), DWG_MIN_BITS_BD);
        columns.column_heights.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            columns.column_heights.push_back(cd_bd(s));
    }
    return columns;
}

// BL, 10 BD, BL column type and the columns.
MTextContext cd_read_mtext(DwgStreamSet& s) {
    MTextContext m;
    m.value_70 = cd_bl(s);
    m.insertion_point = dwg_read_3bd(s.main);
    m.x_direction = dwg_read_3bd(s.main);
    m.value_40 = cd_bd(s);
    m.value_41 = cd_bd(s);
    m.value_42 = cd_bd(s);
    m.value_43 = cd_bd(s);
    m.column_kind = cd_bl(s);
    // The type just read decides whether column fields follow, so it must be read before this
    // call.
    m.columns = cd_read_columns(s, m.column_kind);
    return m;
}

// BS, BD, four RD.
void cd_read_text_fields(DwgStreamSet& s, std::int16_t& value_70, double& rotation, Point2& insertion,
                         Point2& alignment) {
    value_70 = cd_bs(s);
    rotation = cd_bd(s);
    insertion = cd_rd2(s);
    alignment = cd_rd2(s);
}

// Reads the fields common to all dimension kinds, then the points of the given kind. Points a kind
// doesn't store keep their default, so a consumer must look at kind before using point_11,
// point_12 or point_13.
DimensionContext cd_read_dimension(DwgStreamSet& s, DimensionContextKind kind) {
    DimensionContext d;
    d.kind = kind;
    d.point_10 = cd_rd2(s);
    d.flag_294 = cd_b(s);
    d.value_140 = cd_bd(s);
    d.flag_298 = cd_b(s);
    d.flag_291 = cd_b(s);
    d.flag_70 = cd_b(s);
    d.flag_292 = cd_b(s);
    d.flag_71 = cd_b(s);
    d.flag_293 = cd_b(s);
    // A whole raw byte between single-bit flags; reading it as a bit would misplace the three
    // flags after it and the points.
    d.value_280 = dwg_read_raw_char(s.main);
    d.flag_295 = cd_b(s);
    d.flag_296 = cd_b(s);
    d.flag_297 = cd_b(s);
    switch (kind) {
        case DimensionContextKind::Aligned:
        case DimensionContextKind::Angular:
        case DimensionContextKind::Radial:
            d.point_11 = dwg_read_3bd(s.main);
            break;
        case DimensionContextKind::Diametric:
        case DimensionContextKind::Ordinate:
            d.point_11 = dwg_read_3bd(s.main);
            d.point_12 = dwg_read_3bd(s.main);
            break;
        // This kind fills point_12 and point_13 and leaves point_11 unset, unlike the other kinds,
        // which all start with point_11.
        case DimensionContextKind::RadialLarge:
            d.point_12 = dwg_read_3bd(s.main);
            d.point_13 = dwg_read_3bd(s.main);
            break;
    }
    return d;
}

// Pattern lines, four BD and the BL values of the hatch contexts.
HatchContextData cd_read_hatch(DwgStreamSet& s) {
    HatchContextData h;
    // The argument cd_bs(s) is evaluated before cd_count runs, so the remaining bits are measured
    // behind the count. With 120 bits left, at most 10 lines of 12 bits are accepted.
    const std::uint32_t lines =
        cd_count(s, cd_bs(s), DWG_CONTEXT_MAX_PATTERN_LINES, CD_PATTERN_LINE_MIN_BITS);
    h.pattern_lines.reserve(lines);
    // The lines share the record's bits with their dashes: none is read once too few are left.
    for (std::uint32_t i = 0; i < lines && dwg_main_bits_left(s) >= CD_PATTERN_LINE_MIN_BITS; ++i) {
        HatchPatternLine line;
        line.angle = cd_bd(s);
        line.base_point.x = cd_bd(s);
        line.base_point.y = cd_bd(s);
        line.offset.x = cd_bd(s);
        line.offset.y = cd_bd(s);
        // Each line carries its own dash count, bounded again by what is left at this point. A
        // long dash list may use up bits that the line count above had reckoned with, which is why
        // the outer loop checks again.
        const std::uint32_t dashes = cd_count(s, cd_bs(s), DWG_CONTEXT_MAX_DASHES, DWG_MIN_BITS_BD);
        line.dash_lengths.reserve(dashes);
        for (std::uint32_t j = 0; j < dashes; ++j)
            line.dash_lengths.push_back(cd_bd(s));
        h.pattern_lines.push_back(std::move(line));
    }
    h.value_40 = cd_bd(s);
    h.point_10 = dwg_read_3bd(s.main);
    const std::uint32_t values = cd_count(s, cd_bl(s), DWG_CONTEXT_MAX_HATCH_VALUES, CD_BL_MIN_BITS);
    h.values_90.reserve(values);
    for (std::uint32_t i = 0; i < values; ++i)
        h.values_90.push_back(cd_bl(s));
    return h;
}

// Reads the text fields, then optionally a complete MText stored inside the attribute. Main-stream
// data comes first and handles last, so the embedded object's reactor count and dictionary flag
// are carried in locals until its handles can be read.
MTextAttributeContext cd_read_mtext_attribute(DwgStreamSet& s, Handle& scale) {
    MTextAttributeContext a;
    cd_read_text_fields(s, a.value_70, a.rotation, a.insertion_point, a.alignment_point);
    a.has_embedded_mtext = cd_b(s);
    std::uint32_t reactors = 0;
    bool no_xdictionary = false;
    if (a.has_embedded_mtext) {
        EmbeddedMTextContext e;
        // Clamped to a range but not to the bits left: -5 becomes 0 and 200000 becomes 100000.
        reactors =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(cd_bl(s), 0, DWG_CONTEXT_MAX_REACTORS));
        no_xdictionary = cd_b(s);
        // The bit exists from AC1027 on and its value is dropped; it must still be consumed to
        // keep value_70 and the fields after it in place.
        if (s.header.version >= DwgVersion::AC1027) cd_b(s);
        e.value_70 = cd_bs(s);
        e.flag_290 = cd_b(s);
        e.mtext = cd_read_mtext(s);
        a.embedded_mtext = std::move(e);
    }
    // The attribute's own scale handle precedes the handles of the embedded object, so this read
    // must stay ahead of the block below.
    scale = read_handle_reference(s);
    if (a.embedded_mtext) {
        // A scratch target for the embedded object's common handles. It is discarded, and just the
        // returned handle is kept, as the embedded scale.
        ObjectCommon handles;
        a.embedded_mtext->scale_handle = read_common_object_handles(s, handles, reactors, no_xdictionary);
    }
    return a;
}

LeaderContext cd_read_leader(DwgStreamSet& s) {
    LeaderContext l;
    // A negative count gives an empty vertex list; the three points and the flag behind it are
    // read all the same.
    const std::uint32_t n = cd_count(s, cd_bl(s), DWG_CONTEXT_MAX_LEADER_POINTS, CD_POINT_MIN_BITS);
    l.vertices.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        l.vertices.push_back(dwg_read_3bd(s.main));
    l.point_11 = dwg_read_3bd(s.main);
    l.flag_290 = cd_b(s);
    l.point_12 = dwg_read_3bd(s.main);
    l.point_13 = dwg_read_3bd(s.main);
    return l;
}

// Returns the fields as the payload variant and delivers the scale handle through the reference.
// Handles must be taken in stored order, so a branch with a further handle has to read it after
// the scale.
ContextDataPayload cd_read_payload(DwgStreamSet& s, const ContextRow& row, DwgFormatFamily family,
                                   Handle& scale) {
    switch (row.layout) {
        case ContextLayout::MLeader: {
            // Here the scale is read ahead of the multileader data, while the other layouts read
            // their fields first.
            scale = read_handle_reference(s);
            Result<MLeaderContextData> data = decode_mleader_context_data(s, family, true);
            // This function returns a plain payload, so a failed multileader decode leaves as an
            // exception. decode_context_data doesn't catch it, and its caller has to.
            if (!data) throw data.error();
            return std::move(data->context);
        }
        case ContextLayout::AnnotScale:
            scale = read_handle_reference(s);
            // The layout has no fields of its own, so the empty payload just marks the kind.
            return AnnotScaleContext{};
        case ContextLayout::BlkRef: {
            BlkRefContext c;
            c.rotation = cd_bd(s);
            c.insertion_point = dwg_read_3bd(s.main);
            c.x_scale = cd_bd(s);
            c.y_scale = cd_bd(s);
            c.z_scale = cd_bd(s);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::Text: {
            TextContext c;
            cd_read_text_fields(s, c.value_70, c.rotation, c.insertion_point, c.alignment_point);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::MText: {
            MTextContext c = cd_read_mtext(s);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::Dimension: {
            DimensionContext c = cd_read_dimension(s, row.dimension);
            scale = read_handle_reference(s);
            // The block handle follows the scale handle; swapping the two reads would exchange
            // their values.
            c.block_handle = read_handle_reference(s);
            return c;
        }
        case ContextLayout::MTextAttribute:
            return cd_read_mtext_attribute(s, scale);
        case ContextLayout::Leader: {
            LeaderContext c = cd_read_leader(s);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::Fcf: {
            FcfContext c;
            c.insertion_point = dwg_read_3bd(s.main);
            c.x_direction = dwg_read_3bd(s.main);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::HatchScale: {
            HatchContextData c = cd_read_hatch(s);
            c.flag_290 = cd_b(s);
            scale = read_handle_reference(s);
            return c;
        }
        case ContextLayout::HatchView: {
            HatchViewContext c;
            c.hatch = cd_read_hatch(s);
            // The hatch part's own flag comes right behind its value list and is separate from the
            // view context's flag_290, which is read after the angle.
            c.hatch.flag_290 = cd_b(s);
            c.point_10 = dwg_read_3bd(s.main);
            c.angle_51 = cd_bd(s);
            c.flag_290 = cd_b(s);
            scale = read_handle_reference(s);
            c.handle_330 = read_handle_reference(s);
            return c;
        }
    }
    // Every layout returns inside the switch, so this just gives the function a result after it.
    return AnnotScaleContext{};
}

}  // namespace

// Answers from the table without touching a stream, so it can be asked before deciding how to read
// a record.
bool context_data_has_layout(std::string_view upper_name) {
    return std::any_of(CONTEXT_ROWS.begin(), CONTEXT_ROWS.end(),
                       [&](const ContextRow& r) { return r.name == upper_name; });
}

std::optional<ObjectContextData> decode_context_data(DwgStreamSet& streams, std::string_view upper_name,
                                                     DwgFormatFamily family) {
    const auto row = std::find_if(CONTEXT_ROWS.begin(), CONTEXT_ROWS.end(),
                                  [&](const ContextRow& r) { return r.name == upper_name; });
    // Returns before any bit is consumed, so the streams still stand behind the common object data
    // for the caller.
    if (row == CONTEXT_ROWS.end()) return std::nullopt;
    ObjectContextData data;
    data.value_70 = cd_bs(streams);
    data.flag_290 = cd_b(streams);
    // The payload reader also fills data.scale_handle, passed by reference.
    data.payload = cd_read_payload(streams, *row, family, data.scale_handle);
    return data;
}

}  // namespace cad
