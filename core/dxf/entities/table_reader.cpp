#include "core/dxf/entities/table_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/associative/assoc_part_readers.h"
#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// A finished cell while the table is read: the fields the DXF form sets, with the style override on
// the heap, so that cells the grid drops at the end cost little while they wait (a table cell of
// the model is several hundred bytes, its 171 pair a few).
struct FinishedCell {
    std::vector<CellContent> contents;
    std::unique_ptr<CellStyle> style;
    double rotation = 0.0;
    double block_scale = 1.0;
    std::uint32_t merged_width = 1;
    std::uint32_t merged_height = 1;
    std::int32_t override_flags = 0;
    std::int32_t extended_flags = 0;
    std::int32_t merged_value = 0;
    std::uint8_t virtual_edge_flags = 0;
    std::uint8_t cell_type = 1;
    std::uint8_t cell_flags = 0;
    bool autofit = false;
};

FinishedCell finished(TableCell&& cell) {
    FinishedCell f;
    f.contents = std::move(cell.contents);
    if (cell.override_style) f.style = std::make_unique<CellStyle>(std::move(*cell.override_style));
    f.rotation = cell.rotation;
    f.block_scale = cell.block_scale;
    f.merged_width = cell.merged_width;
    f.merged_height = cell.merged_height;
    f.override_flags = cell.override_flags;
    f.extended_flags = cell.extended_flags;
    f.merged_value = cell.merged_value;
    f.virtual_edge_flags = cell.virtual_edge_flags;
    f.cell_type = cell.cell_type;
    f.cell_flags = cell.cell_flags;
    f.autofit = cell.autofit;
    return f;
}

TableCell table_cell(FinishedCell&& f) {
    TableCell cell;
    cell.contents = std::move(f.contents);
    if (f.style) cell.override_style.emplace(std::move(*f.style));
    cell.rotation = f.rotation;
    cell.block_scale = f.block_scale;
    cell.merged_width = f.merged_width;
    cell.merged_height = f.merged_height;
    cell.override_flags = f.override_flags;
    cell.extended_flags = f.extended_flags;
    cell.merged_value = f.merged_value;
    cell.virtual_edge_flags = f.virtual_edge_flags;
    cell.cell_type = f.cell_type;
    cell.cell_flags = f.cell_flags;
    cell.autofit = f.autofit;
    return cell;
}

// What the reader keeps for one table besides the table itself.
struct TableState {
    std::optional<TableCell> cell;    // the current cell, from its 171 on
    std::vector<FinishedCell> cells;  // the finished cells, in the order they began
    bool value_block = false;         // from a 301 to the next 304 or 171
    // The attribute-entry pointer: an index into the last content's attributes, set by a 331.
    std::optional<std::size_t> attribute;
    std::string subclass;
    std::vector<double> row_heights;
    std::vector<double> column_widths;
    std::int32_t row_count = 0;
    std::int32_t column_count = 0;
    DxfPointAccumulator insertion;
    DxfPointAccumulator direction;
    DxfPointAccumulator normal;
    DxfProxyGraphics graphics;
    std::size_t pair_count = 1;  // the entity's pairs, its name included: they bound the padding of the rows
};

// The 28x codes of the table are integer codes: a boolean is an integer that is not 0.
std::optional<bool> switch_of(const DxfPair& pair) {
    const auto v = pair.number.as_i16();
    if (!v) return std::nullopt;
    return *v != 0;
}

// Whether `v` is a single bit among bits 0 to `highest_bit`.
bool single_bit_up_to_bit(std::int64_t v, int highest_bit) {
    return v > 0 && v < (std::int64_t{1} << (highest_bit + 1)) && (v & (v - 1)) == 0;
}

CellContent& last_content(TableCell& cell) {
    dxf_default_table_cell_style(cell);
    return cell.contents.back();
}

CellStyle& style_override(TableCell& cell) {
    if (!cell.override_style) cell.override_style.emplace();
    return *cell.override_style;
}

// Bits 0 and 1 of the value flags block the value codes of a value block.
bool values_blocked(const CellContent& content) {
    return (content.value.flags & 3U) != 0;
}

// The text goes to the content's text; a data type of 0 then becomes text.
void append_text(CellContent& content, const std::string& text) {
    content.value.text += text;
    if (content.value.value_type == CellValueType::Untyped) {
        content.value.value_type = CellValueType::String;
        content.value.raw_value_type = 4;
    }
}

void finish_cell(TableState& s) {
    if (s.cell) s.cells.push_back(finished(std::move(*s.cell)));
    s.cell.reset();
}

// 171: the current cell ends, a new one begins (2 a block cell, anything else a text cell).
void open_cell(const DxfPair& pair, TableState& s) {
    finish_cell(s);
    s.cell.emplace();
    const auto v = pair.number.as_integer();
    s.cell->cell_type = v && *v == 2 ? 2 : 1;
    s.value_block = false;
    s.attribute.reset();
}

CellBorder& border_of(CellStyle& style, std::int32_t code) {
    switch (code % 10) {
        case 9:
            return style.top_border;
        case 5:
            return style.right_border;
        case 6:
            return style.bottom_border;
        default:
            return style.left_border;
    }
}

// 331 and 300 of block attributes.
void read_attribute_code(const DxfPair& pair, TableCell& cell, TableState& s) {
    if (pair.code == 331) {
        CellContent& content = last_content(cell);
        const auto h = dxf_handle_trimmed(pair.text);
        if (!h) return;
        s.attribute = content.attributes.size();
        content.attributes.push_back({"", *h, static_cast<std::int32_t>(content.attributes.size())});
        return;
    }
    // 300 needs a content.
    if (cell.contents.empty()) return;
    CellContent& content = cell.contents.back();
    if (s.attribute) {
        if (*s.attribute < content.attributes.size()) content.attributes[*s.attribute].text = pair.text;
    } else {
        content.value.format_text = pair.text;
    }
    s.attribute.reset();
}

// A code of the current cell; false for the codes that keep their entity meaning (8 and 1001).
bool read_cell_code(const DxfPair& pair, TableCell& cell, TableState& s) {
    const auto small = pair.number.as_i16();
    const auto wide = pair.number.as_i32();
    const auto real = pair.number.as_double();
    switch (pair.code) {
        case 8:
        case 1001:
            return false;
        // The cell's own fields.
        case 144:
            if (real) cell.block_scale = *real;
            return true;
        case 145:
            if (real) cell.rotation = *real;
            return true;
        case 172:
            if (small) cell.cell_flags = static_cast<std::uint8_t>(*small & 0xFF);
            return true;
        case 173:
            if (small) cell.merged_value = *small;
            return true;
        case 174:
            if (small) cell.autofit = *small != 0;
            return true;
        case 175:
            if (small) cell.merged_width = static_cast<std::uint32_t>(std::int32_t{*small});
            return true;
        case 176:
            if (small) cell.merged_height = static_cast<std::uint32_t>(std::int32_t{*small});
            return true;
        case 177:
            if (small) cell.override_flags = *small;
            return true;
        case 178:
            if (small) cell.virtual_edge_flags = static_cast<std::uint8_t>(*small & 0xFF);
            return true;
        // The style override.
        case 7:
            style_override(cell).text_style_name = pair.text;
            return true;
        case 170: {
            CellStyle& style = style_override(cell);
            if (small) style.alignment = static_cast<std::uint32_t>(std::int32_t{*small});
            return true;
        }
        case 63:
        case 64:
        case 65:
        case 66:
        case 68:
        case 69: {
            CellStyle& style = style_override(cell);
            const auto color = dxf_color_of_62(pair);
            if (!color) return true;
            if (pair.code == 63) {
                style.background_color = *color;
            } else if (pair.code == 64) {
                style.content_color = *color;
            } else {
                border_of(style, pair.code).color = *color;
            }
            return true;
        }
        case 275:
        case 276:
        case 278:
        case 279: {
            CellStyle& style = style_override(cell);
            if (const auto weight = dxf_line_weight_of_370(pair))
                border_of(style, pair.code).line_weight = *weight;
            return true;
        }
        case 285:
        case 286:
        case 288:
        case 289: {
            CellStyle& style = style_override(cell);
            if (const auto on = switch_of(pair)) border_of(style, pair.code).invisible = !*on;
            return true;
        }
        case 283: {
            CellStyle& style = style_override(cell);
            if (const auto on = switch_of(pair)) style.background_fill = *on;
            return true;
        }
        // Contents.
        case 1: {
            CellContent& content = last_content(cell);
            content.content_type = CellContentType::Value;
            if (!(s.value_block && values_blocked(content))) append_text(content, pair.text);
            return true;
        }
        case 2: {
            CellContent& content = last_content(cell);
            content.content_type = CellContentType::Value;
            append_text(content, pair.text);
            return true;
        }
        case 301: {
            CellContent& content = last_content(cell);
            content.content_type = CellContentType::Value;
            content.value = CellValue{};
            s.value_block = true;
            return true;
        }
        case 340:
        case 344: {
            const auto h = dxf_handle_trimmed(pair.text);
            if (!h) return true;
            CellContent& content = last_content(cell);
            if (pair.code == 340) {
                content.block_handle = *h;
                content.content_type = CellContentType::Block;
            } else {
                if (*h != 0) content.field_handle = *h;
                content.content_type = CellContentType::Field;
            }
            return true;
        }
        case 300:
        case 331:
            read_attribute_code(pair, cell, s);
            return true;
        default:
            break;
    }
    if (!s.value_block) {
        // Outside value blocks 91 and 92 are the cell's flag words, 140 the style's text height.
        if (pair.code == 91) {
            if (wide) cell.override_flags = *wide;
        } else if (pair.code == 92) {
            if (wide) cell.extended_flags = *wide;
        } else if (pair.code == 140) {
            CellStyle& style = style_override(cell);
            if (real) style.text_height = *real;
        }
        return true;
    }
    // The codes of a value block.
    CellContent& content = last_content(cell);
    CellValue& value = content.value;
    const bool blocked = values_blocked(content);
    switch (pair.code) {
        case 90:
            if (wide) {
                value.raw_value_type = static_cast<std::uint32_t>(*wide);
                value.value_type = single_bit_up_to_bit(*wide, 9) ? static_cast<CellValueType>(*wide)
                                                                  : CellValueType::Untyped;
            }
            break;
        case 94:
            if (wide) {
                value.raw_unit_type = static_cast<std::uint32_t>(*wide);
                value.unit_type =
                    single_bit_up_to_bit(*wide, 5) ? static_cast<CellUnitType>(*wide) : CellUnitType::None;
            }
            break;
        case 93:
            if (wide) value.flags = static_cast<std::uint32_t>(*wide);
            break;
        case 92:
            if (wide) value.extended_flags = static_cast<std::uint32_t>(*wide);
            break;
        case 91:
            if (wide && !blocked) value.number = *wide;
            break;
        case 140:
            if (real && !blocked) value.number = *real;
            break;
        case 11:
        case 21:
        case 31:
            if (real && !blocked) value.point[static_cast<std::size_t>(pair.code / 10 - 1)] = *real;
            break;
        case 310:
            if (!blocked) dxf_decode_hex_bytes(value.date_bytes, pair.text);
            break;
        case 330:
            if (const auto h = dxf_handle_trimmed(pair.text)) value.handle = *h;
            break;
        case 302:
            if (value.raw_unit_type != 12) value.value_text = pair.text;
            break;
        default:
            break;
    }
    return true;
}

// Appends a colour, line weight or visibility to border overrides that exist.
template <class V>
void append_border(std::optional<BorderOverrides>& overrides, V entry) {
    if (overrides) overrides->entries.emplace_back(entry);
}

// Replaces (a non-zero flag word) or removes (0) one kind of border overrides.
void set_border_overrides(std::optional<BorderOverrides>& overrides, bool& present, std::int32_t flags) {
    overrides.reset();
    present = flags != 0;
    if (present) overrides = BorderOverrides{static_cast<std::uint32_t>(flags), {}};
}

// The number of set bits among `first` and the two bits above it.
std::size_t bits_of_three(std::uint32_t flags, int first) {
    std::size_t n = 0;
    for (int bit = first; bit < first + 3; ++bit)
        n += (flags >> bit) & 1U;
    return n;
}

// A table-level colour (63 to 66, 68, 69): the override record's content and background colours
// up to the count of their flag bits, else the border colour overrides.
void read_table_color(const DxfPair& pair, TableDetails& d) {
    const auto color = dxf_color_of_62(pair);
    if (!color) return;
    if (d.overrides) {
        TableOverrides& o = *d.overrides;
        if (pair.code == 64 && o.row_colors.size() < bits_of_three(o.override_flags, 5)) {
            o.row_colors.push_back(*color);
            return;
        }
        if (pair.code == 63 && o.row_fill_colors.size() < bits_of_three(o.override_flags, 11)) {
            o.row_fill_colors.push_back(*color);
            return;
        }
    }
    append_border(d.border_color_overrides, *color);
}

// A code with no current cell; false for a code that goes to the entity frame.
Result<bool> read_table_code(DxfPairReader& reader, DxfPair& pair, Table& t, TableState& s) {
    TableDetails& d = *t.details;
    TableOverrides* o = d.overrides ? &*d.overrides : nullptr;
    const auto small = pair.number.as_i16();
    const auto wide = pair.number.as_i32();
    const auto real = pair.number.as_double();
    if (dxf_take_point_axis(s.insertion, pair, 10)) return true;
    if (dxf_take_point_axis(s.normal, pair, 210)) return true;
    switch (pair.code) {
        case 1:
            return true;
        case 2:
            d.block_name = pair.text;
            return true;
        case 7:
            if (o) o->row_text_style_names.push_back(pair.text);
            return true;
        case 40:
        case 41:
            if (o && real) (pair.code == 40 ? o->horizontal_cell_margin : o->vertical_cell_margin) = *real;
            return true;
        case 63:
        case 64:
        case 65:
        case 66:
        case 68:
        case 69:
            read_table_color(pair, d);
            return true;
        case 70:
            if (o && small) o->flow_direction = *small;
            return true;
        case 90:
            if (wide) d.table_value_flags = *wide;
            return true;
        case 91:
            if (wide) s.row_count = std::max(*wide, 0);
            return true;
        case 92:
            if (wide) s.column_count = std::max(*wide, 0);
            return true;
        case 93:
            if (wide) {
                d.overrides.reset();
                d.has_overrides = *wide != 0;
                if (d.has_overrides) {
                    d.overrides.emplace();
                    d.overrides->override_flags = static_cast<std::uint32_t>(*wide);
                }
            }
            return true;
        case 94:
            if (wide) set_border_overrides(d.border_color_overrides, d.has_border_color_overrides, *wide);
            return true;
        case 95:
            if (wide)
                set_border_overrides(d.border_line_weight_overrides, d.has_border_line_weight_overrides,
                                     *wide);
            return true;
        case 96:
            if (wide)
                set_border_overrides(d.border_visibility_overrides, d.has_border_visibility_overrides, *wide);
            return true;
        case 140:
            if (o && real) o->row_text_heights.push_back(*real);
            return true;
        case 170:
            if (o && small) o->row_alignments.push_back(*small);
            return true;
        case 274:
        case 275:
        case 276:
        case 277:
        case 278:
        case 279:
            if (const auto weight = dxf_line_weight_of_370(pair))
                append_border(d.border_line_weight_overrides, *weight);
            return true;
        case 280:
            if (o) {
                if (const auto on = switch_of(pair)) o->title_suppressed = *on;
            } else if (small) {
                d.data_version = *small;
            }
            return true;
        case 281:
            if (o) {
                if (const auto on = switch_of(pair)) o->header_suppressed = *on;
            }
            return true;
        case 283:
            // The file says whether the background colour is on; the record keeps "fill none".
            if (o) {
                if (const auto on = switch_of(pair)) o->row_fill_none.push_back(!*on);
            }
            return true;
        case 284:
        case 285:
        case 286:
        case 287:
        case 288:
        case 289:
            if (const auto on = switch_of(pair)) append_border(d.border_visibility_overrides, *on);
            return true;
        case 343:
            if (const auto h = dxf_handle_trimmed(pair.text)) d.block_record_handle = *h;
            return true;
        case 102: {
            auto group = dxf_read_entity_group(reader, pair, t.common);
            if (!group) return std::move(group).error();
            return true;
        }
        default:
            return false;
    }
}

// Columns from the widths, rows from the heights (padded to the row count, but to no more rows
// than the entity had pairs), and the cells distributed into the rows.
void assemble_grid(Table& t, TableState& s) {
    finish_cell(s);
    for (const double width : s.column_widths) {
        TableColumn column;
        column.width = width;
        t.columns.push_back(std::move(column));
    }
    std::size_t columns = static_cast<std::size_t>(s.column_count);
    if (columns == 0) columns = t.columns.size();
    std::size_t rows =
        std::max(s.row_heights.size(), std::min(static_cast<std::size_t>(s.row_count), s.pair_count));
    s.row_heights.resize(rows, 0.0);
    t.rows.reserve(rows);
    for (const double height : s.row_heights) {
        TableRow row;
        row.height = height;
        t.rows.push_back(std::move(row));
    }
    if (rows == 0) return;
    // Each row takes the next `columns` cells (row 0 all of them when there are no columns), reserved
    // exactly so that the large cell records are not moved while a row grows.
    const std::size_t per_row = columns == 0 ? s.cells.size() : columns;
    for (std::size_t row = 0, first = 0; row < rows && first < s.cells.size(); ++row, first += per_row) {
        const std::size_t count = std::min(per_row, s.cells.size() - first);
        auto& cells = t.rows[row].cells;
        cells.reserve(count);
        for (std::size_t i = first; i < first + count; ++i)
            cells.push_back(table_cell(std::move(s.cells[i])));
    }
}

}  // namespace

Result<Table> dxf_read_entity_acad_table(DxfPairReader& reader) {
    Table t = new_table_grid(Point3{}, 0, 0);
    TableState s;
    auto read = dxf_read_entity_record(reader, t.common, [&](DxfPair& pair) -> Result<bool> {
        ++s.pair_count;
        // Codes of every level.
        switch (pair.code) {
            case 100:
                s.subclass = pair.text;
                return true;
            case 141:
            case 142:
                if (const auto v = pair.number.as_double())
                    (pair.code == 141 ? s.row_heights : s.column_widths).push_back(*v);
                return true;
            case 342:
                if (const auto h = dxf_handle_trimmed(pair.text)) t.details->table_style_handle = *h;
                return true;
            case 171:
                open_cell(pair, s);
                return true;
            case 179:
                s.attribute.reset();
                return true;
            case 304:
                s.value_block = false;
                return true;
            case 92:
            case 160:
            case 310:
                if (s.subclass == "AcDbEntity") return s.graphics.take(pair);
                break;
            case 11:
            case 21:
            case 31:
                if (!s.value_block) {
                    dxf_group_code_axis(s.direction, pair);
                    return true;
                }
                break;
            default:
                break;
        }
        if (s.cell) return read_cell_code(pair, *s.cell, s);
        return read_table_code(reader, pair, t, s);
    });
    if (!read) return std::move(read).error();
    assemble_grid(t, s);
    t.insertion = dxf_accumulated_point(s.insertion).value_or(Point3{});
    dxf_store_point(s.direction, t.horizontal_direction);
    dxf_store_point(s.normal, t.normal);
    s.graphics.store(t.common);
    return t;
}

}  // namespace cad
