/*
 * Decodes a table entity and turns it into the model's Table. An insert comes first in the stream,
 * then one of two layouts: an older grid of widths, heights and cells with inline overrides, or,
 * for the R2010Plus family, a table content block followed by break data. Both fill the same
 * DecodedTable, and fields the chosen layout lacks keep their defaults. The arm function at the
 * end moves that result into a new Table and its details. Fields carry no markers, so reads must
 * stay in stream order, and counts are bounded before they size a list.
 */
#include "core/dwg/object_reader/entities/acad_table.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/dwg/object_reader/entities/cell_values.h"
#include "core/dwg/object_reader/entities/table_content.h"

namespace cad {

namespace {

// Applied to each count on its own. Rows times columns could still reach 10,000,000,000, so the
// grid is limited a second time by the bits left.
constexpr std::uint32_t TABLE_MAX_COUNT = 100000;

// The fewest main-stream bits of the items of the older layout (handles and texts counted as
// nothing): a cell's type, flags, merge values, rotation and override bit, then from R2007 its
// value prefix and value.
constexpr std::uint64_t CELL_MIN_BITS = 2 + 8 + 1 + 1 + 2 + 2 + 2 + 1;
// The base sum is 19 bits; the prefix long adds 2 and the value at least three items of 2, giving
// 27. These minimums must not exceed what a real cell can take, or valid cells would be cut off.
constexpr std::uint64_t R2007_CELL_MIN_BITS = CELL_MIN_BITS + 2 + 3 * 2;
// Counts the index alone, a BS of at least two bits; the handle and the text are taken as nothing.
constexpr std::uint64_t CELL_ATTRIBUTE_MIN_BITS = 2;
// A position of three doubles, the height, and a flags long of at least two bits.
constexpr std::uint64_t BREAK_HEIGHT_MIN_BITS = 3 * DWG_MIN_BITS_BD + DWG_MIN_BITS_BD + 2;
// A position of three doubles, then two longs for the first and last row.
constexpr std::uint64_t BREAK_ROW_RANGE_MIN_BITS = 3 * DWG_MIN_BITS_BD + 2 + 2;
// Bits 0 to 17 of a border override flag word name the borders.
constexpr std::uint32_t BORDER_OVERRIDE_BITS = 18;

// Sign matters here: a stored 0xFFFF comes back as -1.
std::int16_t at_read_bs(DwgStreamSet& set) {
    return static_cast<std::int16_t>(dwg_read_bit_short(set.main));
}
std::int32_t at_read_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
// The unsigned twin of at_read_bl, used for flag words and sizes so that a set top bit does not
// become a sign.
std::uint32_t at_read_blu(DwgStreamSet& set) {
    return dwg_read_bit_long(set.main);
}
double at_read_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}
bool at_read_b(DwgStreamSet& set) {
    return dwg_read_bit(set.main) != 0;
}
Vector3 at_read_vector(DwgStreamSet& set) {
    const Point3 p = dwg_read_3bd(set.main);
    return Vector3{p.x, p.y, p.z};
}
std::array<double, 3> at_read_position(DwgStreamSet& set) {
    const Point3 p = dwg_read_3bd(set.main);
    return {p.x, p.y, p.z};
}
// CMC in the form of the file's version, names by the text rule.
EntityColor at_read_color(DwgStreamSet& set) {
    return dwg_read_color_field(set, DwgCode::CMC);
}
// Handle 0 means no reference, and the model expresses that as an empty optional.
std::optional<Handle> at_present_handle(Handle h) {
    return h != 0 ? std::optional<Handle>(h) : std::nullopt;
}
LineWeight stored_line_weight(std::int16_t stored) {
    return line_weight_from_group_370(stored);
}

// The override group of an older cell, in the order the format stores it; each border's
// visibility sits beside its line weight under the line-weight bit.
CellStyle read_cell_overrides(DwgStreamSet& set, std::uint32_t flags) {
    // Which fields follow is decided entirely by the flag word, and none of them is tagged. A
    // misread bit would shift each later field, so the tests must keep this order.
    CellStyle style;
    style.property_override_flags = flags;
    // The value is sign-extended before it becomes unsigned: 5 stays 5, while a stored 0xFFFF ends
    // as 0xFFFFFFFF and not 65535.
    if ((flags & 0x01u) != 0)
        style.alignment = static_cast<std::uint32_t>(static_cast<std::int32_t>(at_read_bs(set)));
    // The stored bit says that there is no fill, so it is inverted: a stored 1 gives false. The
    // row_fill_none list of the table overrides keeps the same kind of bit as stored.
    if ((flags & 0x02u) != 0) style.background_fill = !at_read_b(set);
    if ((flags & 0x04u) != 0) style.background_color = at_read_color(set);
    if ((flags & 0x08u) != 0) style.content_color = at_read_color(set);
    if ((flags & 0x10u) != 0) style.text_style_handle = at_present_handle(read_handle_reference(set));
    if ((flags & 0x20u) != 0) style.text_height = at_read_bd(set);
    // The position in this array is the shift used below: 0x40 and 0x400 belong to the top border,
    // 0x80 and 0x800 to the right, 0x100 and 0x1000 to the bottom, 0x200 and 0x2000 to the left.
    CellBorder* borders[] = {&style.top_border, &style.right_border, &style.bottom_border,
                             &style.left_border};
    for (std::uint32_t i = 0; i < 4; ++i) {
        CellBorder& border = *borders[i];
        // Colour and line weight alternate border by border. Reading the four colours first and
        // the weights afterwards would break the stream order.
        if ((flags & (0x40u << i)) != 0) border.color = at_read_color(set);
        if ((flags & (0x400u << i)) != 0) {
            border.line_weight = stored_line_weight(at_read_bs(set));
            // The stored short is a visibility, so 0 hides the border.
            border.invisible = at_read_bs(set) == 0;
        }
    }
    return style;
}

// Wraps inline text as a string value, so that cells of older files have the same shape as cells
// that carry a typed value.
CellContent text_content(std::string text) {
    CellContent content;
    content.content_type = CellContentType::Value;
    content.value.value_type = CellValueType::String;
    content.value.raw_value_type = 4;
    // This copy has to come before the move on the next line, which leaves the parameter without
    // its text.
    content.value.value_text = text;
    content.value.text = std::move(text);
    return content;
}

// Reads one cell of the older layout: a fixed head, content that depends on the stored type, the
// optional overrides, and in AC1021 a typed value at the end. CELL_MIN_BITS mirrors these reads,
// so a change to one needs a change to the other.
TableCell at_read_cell(DwgStreamSet& set, DwgVersion version) {
    TableCell cell;
    const std::int16_t stored_type = at_read_bs(set);
    // The model gets 1 or 2 only, so a stored 0 or 3 becomes 1. The branches below test the stored
    // value instead, and such a cell has no inline text read for it.
    cell.cell_type = stored_type == 2 ? 2 : 1;
    cell.cell_flags = dwg_read_raw_char(set.main);
    cell.merged = at_read_b(set);
    cell.autofit = at_read_b(set);
    cell.merged_width = at_read_blu(set);
    cell.merged_height = at_read_blu(set);
    cell.rotation = at_read_bd(set);
    // Read for each cell, whatever its type. For a text cell it decides whether inline text
    // follows; for a block cell it names the block.
    const Handle handle = read_handle_reference(set);
    cell.cell_handle = at_present_handle(handle);
    // Inline text is present only when the handle is 0 and the version is at most AC1018. In
    // AC1021 the text is part of the value at the end of the cell.
    if (stored_type == 1 && handle == 0 && version <= DwgVersion::AC1018) {
        cell.contents.push_back(text_content(dwg_read_set_text(set)));
    } else if (stored_type == 2) {
        cell.block_scale = at_read_bd(set);
        CellContent block;
        block.content_type = CellContentType::Block;
        block.block_handle = at_present_handle(handle);
        // The bit guards the count as well as the list: when it is clear, no count is stored.
        if (at_read_b(set)) {
            const std::uint32_t count = dwg_bounded_count(at_read_bs(set), TABLE_MAX_COUNT,
                                                          dwg_main_bits_left(set), CELL_ATTRIBUTE_MIN_BITS);
            block.attributes.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                CellAttribute attribute;
                attribute.attribute_definition = read_handle_reference(set);
                attribute.index = at_read_bs(set);
                attribute.text = dwg_read_set_text(set);
                block.attributes.push_back(std::move(attribute));
            }
        }
        cell.contents.push_back(std::move(block));
    }
    // This bit is present in each cell, after the content, whether or not any override follows.
    if (at_read_b(set)) {
        const std::uint32_t flags = at_read_blu(set);
        // Stands between the flag word and the fields it governs, which is why the flags are read
        // here and passed on to read_cell_overrides.
        cell.virtual_edge_flags = dwg_read_raw_char(set.main);
        cell.override_style.emplace(read_cell_overrides(set, flags));
    }
    // The value is appended and not assigned. A block cell of this version therefore has two
    // contents, the block and then the value, while a text cell has one.
    if (version == DwgVersion::AC1021) {
        cell.value_prefix = at_read_blu(set);
        CellContent value;
        value.content_type = CellContentType::Value;
        value.value = decode_cell_value(set, DwgFormatFamily::R2007, true);
        cell.contents.push_back(std::move(value));
    }
    return cell;
}

// Reads the overrides of the whole table. As in a cell, one flag word says which untagged fields
// follow.
TableOverrides read_table_overrides(DwgStreamSet& set) {
    TableOverrides o;
    const std::uint32_t flags = at_read_blu(set);
    // Must be kept with the lists: they hold present entries only, so the flags are what ties an
    // entry to its row kind. Flags 0xA0 give two row colours, for title and data, and the data
    // colour is entry 1.
    o.override_flags = flags;
    const auto bit = [flags](std::uint32_t mask) { return (flags & mask) != 0; };
    if (bit(0x0001)) o.title_suppressed = at_read_b(set);
    if (bit(0x0002)) o.header_suppressed = at_read_b(set);
    if (bit(0x0004)) o.flow_direction = at_read_bs(set);
    if (bit(0x0008)) o.horizontal_cell_margin = at_read_bd(set);
    if (bit(0x0010)) o.vertical_cell_margin = at_read_bd(set);
    // Three bits per list, title, header and data rows, in increasing bit order.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x0020u << i)) o.row_colors.push_back(at_read_color(set));
    // Bits 0x100 to 0x400. The value is kept as stored, so true means no fill.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x0100u << i)) o.row_fill_none.push_back(at_read_b(set));
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x0800u << i)) o.row_fill_colors.push_back(at_read_color(set));
    // Bits 0x4000 to 0x10000, one short for each row kind present.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x4000u << i)) o.row_alignments.push_back(at_read_bs(set));
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x20000u << i)) o.row_text_styles.push_back(read_handle_reference(set));
    // Bits 0x100000 to 0x400000, the last group of the flag word that is read.
    for (std::uint32_t i = 0; i < 3; ++i)
        if (bit(0x100000u << i)) o.row_text_heights.push_back(at_read_bd(set));
    return o;
}

// Selects how an entry is encoded: a colour, a line weight stored as a short, or a visibility
// stored as a short.
enum class BorderGroup { Color, LineWeight, Visibility };

// A border override group: the has-bit, then the flag word and one entry per set bit among bits
// 0 to 17; none when the has-bit is clear.
std::optional<BorderOverrides> read_border_overrides(DwgStreamSet& set, BorderGroup group) {
    if (!at_read_b(set)) return std::nullopt;
    BorderOverrides o;
    // The word is stored whole, but bits above 17 have no entry read for them.
    o.flags = at_read_blu(set);
    for (std::uint32_t i = 0; i < BORDER_OVERRIDE_BITS; ++i) {
        // Entries are packed. With flags 0x5 there are two, and the second belongs to border 2, so
        // a reader of the result has to walk the flag bits to find a border's entry.
        if ((o.flags & (1u << i)) == 0) continue;
        switch (group) {
            case BorderGroup::Color:
                o.entries.emplace_back(at_read_color(set));
                break;
            case BorderGroup::LineWeight:
                o.entries.emplace_back(stored_line_weight(at_read_bs(set)));
                break;
            case BorderGroup::Visibility:
                // True means visible here, the opposite sense of the invisible member of a cell
                // border.
                o.entries.emplace_back(at_read_bs(set) != 0);
                break;
        }
    }
    return o;
}

// Reads the older layout: both counts, column widths, row heights, the style handle, the cells,
// and then the overrides. It reports no errors; counts that claim too much are cut down instead.
void read_grid_layout(DwgStreamSet& set, DwgVersion version, DecodedTable& table) {
    table.table_value_flags = at_read_bs(set);
    table.horizontal_direction = at_read_vector(set);
    // The widths and heights follow both counts; the two lists share the bits left.
    const std::uint64_t room = dwg_main_bits_left(set);
    const std::uint32_t columns = dwg_bounded_count(at_read_bl(set), TABLE_MAX_COUNT, room, DWG_MIN_BITS_BD);
    // Takes the columns' least share away before the rows are bounded. At 2 bits a double, a room
    // of 100 and 30 columns leave 40 bits, enough for at most 20 rows. The comparison keeps the
    // unsigned subtraction from wrapping.
    const std::uint64_t left = room > columns * DWG_MIN_BITS_BD ? room - columns * DWG_MIN_BITS_BD : 0;
    const std::uint32_t rows = dwg_bounded_count(at_read_bl(set), TABLE_MAX_COUNT, left, DWG_MIN_BITS_BD);
    table.columns.resize(columns);
    for (TableColumn& column : table.columns)
        column.width = at_read_bd(set);
    table.rows.resize(rows);
    for (TableRow& row : table.rows)
        row.height = at_read_bd(set);
    table.table_style = read_handle_reference(set);
    // The grid is one list of rows × columns cells, row by row: no more cells than the bits left
    // can hold, whatever the two counts claim.
    const std::uint64_t cell_bits = version == DwgVersion::AC1021 ? R2007_CELL_MIN_BITS : CELL_MIN_BITS;
    // The product is formed in 64 bits because two counts at the cap would overflow 32.
    const std::uint64_t cells =
        std::min<std::uint64_t>(std::uint64_t{rows} * columns, dwg_main_bits_left(set) / cell_bits);
    std::uint64_t read = 0;
    for (TableRow& row : table.rows) {
        // A cut-off grid fills its rows from the top: with 3 columns, 4 rows and 7 cells, the rows
        // get 3, 3, 1 and 0. The sum read never exceeds cells, so the difference cannot wrap.
        // Later rows keep their height but have no cells.
        const auto in_row = static_cast<std::size_t>(std::min<std::uint64_t>(columns, cells - read));
        if (in_row == 0) break;
        row.cells.reserve(in_row);
        for (std::size_t c = 0; c < in_row; ++c)
            row.cells.push_back(at_read_cell(set, version));
        read += in_row;
    }
    if (at_read_b(set)) table.overrides = read_table_overrides(set);
    // Each of the three groups has its own has-bit, so all three calls are needed even when a
    // group is absent, and in this order.
    table.border_color_overrides = read_border_overrides(set, BorderGroup::Color);
    table.border_line_weight_overrides = read_border_overrides(set, BorderGroup::LineWeight);
    table.border_visibility_overrides = read_border_overrides(set, BorderGroup::Visibility);
}

// Reads the R2010Plus layout: a short prefix, the table content, and then the break data. An error
// from the content decoder ends the read, since the position of what follows would be unknown.
Result<void> read_content_layout(DwgStreamSet& set, DwgVersion version, DecodedTable& table) {
    table.prefix_byte = dwg_read_raw_char(set.main);
    table.prefix_handle = read_handle_reference(set);
    table.prefix_long = at_read_blu(set);
    // One bit in AC1024 but a long in the other versions of this family. Choosing the wrong width
    // would misalign the whole content block.
    table.prefix_flag = version == DwgVersion::AC1024 ? dwg_read_bit(set.main) : at_read_blu(set);
    auto content = decode_table_content(set, DwgFormatFamily::R2010Plus);
    if (!content) return std::move(content).error();
    table.table_cell_style = std::move(content->table_cell_style);
    table.name = std::move(content->name);
    table.description = std::move(content->description);
    table.columns = std::move(content->columns);
    table.rows = std::move(content->rows);
    table.field_handles = std::move(content->field_handles);
    table.merged_ranges = std::move(content->merged_ranges);
    table.table_style = content->table_style;
    table.trailer_short = at_read_bs(set);
    table.horizontal_direction = at_read_vector(set);
    // Break settings and heights are stored only when this long is exactly 1. Otherwise they keep
    // their defaults and the row ranges follow at once.
    if (at_read_bl(set) == 1) {
        table.break_flags = at_read_blu(set);
        table.break_flow_direction = at_read_blu(set);
        table.break_spacing = at_read_bd(set);
        (void)at_read_blu(set);
        (void)at_read_blu(set);
        const std::uint32_t heights = dwg_bounded_count(at_read_bl(set), TABLE_MAX_COUNT,
                                                        dwg_main_bits_left(set), BREAK_HEIGHT_MIN_BITS);
        table.break_heights.reserve(heights);
        for (std::uint32_t i = 0; i < heights; ++i) {
            TableBreakHeight height;
            height.position = at_read_position(set);
            height.height = at_read_bd(set);
            height.flags = at_read_blu(set);
            table.break_heights.push_back(height);
        }
    }
    // Outside the condition above, because the count of row ranges is stored in both cases.
    const std::uint32_t ranges = dwg_bounded_count(at_read_bl(set), TABLE_MAX_COUNT, dwg_main_bits_left(set),
                                                   BREAK_ROW_RANGE_MIN_BITS);
    table.break_row_ranges.reserve(ranges);
    for (std::uint32_t i = 0; i < ranges; ++i) {
        TableBreakRowRange range;
        range.position = at_read_position(set);
        range.first_row = at_read_blu(set);
        range.last_row = at_read_blu(set);
        table.break_row_ranges.push_back(range);
    }
    return {};
}

}  // namespace

// The insert is common to both layouts and has to be read first. After it, an error can come only
// from the content layout.
Result<DecodedTable> decode_acad_table(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version) {
    DecodedTable table;
    auto insert = decode_insert(set, family != DwgFormatFamily::R13R14);
    if (!insert) return std::move(insert).error();
    table.insert = *insert;
    if (family == DwgFormatFamily::R2010Plus) {
        auto read = read_content_layout(set, version, table);
        if (!read) return std::move(read).error();
    } else {
        read_grid_layout(set, version, table);
    }
    return table;
}

// Looks at the low byte and accepts 2 or 4; anything else gives 1. So 0x102 gives 2, while 0 and 3
// give 1.
std::uint8_t dwg_table_break_flow_direction(std::uint32_t stored) {
    const std::uint32_t low = stored & 0xFFu;
    return low == 2 || low == 4 ? static_cast<std::uint8_t>(low) : 1;
}

// Decodes first and builds the Table only on success, so a failed read returns the error and no
// partly filled entity.
Result<Entity> dwg_acad_table_arm(DwgStreamSet& streams, EntityCommon&& common,
                                  const DwgEntityArmContext& context) {
    auto decoded = decode_acad_table(streams, context.family, context.version);
    if (!decoded) return std::move(decoded).error();
    DecodedTable& d = *decoded;
    // The 3 by 3 size is temporary, as rows and columns are replaced below. The call also supplies
    // the details object that is dereferenced further down.
    Table t = new_table_grid(Point3{0.0, 0.0, 0.0}, 3, 3);
    t.common = std::move(common);
    t.insertion = d.insert.insertion;
    t.normal = d.insert.extrusion;
    t.horizontal_direction = d.horizontal_direction;
    t.rows = std::move(d.rows);
    t.columns = std::move(d.columns);
    TableDetails& details = *t.details;
    details.block_record_handle = at_present_handle(d.insert.block_header);
    // The name is looked up from the handle, as the table record itself gives just the handle.
    details.block_name = dwg_block_name_by_handle(context.names, d.insert.block_header);
    details.table_style_handle = at_present_handle(d.table_style);
    details.prefix_handle = at_present_handle(d.prefix_handle);
    details.table_value_flags = d.table_value_flags;
    details.table_cell_style = std::move(d.table_cell_style);
    details.name = std::move(d.name);
    details.description = std::move(d.description);
    details.field_handles = std::move(d.field_handles);
    details.merged_ranges = std::move(d.merged_ranges);
    details.break_heights = std::move(d.break_heights);
    details.break_row_ranges = std::move(d.break_row_ranges);
    details.break_spacing = d.break_spacing;
    details.break_flags = d.break_flags;
    details.break_flow_direction = dwg_table_break_flow_direction(d.break_flow_direction);
    details.prefix_byte = d.prefix_byte;
    details.prefix_long = d.prefix_long;
    details.prefix_flag = d.prefix_flag;
    details.trailer_short = d.trailer_short;
    // This flag and the three like it repeat whether the optional beside them holds a value, so
    // each pair must be set together.
    details.has_overrides = d.overrides.has_value();
    details.overrides = std::move(d.overrides);
    details.has_border_color_overrides = d.border_color_overrides.has_value();
    details.border_color_overrides = std::move(d.border_color_overrides);
    details.has_border_line_weight_overrides = d.border_line_weight_overrides.has_value();
    details.border_line_weight_overrides = std::move(d.border_line_weight_overrides);
    details.has_border_visibility_overrides = d.border_visibility_overrides.has_value();
    details.border_visibility_overrides = std::move(d.border_visibility_overrides);
    return Entity(std::move(t));
}

}  // namespace cad
