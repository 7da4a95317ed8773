/*
 * Decodes a table body from a record's streams into columns, rows, cells and cell contents, then
 * moves the result into a table object. decode_table_content drives the work: rows read their
 * cells, cells read their contents, and custom data is read in the same form for columns, rows and
 * cells. Nothing in the streams names a field, so position alone gives a value its meaning, and a
 * read that is added, dropped or moved shifts whatever follows. List counts are bounded by the
 * bits left before memory is reserved for them.
 */
#include "core/dwg/object_reader/entities/table_content.h"

#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/entities/cell_values.h"

namespace cad {

namespace {

// Ceiling handed to dwg_bounded_count along with the bits left, so a large record still cannot ask
// for an unlimited list.
constexpr std::uint32_t TABLE_CONTENT_MAX_COUNT = 100000;

// The fewest main-stream bits of each item (texts and handles may sit in streams of their own and
// count nothing): these bound the lists, which share the record's bits.
constexpr std::uint64_t CUSTOM_DATA_MIN_BITS = 2 + 2;
// The name is a text and counts nothing, which leaves the floor of the cell value. A floor set too
// high would cut off real items; one set too low merely loosens the bound.
constexpr std::uint64_t CUSTOM_ITEM_MIN_BITS = DWG_CELL_VALUE_MIN_BITS;
// Custom data 4, style id 2 and width 2 make 8 bits plus the style's floor.
constexpr std::uint64_t COLUMN_MIN_BITS = CUSTOM_DATA_MIN_BITS + DWG_CELL_STYLE_MIN_BITS + 2 + 2;
// Cell count 2, custom data 4, style id 2 and height 2 make 10 bits plus the style's floor.
constexpr std::uint64_t ROW_MIN_BITS = 2 + CUSTOM_DATA_MIN_BITS + DWG_CELL_STYLE_MIN_BITS + 2 + 2;
// Flags 2, custom data 4, link marker 2, content count 2, style id 2 and geometry marker 2 make 14
// bits plus the style's floor. Link and geometry fields are left out because a cell may lack them.
constexpr std::uint64_t CELL_MIN_BITS = 2 + CUSTOM_DATA_MIN_BITS + 2 + 2 + DWG_CELL_STYLE_MIN_BITS + 2 + 2;
// Type, attribute count and format marker, 2 bits each; a content of an unlisted type has no body
// to add.
constexpr std::uint64_t CONTENT_MIN_BITS = 2 + 2 + 2;
constexpr std::uint64_t ATTRIBUTE_MIN_BITS = 2;
// Must not exceed what tc_read_geometry consumes for one item, so it has to follow any change to
// the values array.
constexpr std::uint64_t GEOMETRY_MIN_BITS = 10 * DWG_MIN_BITS_BD + 2;
constexpr std::uint64_t MERGED_RANGE_MIN_BITS = 4 * 2;

// The same 32 bits as tc_read_blu, seen as signed: 0xFFFFFFFF is -1 here and 4294967295 there.
std::int32_t tc_read_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
std::uint32_t tc_read_blu(DwgStreamSet& set) {
    return dwg_read_bit_long(set.main);
}
double tc_read_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}
// Handle 0 refers to nothing, so it becomes an empty optional.
std::optional<Handle> tc_present_handle(Handle h) {
    return h != 0 ? std::optional<Handle>(h) : std::nullopt;
}
// The result can be smaller than the stored count, so callers reserve and loop on the result. With
// 100 bits left and a floor of 6, at most 16 contents are read.
std::uint32_t tc_list_count(DwgStreamSet& set, std::uint64_t item_bits) {
    return dwg_bounded_count(tc_read_bl(set), TABLE_CONTENT_MAX_COUNT, dwg_main_bits_left(set), item_bits);
}

struct CustomData {
    std::uint32_t value = 0;
    std::vector<CustomDataItem> items;
};

CustomData tc_read_custom_data(DwgStreamSet& set, DwgFormatFamily family) {
    CustomData data;
    data.value = tc_read_blu(set);
    const std::uint32_t count = tc_list_count(set, CUSTOM_ITEM_MIN_BITS);
    data.items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CustomDataItem item;
        item.name = dwg_read_set_text(set);
        item.value = decode_cell_value(set, family, true);
        data.items.push_back(std::move(item));
    }
    return data;
}

// Runs only when a content's format marker is set; otherwise the content keeps its default format
// fields.
void tc_apply_format(const ContentFormat& format, CellContent& content) {
    content.text_style_handle = format.text_style_handle;
    content.format_text = format.format_text;
    content.rotation = format.rotation;
    content.block_scale = format.block_scale;
    content.text_height = format.text_height;
    content.color = format.color;
    content.format_override_flags = format.override_flags;
    content.format_property_flags = format.property_flags;
    content.format_value_type = format.value_type;
    content.format_unit_type = format.unit_type;
    content.alignment = format.alignment;
}

CellContent tc_read_content(DwgStreamSet& set, DwgFormatFamily family) {
    CellContent content;
    const std::uint32_t type = tc_read_blu(set);
    // Any type other than 1, 2 or 4 reads no body and keeps the default content type. The
    // attribute list and format marker still follow, so the function must not return early here.
    switch (type) {
        case 1:
            content.value = decode_cell_value(set, family, true);
            content.content_type = CellContentType::Value;
            break;
        case 2:
            content.field_handle = tc_present_handle(read_handle_reference(set));
            content.content_type = CellContentType::Field;
            break;
        case 4:
            content.block_handle = tc_present_handle(read_handle_reference(set));
            content.content_type = CellContentType::Block;
            break;
        default:
            break;
    }
    const std::uint32_t attributes = tc_list_count(set, ATTRIBUTE_MIN_BITS);
    content.attributes.reserve(attributes);
    for (std::uint32_t i = 0; i < attributes; ++i) {
        CellAttribute attribute;
        attribute.attribute_definition = read_handle_reference(set);
        attribute.text = dwg_read_set_text(set);
        attribute.index = tc_read_bl(set);
        content.attributes.push_back(std::move(attribute));
    }
    if (dwg_read_bit_short(set.main) != 0) tc_apply_format(decode_content_format(set), content);
    return content;
}

ContentGeometry tc_read_geometry(DwgStreamSet& set) {
    ContentGeometry geometry;
    for (double& value : geometry.values)
        value = tc_read_bd(set);
    geometry.flags = tc_read_blu(set);
    return geometry;
}

TableCell tc_read_cell(DwgStreamSet& set, DwgFormatFamily family) {
    TableCell cell;
    cell.flags = tc_read_blu(set);
    cell.tooltip = dwg_read_set_text(set);
    CustomData custom = tc_read_custom_data(set, family);
    cell.custom_data_value = custom.value;
    cell.custom_data_items = std::move(custom.items);
    // Link fields follow for a marker of exactly 1, while the geometry marker further down accepts
    // any nonzero value.
    if (tc_read_bl(set) == 1) {
        cell.has_linked_data = true;
        cell.data_link_handle = tc_present_handle(read_handle_reference(set));
        cell.linked_row_count = tc_read_blu(set);
        cell.linked_column_count = tc_read_blu(set);
        cell.linked_extra = tc_read_blu(set);
    }
    const std::uint32_t contents = tc_list_count(set, CONTENT_MIN_BITS);
    cell.contents.reserve(contents);
    for (std::uint32_t i = 0; i < contents; ++i)
        cell.contents.push_back(tc_read_content(set, family));
    if (auto style = decode_table_content_cell_style(set)) cell.override_style.emplace(std::move(*style));
    cell.style_id = tc_read_blu(set);
    if (tc_read_bl(set) != 0) {
        cell.geometry_flags = tc_read_blu(set);
        cell.width_with_gap = tc_read_bd(set);
        cell.height_with_gap = tc_read_bd(set);
        cell.geometry_handle = tc_present_handle(read_handle_reference(set));
        const std::uint32_t count = tc_list_count(set, GEOMETRY_MIN_BITS);
        // Keeps the bounded count, so it agrees with the length of the geometry list.
        cell.geometry_count = count;
        cell.geometry.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ContentGeometry geometry = tc_read_geometry(set);
            // Geometry pairs with contents by index. With two contents and three geometries, the
            // third stays in the cell's own list alone; with fewer geometries, the later contents
            // get none.
            if (i < cell.contents.size()) cell.contents[i].geometry.emplace(geometry);
            cell.geometry.push_back(geometry);
        }
        if (!cell.geometry.empty()) cell.first_geometry.emplace(cell.geometry.front());
    }
    return cell;
}

TableColumn tc_read_column(DwgStreamSet& set, DwgFormatFamily family) {
    TableColumn column;
    column.name = dwg_read_set_text(set);
    CustomData custom = tc_read_custom_data(set, family);
    column.custom_data_value = custom.value;
    column.custom_data_items = std::move(custom.items);
    column.cell_style = decode_table_content_cell_style(set);
    column.style_id = tc_read_blu(set);
    column.width = tc_read_bd(set);
    return column;
}

// The cells are stored ahead of the row's own custom data, style and height. The cell count
// belongs to the row and is not compared with the number of columns.
TableRow tc_read_row(DwgStreamSet& set, DwgFormatFamily family) {
    TableRow row;
    const std::uint32_t cells = tc_list_count(set, CELL_MIN_BITS);
    row.cells.reserve(cells);
    for (std::uint32_t i = 0; i < cells; ++i)
        row.cells.push_back(tc_read_cell(set, family));
    CustomData custom = tc_read_custom_data(set, family);
    row.custom_data_value = custom.value;
    row.custom_data_items = std::move(custom.items);
    row.cell_style = decode_table_content_cell_style(set);
    row.style_id = tc_read_blu(set);
    row.height = tc_read_bd(set);
    return row;
}

// Zero and negative indices become 0. Widening -1 without this test would give
// 18446744073709551615.
std::uint64_t tc_merged_index(std::int32_t stored) {
    return stored > 0 ? static_cast<std::uint64_t>(stored) : 0;
}

}  // namespace

Result<DecodedTableContent> decode_table_content(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedTableContent content;
    content.name = dwg_read_set_text(set);
    content.description = dwg_read_set_text(set);
    const std::uint32_t columns = tc_list_count(set, COLUMN_MIN_BITS);
    content.columns.reserve(columns);
    for (std::uint32_t i = 0; i < columns; ++i)
        content.columns.push_back(tc_read_column(set, family));
    const std::uint32_t rows = tc_list_count(set, ROW_MIN_BITS);
    content.rows.reserve(rows);
    for (std::uint32_t i = 0; i < rows; ++i)
        content.rows.push_back(tc_read_row(set, family));
    // The count sits in the main stream but the items are handles, so the handle bits bound this
    // list.
    const std::uint32_t fields = dwg_bounded_count(tc_read_bl(set), TABLE_CONTENT_MAX_COUNT,
                                                   dwg_handle_bits_left(set), DWG_MIN_BITS_H);
    read_handle_references(set, fields, content.field_handles);
    content.table_cell_style = decode_table_content_cell_style(set);
    const std::uint32_t merged = tc_list_count(set, MERGED_RANGE_MIN_BITS);
    content.merged_ranges.reserve(merged);
    for (std::uint32_t i = 0; i < merged; ++i) {
        MergedCellRange range;
        range.top_row = tc_merged_index(tc_read_bl(set));
        range.left_column = tc_merged_index(tc_read_bl(set));
        range.bottom_row = tc_merged_index(tc_read_bl(set));
        range.right_column = tc_merged_index(tc_read_bl(set));
        content.merged_ranges.push_back(range);
    }
    // Kept raw, 0 included; dwg_table_content_object turns 0 into an empty optional.
    content.table_style = read_handle_reference(set);
    return content;
}

TableContent dwg_table_content_object(DecodedTableContent&& content, const ObjectCommon& common) {
    TableContent object;
    object.common = common;
    // The empty grid supplies the details object that is dereferenced below; its columns and rows
    // are then replaced by the decoded ones.
    Table table = new_table_grid(Point3{0.0, 0.0, 0.0}, 0, 0);
    table.columns = std::move(content.columns);
    table.rows = std::move(content.rows);
    TableDetails& details = *table.details;
    details.name = std::move(content.name);
    details.description = std::move(content.description);
    details.field_handles = std::move(content.field_handles);
    details.table_cell_style = std::move(content.table_cell_style);
    details.merged_ranges = std::move(content.merged_ranges);
    details.table_style_handle = tc_present_handle(content.table_style);
    // Must come last, since `details` refers into the local table being moved.
    object.table = std::move(table);
    return object;
}

}  // namespace cad
