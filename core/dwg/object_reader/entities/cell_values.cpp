/*
 * Decodes the typed values, content formats and cell styles of table data from a record's streams.
 * Fields are read in stored order and each read sets where the next one starts, so even a field
 * that ends up dropped has to be read. decode_cell_value picks the payload by type and leaves text
 * to decode_value_data; decode_table_content_cell_style reads a whole content format in its middle
 * and copies it into the style. Payload byte counts and the border count are cut to what the main
 * stream still holds before they drive a read or a loop.
 */
#include "core/dwg/object_reader/entities/cell_values.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

// Upper limit on the borders of one style; the main stream's remaining bits, at the minimum below
// for each entry, can lower it further.
constexpr std::uint32_t CELL_STYLE_MAX_BORDERS = 100000;
// An entry whose edge flags are 0 ends after them.
constexpr std::uint64_t BORDER_ENTRY_MIN_BITS = 2;

std::int32_t cv_read_bl(DwgStreamSet& set) {
    return static_cast<std::int32_t>(dwg_read_bit_long(set.main));
}
std::uint32_t cv_read_blu(DwgStreamSet& set) {
    return dwg_read_bit_long(set.main);
}
double cv_read_bd(DwgStreamSet& set) {
    return dwg_read_bit_double(set.main);
}
// A stored handle of 0 names nothing, so it becomes an empty optional instead of a reference to
// handle 0.
std::optional<Handle> cv_present_handle(Handle h) {
    return h != 0 ? std::optional<Handle>(h) : std::nullopt;
}

// One test serves two choices: the extra fields around a value, and UTF-16LE instead of code page
// text in its payload.
bool r2007_layout(DwgFormatFamily family) {
    return family == DwgFormatFamily::R2007 || family == DwgFormatFamily::R2010Plus;
}

// v & (v - 1) clears the lowest set bit, so 0 is left only when there was a single one: 512 & 511
// is 0, while 3 & 2 is 2. Zero would pass that test too and is excluded first.
bool single_bit_up_to(std::uint32_t v, std::uint32_t highest) {
    return v != 0 && v <= highest && (v & (v - 1)) == 0;
}

// Bytes the main stream still holds, counting a partly read byte.
std::uint64_t main_bytes_left_rounded_up(const DwgStreamSet& set) {
    // With 13 bits left, (13 + 7) / 8 gives 2 bytes.
    return (dwg_main_bits_left(set) + 7) / 8;
}

// `type` is the value after the caller's masking, not the stored one. A type without a case reads
// nothing, so the next field is taken from the same position.
void read_value_payload(DwgStreamSet& set, DwgFormatFamily family, std::uint32_t type, CellValue& value) {
    switch (type) {
        case 0:
        case 1:
            value.number = static_cast<double>(cv_read_bl(set));
            return;
        case 2:
            value.number = cv_read_bd(set);
            return;
        case 4:
        case 512:
            value.text = decode_value_data(set, family);
            return;
        case 8: {
            const std::uint32_t size = cv_read_blu(set);
            // Keeps the stored size even when fewer bytes are left to read.
            value.payload_size = size;
            // The size is not capped by the format; the bytes the record holds bound it.
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, main_bytes_left_rounded_up(set)));
            if (n > 0) value.date_bytes = dwg_read_byte_vector(set.main, n);
            return;
        }
        case 16:
        case 32: {
            // The size only decides whether coordinates follow; the type sets how many, two for 16
            // and three for 32. Zero or a negative size reads none and leaves the point at its
            // default.
            const std::int32_t size = cv_read_bl(set);
            value.payload_size = static_cast<std::uint32_t>(size);
            if (size > 0) {
                value.point[0] = dwg_read_raw_double(set.main);
                value.point[1] = dwg_read_raw_double(set.main);
                if (type == 32) value.point[2] = dwg_read_raw_double(set.main);
            }
            return;
        }
        case 64:
            value.handle = read_handle_reference(set);
            return;
        default:
            return;
    }
}

LineWeight border_line_weight(std::uint32_t stored) {
    // Only the low 16 bits count, taken as signed: 0x0000FFFF and 0xFFFFFFFF both become -1.
    return line_weight_from_group_370(static_cast<std::int16_t>(stored & 0xFFFFu));
}

}  // namespace

CellValue decode_cell_value(DwgStreamSet& set, DwgFormatFamily family, bool general_allowed) {
    CellValue value;
    const bool r2007 = r2007_layout(family);
    if (r2007) value.flags = cv_read_blu(set);
    value.raw_value_type = cv_read_blu(set);
    std::uint32_t type = value.raw_value_type;
    // A stored 0x204 becomes 4 and reads as text; 0x200 alone becomes 0 and reads as a long.
    if (!general_allowed) type &= ~0x200u;
    // Bit 0 of the flags says that no payload is stored. Older families have no flags, so their
    // payload is read in each case.
    if (!r2007 || (value.flags & 0x01u) == 0) read_value_payload(set, family, type, value);
    if (r2007) {
        value.raw_unit_type = cv_read_blu(set);
        value.format_text = dwg_read_set_text(set);
        // With unit type 12 no value text follows; reading one would consume the next field. As 12
        // is two bits (8 + 4), the unit type ends as None below.
        if (value.raw_unit_type != 12) value.value_text = dwg_read_set_text(set);
    }
    // Judged on the masked type. Type 0 and combined bits become Untyped, though type 0 has still
    // read a number.
    value.value_type =
        single_bit_up_to(type, 512) ? static_cast<CellValueType>(type) : CellValueType::Untyped;
    value.unit_type = single_bit_up_to(value.raw_unit_type, 32)
                          ? static_cast<CellUnitType>(value.raw_unit_type)
                          : CellUnitType::None;
    return value;
}

std::string decode_value_data(DwgStreamSet& set, DwgFormatFamily family) {
    const std::int32_t stored = cv_read_bl(set);
    const std::uint64_t wanted = stored > 0 ? static_cast<std::uint64_t>(stored) : 0;
    // The smallest bound wins: a stored count of -5 becomes 0 and returns an empty string without
    // reading further.
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>({wanted, DWG_VALUE_DATA_MAX_BYTES, main_bytes_left_rounded_up(set)}));
    if (count == 0) return {};
    std::vector<std::uint8_t> bytes = dwg_read_byte_vector(set.main, count);
    if (!r2007_layout(family)) {
        // Drops one closing zero byte if there is one; the text may also be stored without it.
        if (bytes.back() == 0) bytes.pop_back();
        return dwg_decode_text_bytes(set.main, bytes);
    }
    // The last two bytes go as the terminator, and an odd remainder loses one more so that whole
    // UTF-16 units are left: 7 bytes give 5, then 4.
    std::size_t size = bytes.size() >= 2 ? bytes.size() - 2 : 0;
    size -= size % 2;
    return platform::decode_to_utf8(platform::TextEncoding::Utf16Le,
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
}

ContentFormat decode_content_format(DwgStreamSet& set) {
    ContentFormat format;
    format.override_flags = cv_read_blu(set);
    format.property_flags = cv_read_blu(set);
    format.value_type = cv_read_blu(set);
    format.unit_type = cv_read_blu(set);
    format.format_text = dwg_read_set_text(set);
    format.rotation = cv_read_bd(set);
    format.block_scale = cv_read_bd(set);
    format.alignment = cv_read_blu(set);
    format.color = dwg_read_cmc_color_full(set);
    format.text_style_handle = cv_present_handle(read_handle_reference(set));
    format.text_height = cv_read_bd(set);
    return format;
}

std::optional<CellStyle> decode_table_content_cell_style(DwgStreamSet& set) {
    const std::uint32_t stored_type = cv_read_blu(set);
    const std::uint16_t data_flags = dwg_read_bit_short(set.main);
    // Nothing more is stored for this style, so the reader stops after the type and the data
    // flags.
    if (data_flags == 0) return std::nullopt;
    CellStyle style;
    const std::uint32_t type = stored_type & 0xFFu;
    // Only the low byte is judged: 0x103 gives 3, while 0x106 gives 6 and falls back to 1.
    style.style_type = type >= 1 && type <= 5 ? static_cast<std::uint8_t>(type) : 1;
    style.property_override_flags = cv_read_blu(set);
    style.merge_flags = cv_read_blu(set);
    style.background_color = dwg_read_cmc_color_full(set);
    // No fill flag is read here; a colour of any kind but ByBlock counts as a fill.
    style.background_fill = style.background_color.kind != EntityColorKind::ByBlock;
    style.content_layout_flags = cv_read_blu(set);
    ContentFormat format = decode_content_format(set);
    style.text_style_handle = format.text_style_handle;
    style.format_text = std::move(format.format_text);
    style.rotation = format.rotation;
    style.block_scale = format.block_scale;
    style.text_height = format.text_height;
    style.content_color = format.color;
    style.format_override_flags = format.override_flags;
    style.format_property_flags = format.property_flags;
    style.format_value_type = format.value_type;
    style.format_unit_type = format.unit_type;
    style.alignment = format.alignment;
    style.margin_override_flags = dwg_read_bit_short(set.main);
    // Without bit 0 the six distances are not in the record, and the style keeps its defaults for
    // them.
    if ((style.margin_override_flags & 0x01u) != 0) {
        style.vertical_margin = cv_read_bd(set);
        style.horizontal_margin = cv_read_bd(set);
        style.bottom_margin = cv_read_bd(set);
        style.right_margin = cv_read_bd(set);
        style.horizontal_spacing = cv_read_bd(set);
        style.vertical_spacing = cv_read_bd(set);
    }
    const std::uint32_t borders = dwg_bounded_count(cv_read_bl(set), CELL_STYLE_MAX_BORDERS,
                                                    dwg_main_bits_left(set), BORDER_ENTRY_MIN_BITS);
    for (std::uint32_t i = 0; i < borders; ++i) {
        const std::uint32_t edge = cv_read_blu(set);
        // An entry without edges has no further fields, so reading on here would take the next
        // entry's data.
        if (edge == 0) continue;
        CellBorder border;
        border.override_flags = cv_read_blu(set);
        border.border_type = (cv_read_blu(set) & 0xFFFFu) == 2 ? 2 : 1;
        border.color = dwg_read_cmc_color_full(set);
        border.line_weight = border_line_weight(cv_read_blu(set));
        border.linetype_handle = cv_present_handle(read_handle_reference(set));
        border.invisible = cv_read_blu(set) != 0;
        border.spacing = cv_read_bd(set);
        // Matches the whole value, not single bits: edge 3 (1 + 2) goes to the default case. A
        // second entry for one of the four sides replaces the first, while 16 and 32 are appended.
        switch (edge) {
            case 1:
                style.top_border = border;
                break;
            case 2:
                style.right_border = border;
                break;
            case 4:
                style.bottom_border = border;
                break;
            case 8:
                style.left_border = border;
                break;
            case 16:
            case 32:
                style.extra_borders.emplace_back(edge, border);
                break;
            default:
                // Several edges, or none the style knows: read and dropped.
                continue;
        }
        // Reached only for a border that was kept, so the flags match the borders the style holds.
        style.edge_flags |= edge;
    }
    return style;
}

}  // namespace cad
