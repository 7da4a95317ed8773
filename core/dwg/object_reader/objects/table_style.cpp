#include "core/dwg/object_reader/objects/table_style.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/cell_values.h"

namespace cad {

namespace {

// The smallest border: its BL edge flags.
constexpr std::uint64_t MIN_BITS_CELL_BORDER = 2;
// The smallest list entry of a table style: BL id, then a cell style of BL type, BS data flags,
// BL id, BL class and an empty T name.
constexpr std::uint64_t MIN_BITS_NAMED_CELL_STYLE = 2 + 2 + 2 + 2 + 2 + DWG_MIN_BITS_T;

// The row-style border slots: left, right, top, bottom, horizontal inside, vertical inside.
enum RowBorderSlot : std::size_t { Left = 0, Right = 1, Top = 2, Bottom = 3, InsideH = 4, InsideV = 5 };
// The order in which a row style stores its borders.
constexpr RowBorderSlot ROW_BORDER_ORDER[] = {Top, InsideH, Bottom, Left, InsideV, Right};

// A cell style border as stored, with the line weight as its signed 16-bit number.
struct StoredCellBorder {
    std::uint32_t edge_flags = 0;
    CellBorder border;
    std::int16_t line_weight = -2;
};

struct StoredCellStyle {
    NamedCellStyle named;
    std::uint16_t data_flags = 0;
    std::vector<StoredCellBorder> borders;
};

// The border slot of an edge mask holding a single one of the bits 0x01..0x20; none otherwise.
std::optional<RowBorderSlot> row_slot_of_edge(std::uint32_t edge) {
    switch (edge) {
        case 0x01:
            return Top;
        case 0x02:
            return Right;
        case 0x04:
            return Bottom;
        case 0x08:
            return Left;
        case 0x10:
            return InsideH;
        case 0x20:
            return InsideV;
        default:
            return std::nullopt;
    }
}

StoredCellBorder read_cell_border(DwgStreamSet& set) {
    StoredCellBorder stored;
    stored.edge_flags = dwg_read_bit_long(set.main);
    // A border without edges reads nothing more and keeps the defaults of a ByBlock border.
    stored.border.line_weight = line_weight_from_group_370(-2);
    if (stored.edge_flags == 0) return stored;
    CellBorder& b = stored.border;
    b.override_flags = dwg_read_bit_long(set.main);
    b.border_type = dwg_read_bit_long(set.main) == 2 ? 2 : 1;
    b.color = dwg_read_cmc_color_full(set);
    stored.line_weight = static_cast<std::int16_t>(dwg_read_bit_long(set.main) & 0xFFFFu);
    b.line_weight = line_weight_from_group_370(stored.line_weight);
    const Handle linetype = read_handle_reference(set);
    if (linetype != 0) b.linetype_handle = linetype;
    b.invisible = dwg_read_bit_long(set.main) == 0;
    b.spacing = dwg_read_bit_double(set.main);
    return stored;
}

StoredCellStyle read_cell_style(DwgStreamSet& set) {
    StoredCellStyle stored;
    CellStyle& style = stored.named.style;
    // The values of a style that stores no data.
    style.horizontal_margin = style.vertical_margin = style.right_margin = style.bottom_margin = 0.0;
    style.background_color = EntityColor::by_layer();
    style.content_layout_flags = 0;
    style.alignment = 5;
    style.format_value_type = 512;
    style.style_type = static_cast<std::uint8_t>(dwg_read_bit_long(set.main));
    stored.data_flags = dwg_read_bit_short(set.main);
    if (stored.data_flags != 0) {
        style.property_override_flags = dwg_read_bit_long(set.main);
        style.merge_flags = dwg_read_bit_long(set.main);
        style.background_color = dwg_read_cmc_color_full(set);
        style.content_layout_flags = dwg_read_bit_long(set.main);
        ContentFormat format = decode_content_format(set);
        style.format_override_flags = format.override_flags;
        style.format_property_flags = format.property_flags;
        style.format_value_type = format.value_type;
        style.format_unit_type = format.unit_type;
        style.format_text = std::move(format.format_text);
        style.rotation = format.rotation;
        style.block_scale = format.block_scale;
        style.alignment = format.alignment;
        style.content_color = format.color;
        style.text_style_handle = format.text_style_handle;
        style.text_height = format.text_height;
        style.margin_override_flags = dwg_read_bit_short(set.main);
        if (style.margin_override_flags != 0) {
            style.vertical_margin = dwg_read_bit_double(set.main);
            style.horizontal_margin = dwg_read_bit_double(set.main);
            style.bottom_margin = dwg_read_bit_double(set.main);
            style.right_margin = dwg_read_bit_double(set.main);
            style.horizontal_spacing = dwg_read_bit_double(set.main);
            style.vertical_spacing = dwg_read_bit_double(set.main);
        }
        const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        const std::uint32_t n = dwg_bounded_count(count, DWG_MAX_CELL_STYLE_BORDERS, dwg_main_bits_left(set),
                                                  MIN_BITS_CELL_BORDER);
        stored.borders.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            StoredCellBorder border = read_cell_border(set);
            switch (border.edge_flags) {
                case 0x01:
                    style.top_border = border.border;
                    break;
                case 0x02:
                    style.right_border = border.border;
                    break;
                case 0x04:
                    style.bottom_border = border.border;
                    break;
                case 0x08:
                    style.left_border = border.border;
                    break;
                default:
                    style.extra_borders.emplace_back(border.edge_flags, border.border);
                    break;
            }
            style.edge_flags |= border.edge_flags;
            stored.borders.push_back(std::move(border));
        }
    }
    stored.named.id = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    stored.named.style_class = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    stored.named.name = dwg_read_set_text(set);
    return stored;
}

// The table's own cell style fills the data row and the margins.
void apply_table_cell_style(const StoredCellStyle& stored, TableStyle& style) {
    const CellStyle& cell = stored.named.style;
    // A cell style that stores no margins leaves the table's own (the drawings' DXF twins keep
    // 0.06 there, not the zeros of the cell style).
    if (cell.margin_override_flags != 0) {
        style.horizontal_margin = cell.horizontal_margin;
        style.vertical_margin = cell.vertical_margin;
    }
    TableCellStyle& data = (*style.cell_styles)[0];
    data.data_type = static_cast<std::int32_t>(cell.format_value_type);
    data.unit_type = static_cast<std::int32_t>(cell.format_unit_type);
    data.format = cell.format_text;
    data.alignment =
        cell.alignment >= 1 && cell.alignment <= 9 ? static_cast<std::int16_t>(cell.alignment) : 5;
    data.text_color = cell.content_color;
    data.text_style_handle = cell.text_style_handle.value_or(0);
    data.text_height = cell.text_height;
    data.fill_color = cell.background_color;
    data.fill_enabled = stored.data_flags != 0;
    // Only a border of a single edge bit names a slot; a later border of the same edge wins.
    for (const StoredCellBorder& border : stored.borders) {
        const auto slot = row_slot_of_edge(border.edge_flags);
        if (!slot) continue;
        TableCellBorder& target = data.borders[*slot];
        target.spacing = border.border.spacing;
        target.line_weight = border.line_weight;
        target.color = border.border.color;
        target.override_flags = border.border.override_flags;
        target.border_type = border.border.border_type;
        target.visible = !border.border.invisible;
    }
}

}  // namespace

TableCellStyle decode_table_row_style(DwgStreamSet& set, DwgFormatFamily family) {
    TableCellStyle row;
    row.text_style_name = "Standard";
    row.format.clear();
    row.data_type = 512;
    row.unit_type = 0;
    row.text_style_handle = read_handle_reference(set);
    row.text_height = dwg_read_bit_double(set.main);
    const auto alignment = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
    row.alignment = alignment >= 1 && alignment <= 9 ? alignment : 5;
    row.text_color = dwg_read_cmc_color_full(set);
    row.fill_color = dwg_read_cmc_color_full(set);
    row.fill_enabled = dwg_read_bit(set.main) != 0;
    for (const RowBorderSlot slot : ROW_BORDER_ORDER) {
        TableCellBorder& border = row.borders[slot];
        border = TableCellBorder{};
        border.line_weight = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
        border.visible = dwg_read_bit(set.main) != 0;
        border.color = dwg_read_cmc_color_full(set);
    }
    if (family == DwgFormatFamily::R2007) {
        row.data_type = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        row.unit_type = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        row.format = dwg_read_set_text(set);
    }
    return row;
}

NamedCellStyle decode_cell_style(DwgStreamSet& set) {
    return std::move(read_cell_style(set).named);
}

Result<TableStyle> decode_tablestyle(DwgStreamSet& set, DwgFormatFamily family) {
    TableStyle style = default_table_style("");
    TableCellStyles& rows = *style.cell_styles;
    if (family < DwgFormatFamily::R2010Plus) {
        style.description = dwg_read_set_text(set);
        style.flow_direction = dwg_read_bit_short(set.main) == 1 ? 1 : 0;
        style.flags = static_cast<std::int16_t>(dwg_read_bit_short(set.main));
        style.horizontal_margin = dwg_read_bit_double(set.main);
        style.vertical_margin = dwg_read_bit_double(set.main);
        style.title_suppressed = dwg_read_bit(set.main) != 0;
        style.header_suppressed = dwg_read_bit(set.main) != 0;
        // Data, column header, title in the stream; the record keeps data, title, header.
        rows[0] = decode_table_row_style(set, family);
        rows[2] = decode_table_row_style(set, family);
        rows[1] = decode_table_row_style(set, family);
    } else {
        TableStyleCells& cells = rows.named;
        cells.leading_byte = dwg_read_raw_char(set.main);
        style.description = dwg_read_set_text(set);
        cells.value_1 = dwg_read_bit_long(set.main);
        cells.value_2 = dwg_read_bit_long(set.main);
        cells.handle = read_handle_reference(set);
        StoredCellStyle table = read_cell_style(set);
        apply_table_cell_style(table, style);
        cells.table_cell_style = std::move(table.named);
        const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
        const std::uint32_t n = dwg_bounded_count(count, DWG_MAX_TABLE_STYLE_CELL_STYLES,
                                                  dwg_main_bits_left(set), MIN_BITS_NAMED_CELL_STYLE);
        cells.cell_styles.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // The list's id comes first; the style read after it carries its own id as well.
            dwg_read_bit_long(set.main);
            cells.cell_styles.push_back(std::move(read_cell_style(set).named));
        }
    }
    // The DXF form names the style by its description.
    style.name = style.description;
    return style;
}

}  // namespace cad
