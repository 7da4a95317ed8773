/*
 * Decodes the stored fields of application-id, layer, text-style and linetype records into plain
 * structs. Each decoder reads the name, then the shared table-entry flags, then its own fields in
 * stored order. The stream positions are the state carried from one read to the next, so a read
 * that is moved or dropped shifts the later ones on the same stream. Text styles and dashes go
 * through row tables, the other fields through direct calls chosen by family or version. Dash
 * texts are cut from a text area that follows the dashes.
 */
#include "core/dwg/object_reader/tables/layer_style_linetype.h"

#include <algorithm>
#include <array>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"
#include "core/platform/text_codecs.h"

namespace cad {

namespace {

// Rows stand in the order the fields are stored, not in the order of the struct. The number at the
// end is the field's DXF group code, and it is left out for the two bits and the handle.
constexpr DwgField<DecodedTextStyle> TEXT_STYLE_ROWS[] = {
    // The shape-file bit comes first in the files, the vertical bit second.
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedTextStyle::shape_file},
    {DwgCode::B, DWG_EVERY_VERSION, &DecodedTextStyle::vertical},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedTextStyle::fixed_height, 40},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedTextStyle::width_factor, 41},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedTextStyle::oblique_angle, 50},
    {DwgCode::RC, DWG_EVERY_VERSION, &DecodedTextStyle::generation_flags, 71},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedTextStyle::last_height, 42},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedTextStyle::font_file, 3},
    {DwgCode::T, DWG_EVERY_VERSION, &DecodedTextStyle::big_font_file, 4},
    {DwgCode::H, DWG_EVERY_VERSION, &DecodedTextStyle::xref_block},
};
// A malformed row table stops the build here instead of misreading files at run time.
static_assert(dwg_fields_valid(TEXT_STYLE_ROWS));

// A dash takes at least BD, BS, RD, RD, BD, BD, BS of the main stream.
constexpr std::uint64_t DASH_MIN_BITS = 2 + 2 + 64 + 64 + 2 + 2 + 2;

// DASH_MIN_BITS adds up the smallest size of these seven rows, 138 bits, so a row added or retyped
// here needs the same change there.
constexpr DwgField<DecodedLinetypeDash> DASH_ROWS[] = {
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedLinetypeDash::length, 49},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedLinetypeDash::shape_number, 75},
    {DwgCode::RD, DWG_EVERY_VERSION, &DecodedLinetypeDash::x_offset, 44},
    {DwgCode::RD, DWG_EVERY_VERSION, &DecodedLinetypeDash::y_offset, 45},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedLinetypeDash::scale, 46},
    {DwgCode::BD, DWG_EVERY_VERSION, &DecodedLinetypeDash::rotation, 50},
    {DwgCode::BS, DWG_EVERY_VERSION, &DecodedLinetypeDash::shape_flags, 74},
};
static_assert(dwg_fields_valid(DASH_ROWS));

// The text of a dash from the 8-bit text area: from the offset (255 above 254) to the first zero
// byte or the end of the area.
std::string area_text_8bit(const DwgStreamSet& set, const std::array<std::uint8_t, 512>& area,
                           std::uint16_t at) {
    // An offset of 300 becomes 255, which leaves at most the last byte of the area as text.
    const std::size_t start = at > 254 ? 255 : at;
    std::size_t end = start;
    // The bound is 256 although the array holds 512, because the 8-bit area fills just the first
    // half. A zero at the start gives an empty text.
    while (end < 256 && area[end] != 0)
        ++end;
    return dwg_decode_text_bytes(set.main, std::span<const std::uint8_t>(area.data() + start, end - start));
}

// The text of a dash from the UTF-16 text area: units from the offset (511 above 510) while the
// offset is at most 510 and the unit is not zero.
std::string area_text_utf16(const std::array<std::uint8_t, 512>& area, std::uint16_t at) {
    // The offset counts bytes, not UTF-16 units. The value 511 fails the loop test at once, so an
    // offset past the area gives an empty text.
    std::size_t offset = at > 510 ? 511 : at;
    std::string bytes;
    // Stopping at 510 keeps offset + 1 within the 512 bytes, for odd offsets too: 509 reads bytes
    // 509 and 510, then 511 ends the loop.
    for (; offset <= 510; offset += 2) {
        const std::uint8_t low = area[offset];
        const std::uint8_t high = area[offset + 1];
        // Both bytes must be zero to end the text: "A" is stored as 0x41 0x00, so a zero high byte
        // alone is ordinary.
        if (low == 0 && high == 0) break;
        bytes.push_back(static_cast<char>(low));
        bytes.push_back(static_cast<char>(high));
    }
    return platform::decode_to_utf8(platform::TextEncoding::Utf16Le, bytes);
}

}  // namespace

std::int16_t layer_line_weight_from_index(std::uint32_t index) {
    // The table's own size bounds the lookup, so an index of any size is accepted, and one that no
    // branch names falls through to the default weight.
    if (index < STANDARD_LINE_WEIGHTS.size()) return STANDARD_LINE_WEIGHTS[index];
    if (index == 28 || index == 29) return -1;
    if (index == 30) return -2;
    return -3;
}

Result<DecodedAppId> decode_appid(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedAppId r;
    // The flags after the name are read and dropped; without that read the spare byte would be
    // taken from the wrong place.
    r.name = dwg_read_set_text(set);
    (void)read_table_entry_flags(set, family);
    r.spare = dwg_read_raw_char(set.main);
    r.xref_block = read_handle_reference(set);
    return r;
}

// The version is taken beside the family just for the visual-style handle, which starts at AC1027.
Result<DecodedLayer> decode_layer(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version) {
    DecodedLayer r;
    r.name = dwg_read_set_text(set);
    r.xref_dependent = read_table_entry_flags(set, family).xref_dependent;
    // From R2000 on, one bit short packs the states that older files store as single bits in the
    // same order. The older branch reads no plot bit, so plot stays false there.
    if (family >= DwgFormatFamily::R2000) {
        const std::uint16_t flags = dwg_read_bit_short(set.main);
        r.frozen = (flags & 1) != 0;
        r.off = (flags & 2) != 0;
        r.frozen_in_new_viewports = (flags & 4) != 0;
        r.locked = (flags & 8) != 0;
        r.plot = (flags & 16) != 0;
        // Bits 5 to 9 hold the weight index. Flags of 944 are 29 * 32 + 16: the plot bit is set
        // and index 29 gives -1, by layer.
        r.line_weight = layer_line_weight_from_index((flags >> 5) & 31);
    } else {
        r.frozen = dwg_read_bit(set.main) != 0;
        r.off = dwg_read_bit(set.main) != 0;
        r.frozen_in_new_viewports = dwg_read_bit(set.main) != 0;
        r.locked = dwg_read_bit(set.main) != 0;
        // R13 and R14 layers store no line weight: theirs is the default one, as the DXF files of
        // these versions give it (no group 370), not an explicit weight of 0.
        r.line_weight = -3;
    }
    r.color = dwg_read_color_field(set, DwgCode::CMC);
    // The linetype handle comes after the plot-style and material handles, so a wrong family test
    // would put another object's handle into linetype. Optionals left empty mean "not stored",
    // unlike a stored handle of 0.
    r.xref_block = read_handle_reference(set);
    if (family >= DwgFormatFamily::R2000) r.plot_style = read_handle_reference(set);
    if (family >= DwgFormatFamily::R2007) r.material = read_handle_reference(set);
    r.linetype = read_handle_reference(set);
    if (version >= DwgVersion::AC1027) r.visual_style = read_handle_reference(set);
    return r;
}

Result<DecodedTextStyle> decode_text_style(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedTextStyle r;
    r.name = dwg_read_set_text(set);
    r.xref_dependent = read_table_entry_flags(set, family).xref_dependent;
    dwg_read_fields(set, TEXT_STYLE_ROWS, r);
    return r;
}

Result<DecodedLinetype> decode_linetype(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedLinetype r;
    r.name = dwg_read_set_text(set);
    r.xref_dependent = read_table_entry_flags(set, family).xref_dependent;
    r.description = dwg_read_set_text(set);
    r.pattern_length = dwg_read_bit_double(set.main);
    r.alignment = dwg_read_raw_char(set.main);
    const std::uint8_t count = dwg_read_raw_char(set.main);
    // The count byte is capped by what the main stream can still hold: with 1000 bits left, 1000 /
    // 138 allows 7 dashes even if the count says 200.
    const std::uint64_t n = std::min<std::uint64_t>(count, dwg_main_bits_left(set) / DASH_MIN_BITS);
    r.dashes.reserve(static_cast<std::size_t>(n));
    bool has_text = false;
    for (std::uint64_t i = 0; i < n; ++i) {
        DecodedLinetypeDash dash;
        dwg_read_fields(set, DASH_ROWS, dash);
        has_text = has_text || (dash.shape_flags & 2) != 0;
        r.dashes.push_back(dash);
    }
    // Zero-filled, so a text looked up in an area that was not read would come out empty.
    std::array<std::uint8_t, 512> area{};
    const bool wide = family >= DwgFormatFamily::R2007;
    // Older families store 256 bytes even when no dash has text; from R2007 on the 512 bytes are
    // there only with a text dash. Reading the wrong amount would shift later reads of the main
    // stream.
    if (!wide) {
        dwg_read_raw_bytes(set.main, area.data(), 256);
    } else if (has_text) {
        dwg_read_raw_bytes(set.main, area.data(), 512);
    }
    // The texts need a second pass because the area is stored after the last dash.
    for (DecodedLinetypeDash& dash : r.dashes) {
        if ((dash.shape_flags & 2) == 0) continue;
        dash.text =
            wide ? area_text_utf16(area, dash.shape_number) : area_text_8bit(set, area, dash.shape_number);
    }
    r.xref_block = read_handle_reference(set);
    // One handle is read for each decoded dash, whether or not it uses a shape, so shape_files[i]
    // belongs to dashes[i].
    r.shape_files.reserve(r.dashes.size());
    for (std::size_t i = 0; i < r.dashes.size(); ++i)
        r.shape_files.push_back(read_handle_reference(set));
    return r;
}

}  // namespace cad
