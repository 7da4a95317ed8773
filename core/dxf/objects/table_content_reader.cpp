// The TABLECONTENT object: a nest of blocks read straight from the pairs' values. The object's
// subclass sections hold COLUMN and ROW blocks, a row holds CELL blocks, a cell holds CONTENT
// blocks; value blocks, data maps and formats sit inside them. Every block reader runs the same
// loop: a pair-reader error is returned at once, the end of the stream or a code-0 pair (pushed
// back, so that it also ends every enclosing block and then the object) ends the block normally,
// the block's own end marker is consumed, and pairs no rule names are ignored. The depth of the
// nest is fixed by the code, never by the file, and every record appended costs at least one pair.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// ---- Pair values ----------------------------------------------------------------------------

// The integer value when above 0, else 0.
std::uint32_t count_value(const DxfPair& pair) {
    // The sign is tested before the cast, since -1 would otherwise become 4294967295.
    const std::int32_t v = dxf_i32_or_zero(pair);
    return v > 0 ? static_cast<std::uint32_t>(v) : 0U;
}
// The fallback is for a value that does not parse. A missing pair does not get here, so block
// readers must start their fields at a matching default.
double content_real_or(const DxfPair& pair, double fallback) {
    return pair.number.as_double().value_or(fallback);
}
// The trimmed text as a handle; none when it is not one or is 0.
std::optional<Handle> optional_handle(const DxfPair& pair) {
    const Handle h = dxf_handle_trimmed_or_zero(pair.text);
    return h != 0 ? std::optional<Handle>(h) : std::nullopt;
}
bool is_marker(const DxfPair& pair, std::int32_t code, std::string_view text) {
    // The comparison is exact: case and surrounding blanks count, and the same text under another
    // code is no marker.
    return pair.code == code && pair.text == text;
}
// A colour of a format: the integer when it fits 16 bits, else 0 (ByBlock).
EntityColor format_color(const DxfPair& pair) {
    return color_from_aci(pair.number.as_i16().value_or(0));
}
// `v` when it is a single bit no higher than `highest`, else 0.
std::uint32_t single_bit_or_zero(std::int32_t v, std::uint32_t highest) {
    // u & (u - 1) removes the lowest set bit, so it is 0 just for a single bit: 8 & 7 = 0 keeps 8,
    // while 12 & 11 = 8 turns 12 into 0. The test v > 0 keeps out 0 and the negative numbers.
    const auto u = static_cast<std::uint32_t>(v);
    return v > 0 && (u & (u - 1)) == 0 && u <= highest ? u : 0U;
}

// Pairs of hexadecimal digits of the trimmed text, appended to `bytes`; a pair holding another
// character is skipped and an odd last digit ignored.
void append_hex_pairs(std::vector<std::uint8_t>& bytes, std::string_view text) {
    const std::string_view digits = platform::trim_white_space(text);
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The step is two whatever the pair holds, so a bad pair does not shift those after it:
    // "4AG10f" gives 0x4A and 0x0F. The bound i + 1 leaves out a last single digit.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) continue;
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
}

// ---- Formats --------------------------------------------------------------------------------

// The values of a CONTENTFORMAT block, before they go to a cell content or a cell style.
struct ContentFormatValues {
    // The starting values of these fields are the same as the fallbacks in read_content_format, so
    // a missing pair and an unreadable one have the same result.
    std::optional<Handle> text_style;
    std::string text_style_name;
    std::string format_text;
    double rotation = 0.0;
    double block_scale = 1.0;
    double text_height = 0.18;
    EntityColor color = EntityColor::by_block();
    std::int32_t values[5] = {0, 0, 0, 0, 0};  // 90 to 94
};

// Cell contents and cell styles name these fields alike and share this copy. Only the colour field
// has another name in each, so the two overloads below set it themselves.
template <class Target>
void apply_flags(Target& target, const ContentFormatValues& f) {
    target.text_style_handle = f.text_style;
    target.text_style_name = f.text_style_name;
    target.format_text = f.format_text;
    target.rotation = f.rotation;
    target.block_scale = f.block_scale;
    target.text_height = f.text_height;
    // values[0] to values[4] hold codes 90 to 94 in that order. The casts keep the bits, so a flag
    // word with its top bit set survives being read as a negative number.
    target.format_override_flags = static_cast<std::uint32_t>(f.values[0]);
    target.format_property_flags = static_cast<std::uint32_t>(f.values[1]);
    target.format_value_type = static_cast<std::uint32_t>(f.values[2]);
    target.format_unit_type = static_cast<std::uint32_t>(f.values[3]);
    target.alignment = static_cast<std::uint32_t>(f.values[4]);
}

void apply_content_format(CellContent& content, const ContentFormatValues& f) {
    apply_flags(content, f);
    content.color = f.color;
}

void apply_content_format(CellStyle& style, const ContentFormatValues& f) {
    apply_flags(style, f);
    style.content_color = f.color;
}

// After (300, "CONTENTFORMAT"), up to (309, "CONTENTFORMAT_END").
Result<ContentFormatValues> read_content_format(DxfRecordFrame& frame) {
    // The values are returned on their own, so one reader serves both targets. The caller picks
    // the overload of apply_content_format that copies them.
    ContentFormatValues f;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        // A block cut off by the end of the record is not an error: what was read so far is
        // returned.
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 309, "CONTENTFORMAT_END")) break;
        switch (pair.code) {
            case 340:
                // A later 340 that is 0 or unreadable clears a handle set before it.
                f.text_style = optional_handle(pair);
                break;
            case 7:
                f.text_style_name = pair.text;
                break;
            case 300:
                // The opening (300, "CONTENTFORMAT") was consumed by the caller, so a 300 met here
                // is the format text.
                f.format_text = pair.text;
                break;
            case 40:
                f.rotation = content_real_or(pair, 0.0);
                break;
            case 140:
                f.block_scale = content_real_or(pair, 1.0);
                break;
            case 144:
                f.text_height = content_real_or(pair, 0.18);
                break;
            case 62:
                f.color = format_color(pair);
                break;
            case 90:
            case 91:
            case 92:
            case 93:
            case 94:
                // The case labels limit the code to 90 to 94, which keeps the index within the
                // five values.
                f.values[pair.code - 90] = dxf_i32_or_zero(pair);
                break;
            default:
                break;
        }
    }
    return f;
}

LineWeight content_grid_line_weight(const DxfPair& pair) {
    // An unreadable weight is passed on as -1 and goes through the same conversion as a written
    // one.
    return dxf_grid_line_weight(pair.number.as_i32().value_or(-1));
}

// After (302, "GRIDFORMAT"), up to (309, "GRIDFORMAT_END").
Result<CellBorder> read_grid_format(DxfRecordFrame& frame) {
    CellBorder grid;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 309, "GRIDFORMAT_END")) break;
        switch (pair.code) {
            case 340:
                grid.linetype_handle = optional_handle(pair);
                break;
            case 40:
                grid.spacing = content_real_or(pair, 0.0);
                break;
            case 92:
                grid.line_weight = content_grid_line_weight(pair);
                break;
            case 62:
                grid.color = format_color(pair);
                break;
            case 90:
                grid.override_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 91: {
                const auto v = pair.number.as_i32();
                // Only the low 16 bits count, so 0x10002 is type 2 as well. Any other value, and
                // an unreadable one, gives 1.
                grid.border_type = v && (static_cast<std::uint32_t>(*v) & 0xFFFFU) == 2 ? 2 : 1;
                break;
            }
            default:
                break;
        }
    }
    return grid;
}

// The mask is the last 95 read before the grid block. Only the exact values 1, 2, 4 and 8 name a
// side.
void store_grid(CellStyle& style, std::uint32_t mask, CellBorder grid) {
    // The edge is recorded for each grid, including those that go to the extra list.
    style.edge_flags |= mask;
    switch (mask) {
        case 1:
            style.top_border = std::move(grid);
            return;
        case 2:
            style.right_border = std::move(grid);
            return;
        case 4:
            style.bottom_border = std::move(grid);
            return;
        case 8:
            style.left_border = std::move(grid);
            return;
        default:
            // A mask of 0 or of several edges, such as 3, has no single side to go to, so the grid
            // is kept together with its mask. Repeated masks add further entries here, while a
            // repeated single side replaces the earlier border.
            style.extra_borders.emplace_back(mask, std::move(grid));
            return;
    }
}

// Gives the field for the position of a 40 within the margin block. The default branch stands for
// 5, so callers must keep k below 6.
double& content_margin_slot(CellStyle& style, std::size_t k) {
    switch (k) {
        case 0:
            return style.horizontal_margin;
        case 1:
            return style.vertical_margin;
        case 2:
            return style.right_margin;
        case 3:
            return style.bottom_margin;
        case 4:
            return style.horizontal_spacing;
        default:
            return style.vertical_spacing;
    }
}

// After (301, "MARGIN"), up to (309, "CELLMARGIN_END"): the k-th 40 sets margin k, up to six.
Result<void> read_cell_margins(DxfRecordFrame& frame, CellStyle& style) {
    std::size_t k = 0;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) return {};
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 309, "CELLMARGIN_END")) return {};
        if (pair.code != 40) continue;
        // An unreadable 40 sets its margin to 0 and still uses up its position, so the values
        // after it keep their places.
        if (k < 6) content_margin_slot(style, k) = content_real_or(pair, 0.0);
        ++k;
        // Holding k at 6 keeps the test above false for the rest of the block and stops the
        // counter from growing with the input.
        if (k > 6) k = 6;  // later values are dropped
    }
}

// After (1, "TABLEFORMAT_BEGIN"), up to (309, "TABLEFORMAT_END"); a format only when the last 170
// carried a non-zero 16-bit integer.
Result<std::optional<CellStyle>> read_table_format(DxfRecordFrame& frame) {
    // Nested blocks are recognised by marker first and read by their own readers from the same
    // frame, which leaves the loop just past each block's end. Only pairs that open no block reach
    // the switch on plain codes.
    CellStyle style;
    bool keep = false;
    // Set by a 95 and used by the GRIDFORMAT blocks after it, until another 95 changes it. A grid
    // before the first 95 is stored under mask 0.
    std::uint32_t edge_mask = 0;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 309, "TABLEFORMAT_END")) break;
        if (is_marker(pair, 300, "CONTENTFORMAT")) {
            auto f = read_content_format(frame);
            if (!f) return std::move(f).error();
            apply_content_format(style, *f);
            continue;
        }
        if (is_marker(pair, 301, "MARGIN")) {
            auto margins = read_cell_margins(frame, style);
            if (!margins) return std::move(margins).error();
            continue;
        }
        if (is_marker(pair, 302, "GRIDFORMAT")) {
            auto grid = read_grid_format(frame);
            if (!grid) return std::move(grid).error();
            // The 95 naming the edge must have been read by now; one that follows applies to the
            // next grid.
            store_grid(style, edge_mask, std::move(*grid));
            continue;
        }
        switch (pair.code) {
            case 62: {
                style.background_color = format_color(pair);
                const EntityColorKind kind = style.background_color.kind;
                // Only a layer or indexed colour switches the fill on. An unreadable 62 becomes
                // ByBlock in format_color and so leaves the cell unfilled.
                style.background_fill = kind == EntityColorKind::ByLayer || kind == EntityColorKind::Index;
                break;
            }
            case 90: {
                const auto v = pair.number.as_i32();
                // The type is in the low byte: 0x103 gives 3. A low byte of 0 or above 5 falls
                // back to 1, as does an unreadable value.
                const auto low = v ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(*v) & 0xFFU) : 0;
                style.style_type = low >= 1 && low <= 5 ? low : 1;
                break;
            }
            case 91:
                style.property_override_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 92:
                style.merge_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 93:
                style.content_layout_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 171:
                style.margin_override_flags = static_cast<std::uint16_t>(pair.number.as_i16().value_or(0));
                break;
            case 95:
                edge_mask = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 170: {
                const auto v = pair.number.as_i16();
                // Each 170 overwrites the decision, so a later 0 or unreadable value drops a
                // format that an earlier one had kept.
                keep = v && *v != 0;
                break;
            }
            default:
                break;
        }
    }
    // The decision waits until here because the block has to be read to its end marker even when
    // it is dropped; otherwise its pairs would be taken for those of the enclosing block.
    if (!keep) return std::optional<CellStyle>();
    return std::optional<CellStyle>(std::move(style));
}

// ---- Values and data maps -------------------------------------------------------------------

// After (300, "VALUE") or (301, "DATAMAP_VALUE"): up to any 304. A 309 belongs to the enclosing
// block: it is pushed back and ends the value, as the older forms close values without a 304.
Result<CellValue> read_value_block(DxfRecordFrame& frame) {
    CellValue value;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        // Not const, unlike in the other block readers, because the pair may be moved back to the
        // reader below.
        DxfPair& pair = frame.pair();
        // Only the code is tested, so the text of the 304 does not matter.
        if (pair.code == 304) break;
        if (pair.code == 309) {
            // The enclosing loop has to see this 309 itself, for example as "CELLCONTENT_END" or
            // "DATAMAP_END"; swallowed here, it would leave that block open.
            frame.reader().push_back(std::move(pair));
            break;
        }
        switch (pair.code) {
            case 90: {
                const std::int32_t v = dxf_i32_or_zero(pair);
                // The number is kept as written beside the checked type: 1024 is above the limit
                // of 512, so the type becomes 0 while raw_value_type still holds 1024.
                value.raw_value_type = static_cast<std::uint32_t>(v);
                value.value_type = static_cast<CellValueType>(single_bit_or_zero(v, 512));
                break;
            }
            case 91:
                // Integers (91) and reals (140) share one field, so the later pair wins.
                value.number = static_cast<double>(dxf_i32_or_zero(pair));
                break;
            case 140:
                value.number = content_real_or(pair, 0.0);
                break;
            case 1:
            case 2:
                // Text is added and not replaced, so a string spread over several 1 and 2 pairs is
                // joined in file order.
                value.text += pair.text;
                break;
            case 11:
            case 21:
            case 31:
                // Integer division maps the codes to components: 11 / 10 - 1 = 0, 21 gives 1 and
                // 31 gives 2.
                value.point[static_cast<std::size_t>(pair.code / 10 - 1)] = content_real_or(pair, 0.0);
                break;
            case 330:
                value.handle = optional_handle(pair);
                break;
            case 92:
                value.flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 93:
                value.extended_flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 94: {
                const std::int32_t v = dxf_i32_or_zero(pair);
                value.raw_unit_type = static_cast<std::uint32_t>(v);
                // Units made of more than one bit, such as 12, become 0 here and can be recognised
                // only by raw_unit_type.
                value.unit_type = static_cast<CellUnitType>(single_bit_or_zero(v, 32));
                break;
            }
            case 300:
                value.format_text = pair.text;
                break;
            case 302:
                // The raw number is tested because 12 is not a single bit and unit_type would show
                // 0. The 94 has to precede the 302 for this test to work.
                if (value.raw_unit_type != 12) value.value_text = pair.text;
                break;
            default:
                // Codes 310 to 319 all add to the same bytes, so data spread over several pairs is
                // joined in order.
                if (pair.code >= 310 && pair.code <= 319) append_hex_pairs(value.date_bytes, pair.text);
                break;
        }
    }
    return value;
}

// After (301, "CUSTOMDATA"), up to (309, "DATAMAP_END").
Result<std::vector<CustomDataItem>> read_data_map(DxfRecordFrame& frame) {
    std::vector<CustomDataItem> items;
    // Holds the latest 300 until a value block uses it. Two 300 pairs in a row leave only the
    // second, and a key with no value after it adds no item.
    std::string key;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 309, "DATAMAP_END")) break;
        if (is_marker(pair, 301, "DATAMAP_VALUE")) {
            auto value = read_value_block(frame);
            if (!value) return std::move(value).error();
            items.push_back(CustomDataItem{std::move(*value), std::move(key)});
            // A moved-from string has no specified content. Clearing it gives a value block that
            // follows without its own 300 an empty key.
            key.clear();
            continue;
        }
        if (pair.code == 300) key = pair.text;
    }
    return items;
}

// ---- Contents, cells, rows and columns ------------------------------------------------------

// After (302, "CONTENT"), up to (309, "FORMATTEDCELLCONTENT_END").
Result<CellContent> read_content(DxfRecordFrame& frame) {
    // Two sections lie one after the other, the content itself and its format, each opened by its
    // own marker. The flags say which one a pair belongs to, and pairs outside both are ignored.
    CellContent content;
    bool in_cell_content = false;
    bool in_formatted = false;
    // True from a 330 until its 92. It ties the 301 and 92 that follow to the attribute just
    // added.
    bool attribute_pending = false;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 1, "CELLCONTENT_BEGIN")) {
            in_cell_content = true;
            continue;
        }
        if (is_marker(pair, 309, "CELLCONTENT_END")) {
            in_cell_content = false;
            continue;
        }
        if (is_marker(pair, 1, "FORMATTEDCELLCONTENT_BEGIN")) {
            in_formatted = true;
            continue;
        }
        if (is_marker(pair, 309, "FORMATTEDCELLCONTENT_END")) break;
        // The content section has precedence, so a "CONTENTFORMAT" marker met before
        // "CELLCONTENT_END" does not open a format.
        if (in_cell_content) {
            if (is_marker(pair, 300, "VALUE")) {
                auto value = read_value_block(frame);
                if (!value) return std::move(value).error();
                // A second value block replaces the first; a content holds one value.
                content.value = std::move(*value);
                continue;
            }
            switch (pair.code) {
                case 90: {
                    // Only the low byte counts, and only 1, 2 and 4 are known types: 0x102 gives
                    // 2, while 3 gives None.
                    const auto low = static_cast<std::uint32_t>(dxf_i32_or_zero(pair)) & 0xFFU;
                    content.content_type = low == 1 || low == 2 || low == 4
                                               ? static_cast<CellContentType>(low)
                                               : CellContentType::None;
                    break;
                }
                case 330: {
                    CellAttribute attribute;
                    attribute.attribute_definition = dxf_handle_trimmed_or_zero(pair.text);
                    // The position in the list is the index until a 92 gives another: the third
                    // attribute starts with 2.
                    attribute.index = static_cast<std::int32_t>(content.attributes.size());
                    content.attributes.push_back(std::move(attribute));
                    attribute_pending = true;
                    break;
                }
                case 301:
                    // The attribute stays pending after its text, so that the 92 that follows can
                    // still set its index.
                    if (attribute_pending)
                        content.attributes.back().text = pair.text;
                    else
                        attribute_pending = false;
                    break;
                case 92:
                    if (attribute_pending) {
                        // An unreadable index keeps the position set when the attribute was added.
                        // The attribute is finished either way.
                        if (const auto v = pair.number.as_i32()) content.attributes.back().index = *v;
                    }
                    attribute_pending = false;
                    break;
                case 340:
                    // What the handle refers to depends on the type, so the 90 has to come before
                    // the 340. For other types the handle is dropped.
                    if (content.content_type == CellContentType::Field)
                        content.field_handle = optional_handle(pair);
                    if (content.content_type == CellContentType::Block)
                        content.block_handle = optional_handle(pair);
                    break;
                default:
                    break;
            }
        } else if (in_formatted && is_marker(pair, 300, "CONTENTFORMAT")) {
            // The block is read in full and then copied over the content's format fields, so a
            // second one replaces all the values of the first.
            auto f = read_content_format(frame);
            if (!f) return std::move(f).error();
            apply_content_format(content, *f);
        }
    }
    return content;
}

// The geometry reals a TABLECELL block sets by code, as their index in `ContentGeometry::values`.
int geometry_index(std::int32_t code) {
    // Code 10 is missing on purpose: it opens a new geometry item and sets index 0 in read_cell.
    // The result -1 tells the caller to treat the code as one of the cell's own.
    switch (code) {
        case 20:
            return 1;
        case 30:
            return 2;
        case 11:
            return 3;
        case 21:
            return 4;
        case 31:
            return 5;
        case 43:
            return 6;
        case 44:
            return 7;
        case 45:
            return 8;
        case 46:
            return 9;
        default:
            return -1;
    }
}

// After (300, "CELL"), up to (309, "TABLECELL_END").
Result<TableCell> read_cell(DxfRecordFrame& frame) {
    // A cell has a linked-data section and a part of its own, and the same code means different
    // things in each: 90 is the state in one and the flags in the other. The section flags choose
    // the meaning, while a format block is accepted in either.
    TableCell cell;
    bool in_table_cell = false;
    bool in_linked = false;
    // In the cell's own part the first 91 is passed over, and value_91 takes the ones after it.
    bool first_91_seen = false;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 1, "TABLECELL_BEGIN")) {
            in_table_cell = true;
            continue;
        }
        if (is_marker(pair, 1, "LINKEDTABLEDATACELL_BEGIN")) {
            in_linked = true;
            continue;
        }
        if (is_marker(pair, 309, "LINKEDTABLEDATACELL_END")) {
            in_linked = false;
            continue;
        }
        if (is_marker(pair, 1, "TABLEFORMAT_BEGIN")) {
            auto format = read_table_format(frame);
            if (!format) return std::move(format).error();
            // The outer result is the read error, the inner optional says whether the format is to
            // be kept. A dropped format also clears an override set by an earlier block.
            if (*format)
                cell.override_style.emplace(std::move(**format));
            else
                cell.override_style.reset();
            continue;
        }
        if (is_marker(pair, 309, "TABLECELL_END")) break;
        // This branch ends in a continue, so a linked-data pair cannot reach the switch of the
        // cell's own part, where 90, 91 and 92 would overwrite the flags, value_91 and the
        // geometry count.
        if (in_linked) {
            if (is_marker(pair, 301, "CUSTOMDATA")) {
                auto items = read_data_map(frame);
                if (!items) return std::move(items).error();
                cell.custom_data_items = std::move(*items);
                continue;
            }
            if (is_marker(pair, 302, "CONTENT")) {
                auto content = read_content(frame);
                if (!content) return std::move(content).error();
                cell.contents.push_back(std::move(*content));
                continue;
            }
            switch (pair.code) {
                case 90:
                    cell.state = dxf_i32_or_zero(pair);
                    break;
                case 91:
                    cell.custom_data_value = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                    break;
                case 92: {
                    const auto v = pair.number.as_i32();
                    // This switch must come first: the 93, 94, 96 and 340 below are read only once
                    // a 92 other than 0 has been seen.
                    cell.has_linked_data = v && *v != 0;
                    break;
                }
                case 93:
                    if (cell.has_linked_data)
                        cell.linked_row_count = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                    break;
                case 94:
                    if (cell.has_linked_data)
                        cell.linked_column_count = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                    break;
                case 96:
                    if (cell.has_linked_data)
                        cell.linked_extra = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                    break;
                case 340:
                    if (cell.has_linked_data) cell.data_link_handle = optional_handle(pair);
                    break;
                case 300:
                    // The "CELL" marker was consumed by the row reader, so a 300 in this section
                    // is the tooltip.
                    cell.tooltip = pair.text;
                    break;
                default:
                    break;
            }
            continue;
        }
        // Pairs outside the linked-data section count only after "TABLECELL_BEGIN".
        if (!in_table_cell) continue;
        // Each 10 starts a geometry item, and the other geometry codes fill the last one started.
        if (pair.code == 10) {
            ContentGeometry item;
            item.values[0] = content_real_or(pair, 0.0);
            cell.geometry.push_back(item);
            continue;
        }
        if (const int index = geometry_index(pair.code); index >= 0) {
            // Without an item there is nothing to fill. The pair is still consumed, so it does not
            // go on to the switch below.
            if (!cell.geometry.empty())
                cell.geometry.back().values[static_cast<std::size_t>(index)] = content_real_or(pair, 0.0);
            continue;
        }
        switch (pair.code) {
            case 95:
                if (!cell.geometry.empty())
                    cell.geometry.back().flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 40:
                cell.width_with_gap = content_real_or(pair, 0.0);
                break;
            case 41:
                cell.height_with_gap = content_real_or(pair, 0.0);
                break;
            case 90:
                cell.flags = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
                break;
            case 91:
                // The flag is tested before it is set, which is what skips the first 91.
                if (first_91_seen) cell.value_91 = dxf_i32_or_zero(pair);
                first_91_seen = true;
                break;
            case 92:
                cell.geometry_count = count_value(pair);
                break;
            case 330:
                cell.cell_handle = optional_handle(pair);
                break;
            default:
                break;
        }
    }
    // A missing, zero or unreadable count is replaced by the number of items read. An announced
    // count that is not 0 is kept even when it differs from that number.
    if (cell.geometry_count == 0) cell.geometry_count = static_cast<std::uint32_t>(cell.geometry.size());
    // A copy of the first item; the list itself stays complete.
    if (!cell.geometry.empty()) cell.first_geometry.emplace(cell.geometry.front());
    // Worked out at the end, when the contents are all known: one block content among them is
    // enough to make the cell type 2.
    cell.cell_type = 1;
    for (const CellContent& content : cell.contents) {
        if (content.content_type == CellContentType::Block) cell.cell_type = 2;
    }
    return cell;
}

// The markers that frame a row or a column: its own part (size and flags), its linked-data part and
// its end.
struct TablePartMarkers {
    // Rows and columns have the same layout and differ in these texts, so one reader serves both.
    // The begin markers come under code 1, the end markers under 309.
    std::string_view own_begin;
    std::string_view linked_begin;
    std::string_view linked_end;
    std::string_view end;
};

// Reads a row or a column up to its end marker: the size (40) and flags (90) of its own part, the
// custom data (91 and the "CUSTOMDATA" map) of its linked-data part, and its format. Every other
// pair of the linked-data part goes to `linked`.
template <class Part, class Linked>
Result<void> read_table_part(DxfRecordFrame& frame, const TablePartMarkers& markers, Part& part,
                             double Part::*size, Linked&& linked) {
    // Both flags may be on at once. The linked-data section is tested first, so the size and flags
    // are read only outside it.
    bool in_own = false;
    bool in_linked = false;
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) return {};
        const DxfPair& pair = frame.pair();
        if (is_marker(pair, 1, markers.own_begin)) {
            in_own = true;
            continue;
        }
        if (is_marker(pair, 1, markers.linked_begin)) {
            in_linked = true;
            continue;
        }
        if (is_marker(pair, 309, markers.linked_end)) {
            in_linked = false;
            continue;
        }
        if (is_marker(pair, 1, "TABLEFORMAT_BEGIN")) {
            auto format = read_table_format(frame);
            if (!format) return std::move(format).error();
            // Assigned even when empty, so a format that is not to be kept removes an earlier one.
            part.cell_style = std::move(*format);
            continue;
        }
        if (is_marker(pair, 309, markers.end)) return {};
        if (in_linked) {
            if (pair.code == 91) {
                part.custom_data_value = static_cast<std::uint32_t>(dxf_i32_or_zero(pair));
            } else if (is_marker(pair, 301, "CUSTOMDATA")) {
                auto items = read_data_map(frame);
                if (!items) return std::move(items).error();
                part.custom_data_items = std::move(*items);
            } else {
                // The callback may read a whole nested block from the same frame, as the row's
                // does for a cell. Its error must end this block too, since the position in the
                // stream is then no longer known.
                auto taken = linked(pair);
                if (!taken) return taken;
            }
        } else if (in_own) {
            // The fallback is the present size, so an unreadable 40 changes nothing, unlike the
            // cell margins, where it gives 0.
            if (pair.code == 40) part.*size = content_real_or(pair, part.*size);
            if (pair.code == 90) part.flags = dxf_i32_or_zero(pair);
        }
    }
}

// The fields are in the order of TablePartMarkers; swapping two texts would compile but open or
// close the wrong section.
constexpr TablePartMarkers ROW_MARKERS{"TABLEROW_BEGIN", "LINKEDTABLEDATAROW_BEGIN", "LINKEDTABLEDATAROW_END",
                                       "TABLEROW_END"};
constexpr TablePartMarkers COLUMN_MARKERS{"TABLECOLUMN_BEGIN", "LINKEDTABLEDATACOLUMN_BEGIN",
                                          "LINKEDTABLEDATACOLUMN_END", "TABLECOLUMN_END"};

// After (301, "ROW"), up to (309, "TABLEROW_END"). The cells gather in `cells`, a buffer the rows of
// one table share, and move into the row at its end: the row's list is then allocated once, at its
// size, rather than grown (and copied) cell by cell.
Result<TableRow> read_row(DxfRecordFrame& frame, std::vector<TableCell>& cells) {
    // When a vector grows, it moves its elements only if their move cannot throw, and otherwise
    // copies those that can be copied. The check keeps the shared buffer from falling back to
    // copying whole cells.
    static_assert(std::is_nothrow_move_constructible_v<TableCell>);
    // Emptied at the start as well, because a row that ended in an error returns before the clear
    // below and leaves its cells behind.
    cells.clear();
    TableRow row;
    auto read =
        read_table_part(frame, ROW_MARKERS, row, &TableRow::height, [&](const DxfPair& pair) -> Result<void> {
            // In the row's linked-data section only the cell marker matters; other pairs are
            // dropped here without an error.
            if (!is_marker(pair, 300, "CELL")) return {};
            auto cell = read_cell(frame);
            if (!cell) return std::move(cell).error();
            cells.push_back(std::move(*cell));
            return {};
        });
    if (!read) return std::move(read).error();
    // Move iterators take the contents of the cells out of the buffer, and since the length is
    // known beforehand the row's list is allocated once.
    row.cells.assign(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
    // Destroys the emptied cells but keeps the capacity, so the next row of similar length need
    // not grow the buffer again.
    cells.clear();
    return row;
}

// After (300, "COLUMN"), up to (309, "TABLECOLUMN_END").
Result<TableColumn> read_column(DxfRecordFrame& frame) {
    TableColumn column;
    auto read = read_table_part(frame, COLUMN_MARKERS, column, &TableColumn::width,
                                [&](const DxfPair& pair) -> Result<void> {
                                    // This sees only the linked-data section's pairs, so the name
                                    // is a 300 between that section's markers; a second one
                                    // replaces the first.
                                    if (pair.code == 300) column.name = pair.text;
                                    return {};
                                });
    if (!read) return std::move(read).error();
    return column;
}

// ---- The object -----------------------------------------------------------------------------

constexpr std::string_view TABLE_CONTENT_SUBCLASSES[] = {"AcDbLinkedData", "AcDbTableContent",
                                                         "AcDbLinkedTableData", "AcDbFormattedTableData"};
// The values are positions in TABLE_CONTENT_SUBCLASSES, which the frame reports as its current
// subclass. A name added or moved there needs the same change here.
enum TableContentSubclass {
    LINKED_DATA = 0,
    TABLE_CONTENT = 1,
    LINKED_TABLE_DATA = 2,
    FORMATTED_TABLE_DATA = 3
};

// The counts of "AcDbLinkedTableData": columns announced, rows announced, handles pending.
struct LinkedTableState {
    // The counts gate one another: a row count is accepted only after the announced columns have
    // been read, and a handle count only after the announced rows. They do not limit how many
    // blocks are stored.
    std::uint32_t column_count = 0;
    bool column_count_seen = false;
    std::uint32_t row_count = 0;
    bool row_count_accepted = false;
    std::uint32_t pending_handles = 0;
    std::vector<TableCell> row_cells;  // the buffer of the row being read
};

// The merged range being read in "AcDbFormattedTableData".
struct MergedRangeState {
    std::uint32_t remaining = 0;
    bool open = false;
    MergedCellRange range;
};

// Handles one pair of the section, or a whole block when the pair opens one. With 90 = 3, three
// COLUMN blocks, 91 = 2, two ROW blocks and 92 = 1, the next reference pair is stored as a handle.
Result<void> read_linked_table_pair(DxfRecordFrame& frame, TableContent& object, LinkedTableState& s) {
    const DxfPair& pair = frame.pair();
    Table& table = object.table.edit();
    if (is_marker(pair, 300, "COLUMN")) {
        auto column = read_column(frame);
        if (!column) return std::move(column).error();
        table.columns.push_back(std::move(*column));
        return {};
    }
    if (is_marker(pair, 301, "ROW")) {
        auto row = read_row(frame, s.row_cells);
        if (!row) return std::move(row).error();
        table.rows.push_back(std::move(*row));
        return {};
    }
    switch (pair.code) {
        case 90:
            // Only the first 90 is the column count, even when its value is unreadable and counts
            // as 0.
            if (!s.column_count_seen) {
                s.column_count = count_value(pair);
                s.column_count_seen = true;
            }
            return {};
        case 91:
            // A 91 that comes while columns are still outstanding is ignored, and a later one can
            // still be accepted.
            if (!s.row_count_accepted && s.column_count_seen && table.columns.size() == s.column_count) {
                s.row_count = count_value(pair);
                s.row_count_accepted = true;
            }
            return {};
        case 92:
            // Without an accepted row count, row_count is just its starting 0, so the flag is
            // tested as well as the number.
            if (s.row_count_accepted && table.rows.size() == s.row_count)
                s.pending_handles = count_value(pair);
            return {};
        case 330:
        case 340:
        case 360:
            if (s.pending_handles > 0) {
                const Handle h = dxf_handle_trimmed_or_zero(pair.text);
                // A handle of 0 is left out of the list but still counts as one of the announced
                // handles.
                if (h != 0) object.handles.push_back(h);
                --s.pending_handles;
            }
            return {};
        default:
            return {};
    }
}

// Merged ranges arrive as four pairs: 91 opens one, 92 and 93 fill it, and 94 closes and stores
// it. After 90 = 1, the values 0, 0, 1, 2 store rows 0 to 1 and columns 0 to 2, and a further 91
// opens nothing.
Result<void> read_formatted_table_pair(DxfRecordFrame& frame, TableContent& object, MergedRangeState& s) {
    const DxfPair& pair = frame.pair();
    TableDetails& details = object.table.edit().details.edit();
    if (is_marker(pair, 1, "TABLEFORMAT_BEGIN")) {
        auto format = read_table_format(frame);
        if (!format) return std::move(format).error();
        details.table_cell_style = std::move(*format);
        return {};
    }
    switch (pair.code) {
        case 90:
            s.remaining = count_value(pair);
            return {};
        case 91:
            if (s.open) {
                // A second 91 before the 94 corrects the top row and keeps the other values of the
                // open range.
                s.range.top_row = count_value(pair);
            } else if (s.remaining > 0) {
                // The three other limits start at 0, so a range whose 92 or 93 is missing carries
                // nothing over from the one before.
                s.range = MergedCellRange{count_value(pair), 0, 0, 0};
                s.open = true;
            }
            return {};
        case 92:
            if (s.open) s.range.left_column = count_value(pair);
            return {};
        case 93:
            if (s.open) s.range.bottom_row = count_value(pair);
            return {};
        case 94:
            if (s.open) {
                s.range.right_column = count_value(pair);
                // Only the 94 stores a range; one still open at the end of the record is lost.
                details.merged_ranges.push_back(s.range);
                // A second 90 may have set the number to 0 while a range was open, and
                // decrementing an unsigned 0 would wrap to the largest value.
                if (s.remaining > 0) --s.remaining;
                s.open = false;
            }
            return {};
        default:
            return {};
    }
}

}  // namespace

Result<TableContent> dxf_read_object_table_content(DxfPairReader& reader) {
    TableContent object;
    // Starts with no rows and no columns; the blocks append theirs, so the grid's size comes from
    // what is read and not from the announced counts.
    object.table = new_table_grid(Point3{}, 0, 0);
    // Both states live outside the loop because the section readers are called once per pair and
    // have to remember counts and open ranges between calls.
    LinkedTableState linked;
    MergedRangeState merged;
    bool subclass_seen = false;
    DxfRecordFrame frame(reader, TABLE_CONTENT_SUBCLASSES);
    for (;;) {
        auto more = frame.next();
        if (!more) return std::move(more).error();
        if (!*more) break;
        const DxfPair& pair = frame.pair();
        // These codes are handled before the section is looked at, so they mean the same thing
        // throughout the object.
        switch (pair.code) {
            case 5:
                dxf_take_trimmed_handle(object.common.handle, pair);
                continue;
            case 102: {
                // This overload takes the reader and the opening pair and works on the common
                // fields; it is not the reader of GROUP objects that shares its name.
                auto group = dxf_read_object_group(reader, pair, object.common);
                if (!group) return std::move(group).error();
                continue;
            }
            case 100:
                // An empty 100 does not count as a subclass and turns the flag off again.
                subclass_seen = !pair.text.empty();
                continue;
            default:
                break;
        }
        // Only a 330 ahead of the subclasses can be the owner, since inside a section the code has
        // that section's meaning. While the owner is 0, the next such 330 is tried.
        if (pair.code == 330 && !subclass_seen && object.common.owner == 0) {
            object.common.owner = dxf_handle_trimmed_or_zero(pair.text);
            continue;
        }
        // Starts as a success, so the sections handled in the switch itself and the unknown
        // subclasses pass the error test below.
        Result<void> taken;
        switch (frame.subclass()) {
            case LINKED_DATA:
                if (pair.code == 1) object.table.edit().details.edit().name = pair.text;
                if (pair.code == 300) object.table.edit().details.edit().description = pair.text;
                break;
            case TABLE_CONTENT:
                // The style is the one pair used from this section, and a later 340 replaces or
                // clears it.
                if (pair.code == 340)
                    object.table.edit().details.edit().table_style_handle = optional_handle(pair);
                break;
            case LINKED_TABLE_DATA:
                taken = read_linked_table_pair(frame, object, linked);
                break;
            case FORMATTED_TABLE_DATA:
                taken = read_formatted_table_pair(frame, object, merged);
                break;
            default:
                break;
        }
        if (!taken) return std::move(taken).error();
    }
    return object;
}

}  // namespace cad
