// The shared loop of the index and bookkeeping objects (INDEX, IDBUFFER, LAYER_INDEX, BREAKDATA,
// TABLEGEOMETRY, CELLSTYLEMAP and the names without data of their own). Every value is taken from
// the pair as it comes: handles trimmed (0 when the text is not a handle), reals and integers from
// the pair's number (0 when it has none of the right size).

#include <cmath>
#include <limits>
#include <string>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

Handle pair_handle(const DxfPair& pair) {
    return dxf_handle_trimmed_or_zero(pair.text);
}

// Converting a double outside the integer range is undefined in C++, so the limits are tested
// before the cast: 3e9 gives 2147483647. NaN is handled first because it compares false with both
// limits and would reach the cast.
std::int32_t clamp_to_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// The pointer is valid only until the vector grows, so it is fetched again for each pair and not
// kept.
template <class T>
T* last_of(std::vector<T>& items) {
    return items.empty() ? nullptr : &items.back();
}

// The state of a cell style map: the last opening block marker, the margin index, the current
// edge mask, whether a grid was started since the last grid end, and the last grid of the current
// style.
struct CellStyleMapState {
    // Empty between blocks, which is the only state in which a new style may start.
    std::string marker;
    std::size_t margin_index = 0;
    std::uint32_t edge_mask = 0;
    bool grid_started = false;
    // Points into the last style of the map, so it must be cleared or replaced before the list of
    // styles grows.
    CellBorder* last_grid = nullptr;
};

// These values stand for whatever the style's pairs do not set; the later pairs overwrite them one
// by one.
NamedCellStyle new_named_cell_style() {
    NamedCellStyle s;
    s.style.background_color = EntityColor::by_layer();
    s.style.content_color = EntityColor::by_block();
    s.style.horizontal_margin = 0.0;
    s.style.vertical_margin = 0.0;
    s.style.right_margin = 0.0;
    s.style.bottom_margin = 0.0;
    s.style.format_value_type = 512;
    s.style.alignment = 5;
    return s;
}

// A new grid line of a cell style under `mask`: a single edge bit of 1 to 8 takes its border slot,
// any other mask is an extra border.
CellBorder* append_grid(CellStyle& style, std::uint32_t mask) {
    CellBorder grid;
    grid.line_weight = LineWeight{LineWeightKind::ByBlock, 0};
    grid.color = EntityColor::by_block();
    grid.invisible = true;  // the visible flag starts clear
    // The masks accumulate: grids under 1 and then 4 leave 5 in edge_flags.
    style.edge_flags |= mask;
    CellBorder* slot = nullptr;
    switch (mask) {
        case 1:
            slot = &style.top_border;
            break;
        case 2:
            slot = &style.right_border;
            break;
        case 4:
            slot = &style.bottom_border;
            break;
        case 8:
            slot = &style.left_border;
            break;
        default:
            // The returned pointer leads into extra_borders, and a further extra border may move
            // it. The callers store each new result over the previous pointer.
            style.extra_borders.emplace_back(mask, grid);
            return &style.extra_borders.back().second;
    }
    *slot = grid;
    // The whole slot was overwritten, so a second grid for the same edge starts from the defaults
    // again and does not inherit from the first.
    return slot;
}

// Margins carry no code of their own and are told apart by position within their block. The sixth
// value and any beyond it go to the vertical spacing.
double* margin_slot(CellStyle& style, std::size_t index) {
    switch (index) {
        case 0:
            return &style.horizontal_margin;
        case 1:
            return &style.vertical_margin;
        case 2:
            return &style.right_margin;
        case 3:
            return &style.bottom_margin;
        case 4:
            return &style.horizontal_spacing;
        default:
            return &style.vertical_spacing;
    }
}

EntityColor pair_color(const DxfPair& pair) {
    // A 420 holds a packed true color, and the other code passed here, 62, a color index. Without
    // a 16-bit number the index is 256, which stands for by-layer.
    if (pair.code == 420) {
        const auto v = pair.number.as_i32();
        return color_from_true_color(v ? static_cast<std::uint32_t>(*v) : 0U);
    }
    return color_from_aci(pair.number.as_i16().value_or(256));
}

LineWeight grid_line_weight(const DxfPair& pair) {
    return dxf_grid_line_weight(dxf_i32_or_zero(pair));
}

// A small state machine: texts under code 1 open a block and 309 closes it, and the open block
// decides what a shared code such as 90 or 40 means. The style being filled is the last one in the
// map.
void read_cell_style_map_pair(const DxfPair& pair, IndexCellStyleMap& map, CellStyleMapState& s) {
    // A view of the state's string, so it must not be read after s.marker changes; the branches
    // that change the marker return at once.
    const std::string_view marker = s.marker;
    // Needs an empty marker, because inside a block a 300 is a style name or a format text, even
    // if it reads the same.
    if (pair.code == 300 && marker.empty() && pair.text == "CELLSTYLE") {
        map.styles.push_back(new_named_cell_style());
        // Adding a style may relocate the earlier ones, and the old grid pointer would then
        // dangle.
        s.last_grid = nullptr;
        return;
    }
    if (pair.code == 95) {
        const auto v = pair.number.as_i32();
        // The mask comes before the grid it applies to, so it is held here until GRIDFORMAT_BEGIN
        // uses it.
        s.edge_mask = v ? static_cast<std::uint32_t>(*v) : 0U;
        return;
    }
    NamedCellStyle* named = last_of(map.styles);
    if (pair.code == 1) {
        s.marker = pair.text;
        // Restarts the positional count; otherwise the margins of a second style would all land in
        // the last slot.
        if (s.marker == "CELLMARGIN_BEGIN") s.margin_index = 0;
        if (s.marker == "GRIDFORMAT_BEGIN") {
            if (named) s.last_grid = append_grid(named->style, s.edge_mask);
            s.grid_started = true;
        }
        return;
    }
    if (pair.code == 309) {
        if (pair.text == "GRIDFORMAT_END") {
            // Cleared so that a following grid without its own 95 does not inherit this edge.
            s.edge_mask = 0;
            // An end without a beginning still adds a grid, under mask 0, which append_grid stores
            // among the extra borders.
            if (!s.grid_started && named) s.last_grid = append_grid(named->style, 0);
            s.grid_started = false;
            // Grid, margin and content blocks are nested in the table format, so their end
            // restores that marker and the table's remaining pairs are understood again.
            s.marker = "TABLEFORMAT_BEGIN";
        } else if (pair.text == "CELLMARGIN_END" || pair.text == "CONTENTFORMAT_END") {
            s.marker = "TABLEFORMAT_BEGIN";
        } else {
            // Any other end text leaves no block open, which makes a new CELLSTYLE possible.
            s.marker.clear();
        }
        return;
    }
    if (!named) return;
    CellStyle& style = named->style;
    // The marker is one string, so at most one of these flags and the grid pointer is set, and at
    // most one of the conditional assignments in each case below takes effect.
    const bool in_style = marker == "CELLSTYLE_BEGIN";
    const bool in_table = marker == "TABLEFORMAT_BEGIN";
    const bool in_content = marker == "CONTENTFORMAT_BEGIN";
    const bool in_margin = marker == "CELLMARGIN_BEGIN";
    CellBorder* grid = marker == "GRIDFORMAT_BEGIN" ? s.last_grid : nullptr;
    switch (pair.code) {
        case 62:
        case 420:
            if (grid) grid->color = pair_color(pair);
            if (in_content) style.content_color = pair_color(pair);
            if (in_table) style.background_color = pair_color(pair);
            return;
        case 300:
            if (in_style) named->name = pair.text;
            if (in_content) style.format_text = pair.text;
            return;
        case 40:
            // The index advances with each value: the first 40 sets the horizontal margin, the
            // second the vertical, then right, bottom and the two spacings.
            if (in_margin) *margin_slot(style, s.margin_index++) = dxf_real_or_zero(pair);
            if (grid) grid->spacing = dxf_real_or_zero(pair);
            if (in_content) style.rotation = dxf_real_or_zero(pair);
            return;
        case 90:
            if (in_style) named->id = dxf_i32_or_zero(pair);
            if (in_table) named->table_values[0] = dxf_i32_or_zero(pair);
            if (in_content) style.format_override_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            // The same 90 is a style id, a table value, a content flag word or a grid flag word,
            // depending on the block.
            if (grid) grid->override_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            return;
        case 91:
            if (in_style) named->style_class = dxf_i32_or_zero(pair);
            if (in_table) named->table_values[1] = dxf_i32_or_zero(pair);
            if (in_content) style.format_property_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            // Only the low 16 bits count and anything but 2 becomes 1: 65538 is 0x10002 and gives
            // 2, while 0 gives 1.
            if (grid)
                grid->border_type =
                    (static_cast<std::uint32_t>(dxf_i32_or_zero(pair)) & 0xFFFFU) == 2 ? 2 : 1;
            return;
        case 92:
            if (in_table) named->table_values[2] = dxf_i32_or_zero(pair);
            if (in_content) style.format_value_type = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            if (grid) grid->line_weight = grid_line_weight(pair);
            return;
        case 93:
            if (in_table) named->table_values[3] = dxf_i32_or_zero(pair);
            if (in_content) style.format_unit_type = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            if (grid) grid->invisible = dxf_i32_or_zero(pair) != 0;
            return;
        case 94:
            if (in_content) style.alignment = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            return;
        case 340:
            if (in_content) style.text_style_handle = pair_handle(pair);
            if (grid) grid->linetype_handle = pair_handle(pair);
            return;
        case 140:
            // This code and the three after it have a single meaning here, so they are taken
            // whatever block is open.
            style.block_scale = dxf_real_or_zero(pair);
            return;
        case 144:
            style.text_height = dxf_real_or_zero(pair);
            return;
        case 170:
            named->value_170 = dxf_i16_or_zero(pair);
            return;
        case 171:
            named->value_171 = dxf_i16_or_zero(pair);
            return;
        default:
            return;
    }
}

// The state of the whole loop: the current subclass and 102 group, whether the owner was taken,
// and the pending layer entry of a layer index.
struct IndexObjectState {
    std::string subclass;
    std::string group_102;
    bool owner_seen = false;
    // Tells the first 90 of a layer index, which is dropped, from the later ones, which are entry
    // counts.
    bool first_90_seen = false;
    // Has a value from an 8 until the 360 that completes the entry; an empty name still counts as
    // pending.
    std::optional<std::string> pending_layer;
    std::int32_t pending_count = 0;
    CellStyleMapState cell_styles;
};

void set_point_coordinate(Point3& p, std::int32_t axis, double v) {
    if (axis == 0) p.x = v;
    if (axis == 1) p.y = v;
    if (axis == 2) p.z = v;
}

void read_point_pair(const DxfPair& pair, IndexObject& o, const IndexObjectState& s) {
    // The tens digit gives the axis and the units digit the point: 21 gives 2 - 1 = 1, the y axis,
    // and a units digit of 1, the second point.
    const std::int32_t axis = (pair.code % 100) / 10 - 1;  // 10, 11 x; 20, 21 y; 30, 31 z
    const bool second = pair.code % 10 == 1;
    const double v = dxf_real_or_zero(pair);
    if (auto* geometry = std::get_if<IndexTableGeometry>(&o.kind)) {
        TableGeometryCell* cell = last_of(geometry->cells);
        if (!cell) return;
        // The x of the first point opens a new content, so it must precede the other coordinates;
        // those arriving before it in a cell are dropped.
        if (pair.code == 10) {
            cell->contents.push_back(TableGeometryContent{});
            cell->contents.back().point_1.x = v;
            return;
        }
        TableGeometryContent* content = last_of(cell->contents);
        if (content) set_point_coordinate(second ? content->point_2 : content->point_1, axis, v);
    } else if (auto* data = std::get_if<IndexBreakData>(&o.kind)) {
        // Coordinates count only inside a break point reference, whose entry was added when its
        // 100 was read.
        if (s.subclass != "AcDbBreakPointRef") return;
        BreakPointRef* ref = last_of(data->refs);
        if (ref) set_point_coordinate(second ? ref->point_2 : ref->point_1, axis, v);
    }
}

// Routes one pair by code and by the kind the object holds. The pointers for other kinds are null,
// so a null test doubles as a kind test, and they are looked up again for each pair because the
// lists they lead into may have grown.
void read_index_pair(const DxfPair& pair, IndexObject& o, IndexObjectState& s) {
    auto* geometry = std::get_if<IndexTableGeometry>(&o.kind);
    auto* break_data = std::get_if<IndexBreakData>(&o.kind);
    auto* layers = std::get_if<IndexLayerIndex>(&o.kind);
    auto* style_map = std::get_if<IndexCellStyleMap>(&o.kind);
    const bool in_break_ref = break_data && s.subclass == "AcDbBreakPointRef";
    TableGeometryCell* cell = geometry ? last_of(geometry->cells) : nullptr;
    TableGeometryContent* content = cell ? last_of(cell->contents) : nullptr;
    BreakPointRef* ref = in_break_ref ? last_of(break_data->refs) : nullptr;
    switch (pair.code) {
        case 5:
            o.common.handle = pair_handle(pair);
            return;
        case 100:
            s.subclass = pair.text;
            // Each such subclass marker starts another reference, which the 91, 71, 72 and
            // coordinate pairs after it fill.
            if (break_data && pair.text == "AcDbBreakPointRef") break_data->refs.push_back(BreakPointRef{});
            return;
        case 102:
            s.group_102 = pair.text;
            return;
        case 330:
            // Outside the reactor group the first 330 is the owner. What a later one means depends
            // on the kind: the current cell's handle, one more id of a buffer, or the reference of
            // the break data.
            if (s.group_102 == "{ACAD_REACTORS") {
                o.common.reactors.push_back(pair_handle(pair));
            } else if (!s.owner_seen) {
                o.common.owner = pair_handle(pair);
                s.owner_seen = true;
            } else if (cell) {
                cell->handle = pair_handle(pair);
            } else if (auto* buffer = std::get_if<IndexIdBuffer>(&o.kind)) {
                buffer->ids.push_back(pair_handle(pair));
            } else if (break_data) {
                break_data->reference_handle = pair_handle(pair);
            }
            return;
        case 331:
            if (break_data) break_data->reference_handle = pair_handle(pair);
            return;
        case 360:
            // The group is tested first, since a layer index uses the same code for both its
            // dictionary and its entries.
            if (s.group_102 == "{ACAD_XDICTIONARY") {
                o.common.xdictionary = pair_handle(pair);
            } else if (layers && s.subclass == "AcDbLayerIndex") {
                layers->entries.push_back(LayerIndexEntry{s.pending_layer.value_or(std::string()),
                                                          pair_handle(pair), s.pending_count});
                // Both parts are reset so that an entry without its own name or count gets an
                // empty name and 0, not the values of the one before.
                s.pending_layer.reset();
                s.pending_count = 0;
            }
            return;
        case 8:
            if (layers) s.pending_layer = pair.text;
            return;
        case 90:
            if (layers) {
                // A count may come before or after its handle. For 8, 90, 360 it waits as pending;
                // for 8, 360, 90 no name is pending any more and it goes to the entry just added.
                if (!s.first_90_seen) {
                    s.first_90_seen = true;
                } else if (s.pending_layer) {
                    s.pending_count = dxf_i32_or_zero(pair);
                } else if (!layers->entries.empty()) {
                    layers->entries.back().count = dxf_i32_or_zero(pair);
                }
            }
            if (geometry) geometry->value_90 = dxf_i32_or_zero(pair);
            // Leaves the switch and does not return, as do 91, 93, 40, 95 and the default, because
            // the cell style map uses these codes too and is served after the switch.
            break;
        case 91:
            if (geometry) geometry->value_91 = dxf_i32_or_zero(pair);
            if (ref) ref->value_91 = dxf_i32_or_zero(pair);
            break;
        case 93:
            // A 93 opens a new cell; the handle, reals and contents that follow belong to it until
            // the next 93.
            if (geometry)
                geometry->cells.push_back(TableGeometryCell{dxf_i32_or_zero(pair), 0.0, 0.0, 0, {}});
            break;
        case 40:
            // Without a real number the timestamp is left as it was, not set to the zero date.
            if (auto* index = std::get_if<IndexPlain>(&o.kind); index && pair.number.as_double())
                index->timestamp = dxf_split_julian_date(dxf_real_or_zero(pair));
            if (layers && pair.number.as_double())
                layers->timestamp = dxf_split_julian_date(dxf_real_or_zero(pair));
            if (cell) cell->real_40 = dxf_real_or_zero(pair);
            break;
        case 41:
            if (cell) cell->real_41 = dxf_real_or_zero(pair);
            return;
        case 10:
        case 20:
        case 30:
        case 11:
        case 21:
        case 31:
            read_point_pair(pair, o, s);
            return;
        case 43:
        case 44:
        case 45:
        case 46:
            if (content) {
                // The order must match the codes, as code minus 43 is the index: 45 gives 2, which
                // is real_45.
                double* reals[] = {&content->real_43, &content->real_44, &content->real_45,
                                   &content->real_46};
                *reals[pair.code - 43] = dxf_real_or_zero(pair);
            }
            return;
        case 95:
            if (content) content->value_95 = dxf_i32_or_zero(pair);
            break;
        case 70:
            // The subclass test keeps a 70 from another section of the object out of the break
            // value.
            if (break_data && s.subclass == "AcDbBreakData") o.break_value = dxf_i16_or_zero(pair);
            return;
        case 71:
            if (ref) ref->value_71 = dxf_i32_or_zero(pair);
            return;
        case 72:
            if (ref) ref->value_72 = dxf_i16_or_zero(pair);
            return;
        default:
            break;
    }
    if (style_map) read_cell_style_map_pair(pair, *style_map, s.cell_styles);
}

}  // namespace

// The whole days are the floor and the rest is scaled to milliseconds of a day: 2451545.25 gives
// 2451545 and 21600000. Floor keeps the remainder non-negative for negative dates as well. An
// infinite date clamps the days, and its NaN remainder becomes 0.
IndexTimestamp dxf_split_julian_date(double julian_date) {
    const double days = std::floor(julian_date);
    return IndexTimestamp{clamp_to_i32(days), clamp_to_i32(std::round((julian_date - days) * 86400000.0))};
}

Result<IndexObject> dxf_read_object_simple(DxfPairReader& reader, std::string_view name) {
    IndexObject o;
    // The kind must be set before the first pair, as read_index_pair decides by the alternative it
    // finds there and does not change it.
    o.kind = index_object_kind_of(name);
    IndexObjectState state;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) { read_index_pair(pair, o, state); });
    if (!read) return std::move(read).error();
    return o;
}

}  // namespace cad
