// Multileader and table styles: plain codes by rows, the ranged enumerations, colours, line
// weights and the row styles of a table style in code.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/entities/mleader_context_reader.h"
#include "core/dxf/objects/dxf_object_readers.h"

namespace cad {

namespace {

using MLeaderSettings = MLeaderStyleSettings;

// Handles are read as written (not trimmed); a bad text leaves the field.
constexpr auto MLEADERSTYLE_FIELDS = dxf_field_table<MLeaderSettings>({
    dxf_real(42, &MLeaderSettings::landing_gap),
    dxf_real(43, &MLeaderSettings::dogleg_length),
    dxf_real(44, &MLeaderSettings::arrow_size),
    dxf_real(45, &MLeaderSettings::text_height),
    dxf_real(142, &MLeaderSettings::scale),
    dxf_flag(290, &MLeaderSettings::landing_enabled),
    dxf_flag(291, &MLeaderSettings::dogleg_enabled),
    dxf_flag(292, &MLeaderSettings::text_frame),
    dxf_flag(296, &MLeaderSettings::annotative),
    dxf_text(300, &MLeaderSettings::default_text),
    dxf_text(304, &MLeaderSettings::second_text),
    dxf_handle(340, &MLeaderSettings::leader_linetype_handle),
    dxf_handle(341, &MLeaderSettings::arrow_block_handle),
    dxf_handle(342, &MLeaderSettings::text_style_handle),
    dxf_handle(343, &MLeaderSettings::block_handle),
});

// The codes of a multileader style with rules of their own: colours with their kind byte, the
// line weight of the low 16 bits and the enumerations that fall back outside their range.
void take_mleaderstyle_code(MLeaderSettings& s, const DxfPair& pair) {
    // These three codes are handled first because their values can be wider than 16 bits; they
    // would be lost at the as_i16 test below.
    switch (pair.code) {
        case 91:
            if (const auto c = dxf_mleader_color_of(pair)) s.leader_line_color = *c;
            return;
        case 93:
            if (const auto c = dxf_mleader_color_of(pair)) s.text_color = *c;
            return;
        case 92:
            // The low 16 bits are taken as a signed number, so 65535 gives -1, and so does -1
            // itself.
            if (const auto v = pair.number.as_i32())
                s.leader_line_weight = static_cast<std::int16_t>(static_cast<std::uint32_t>(*v) & 0xFFFF);
            return;
        default:
            break;
    }
    // From here on, a value that does not fit 16 bits leaves the setting as it was. That differs
    // from a readable value out of range, which gets the fallback.
    const auto v = pair.number.as_i16();
    if (!v) return;
    // Both helpers pass the fallback as an unsigned 16-bit number and narrow the result back to
    // the signed type of the settings.
    const auto in = [&](std::int16_t lo, std::int16_t hi, std::int16_t fallback) {
        return static_cast<std::int16_t>(
            dxf_mleader_ranged(*v, lo, hi, static_cast<std::uint16_t>(fallback)));
    };
    const auto pick = [&](std::initializer_list<std::int16_t> accepted, std::int16_t fallback) {
        return static_cast<std::int16_t>(
            dxf_mleader_pick(*v, accepted, static_cast<std::uint16_t>(fallback)));
    };
    switch (pair.code) {
        case 170:
            // Content types 0 to 3 are kept; a 7 becomes 2.
            s.content_type = in(0, 3, 2);
            return;
        case 173:
            // 1 needs no place in the list because the fallback already yields it, so the result
            // is 0, 1 or 2.
            s.leader_type = pick({0, 2}, 1);
            return;
        case 175:
            s.text_angle_type = pick({0, 2}, 1);
            return;
        case 174:
            s.text_left_attachment = in(0, 10, 1);
            return;
        case 178:
            s.text_right_attachment = in(0, 10, 1);
            return;
        case 176:
            // Here 0 is the fallback, so only 1 and 2 have to be listed.
            s.text_alignment = pick({1, 2}, 0);
            return;
        default:
            return;
    }
}

// ---- Table styles -------------------------------------------------------------------------------

// The border a code's last digit picks, as an index into the cell style's borders (left, right,
// top, bottom, horizontal inside, vertical inside): 4 top, 5 horizontal inside, 6 bottom, 7 left,
// 8 vertical inside, 9 right.
constexpr std::array<std::size_t, 6> BORDER_OF_DIGIT{2, 4, 3, 0, 5, 1};

// `first` is the code ending in 4 of a run of six, and `code` must lie within that run, or the
// index leaves the table. For 276 with first 274 the offset is 2, which gives index 3, the bottom
// border.
std::size_t border_index(std::int32_t code, std::int32_t first) {
    return BORDER_OF_DIGIT[static_cast<std::size_t>(code - first)];
}

// Text and fill colours: a number above 256 keeps its low byte first.
EntityColor row_color(std::int16_t value) {
    // 257 becomes 1 and 300 becomes 44, while 256 passes unchanged because the test is strictly
    // above it.
    return color_from_aci(value > 256 ? static_cast<std::int16_t>(value & 0xFF) : value);
}

// The high byte is cut off, so 0xC2FF0000 gives the colour 0xFF0000.
EntityColor true_color_of(std::int32_t value) {
    return color_from_true_color(static_cast<std::uint32_t>(value) & 0xFFFFFF);
}

// A row style created by code 7.
TableCellStyle new_row_style(std::string text_style_name) {
    // Fields not set here keep the defaults of TableCellStyle until the codes after the 7 change
    // them.
    TableCellStyle row;
    row.text_style_name = std::move(text_style_name);
    row.data_type = 512;
    return row;
}

// The codes of the last row style; false when the code is not one of them.
bool take_row_style_code(TableCellStyle& row, DxfPair& pair) {
    const std::int32_t code = pair.code;
    // Both widths are tried up front. A number too wide for 16 bits, such as the true colour
    // 16711680, leaves i16 empty and is usable only by the codes that read i32. An empty value
    // leaves its field unchanged.
    const auto i16 = pair.number.as_i16();
    const auto i32 = pair.number.as_i32();
    // Four runs of six codes set one property each for the six borders: line weight, visibility,
    // indexed colour and true colour. The last digit picks the border in each run.
    if (code >= 274 && code <= 279) {
        if (i16) row.borders[border_index(code, 274)].line_weight = *i16;
    } else if (code >= 284 && code <= 289) {
        if (i32) row.borders[border_index(code, 284)].visible = *i32 != 0;
    } else if (code >= 64 && code <= 69) {
        // Border colours go in as read; the low-byte rule of row_color applies only to text and
        // fill.
        if (i16) row.borders[border_index(code, 64)].color = color_from_aci(*i16);
    } else if (code >= 422 && code <= 427) {
        if (i32) row.borders[border_index(code, 422)].color = true_color_of(*i32);
    } else {
        switch (code) {
            case 1:
                row.format = pair.text;
                break;
            case 62:
                if (i16) row.text_color = row_color(*i16);
                break;
            case 63:
                if (i16) row.fill_color = row_color(*i16);
                break;
            case 90:
                if (i32) row.data_type = *i32;
                break;
            case 91:
                if (i32) row.unit_type = *i32;
                break;
            case 140:
                dxf_take_real(row.text_height, pair);
                break;
            case 170:
                // A readable alignment outside 1 to 9 becomes 5; an unreadable one leaves the
                // field.
                if (i16) row.alignment = *i16 >= 1 && *i16 <= 9 ? *i16 : 5;
                break;
            case 283:
                if (const auto v = pair.number.as_integer()) row.fill_enabled = *v != 0;
                break;
            case 420:
                if (i32) row.text_color = true_color_of(*i32);
                break;
            case 421:
                if (i32) row.fill_color = true_color_of(*i32);
                break;
            default:
                // The table style reader ignores this result, since it has already stored the pair
                // among the raw pairs.
                return false;
        }
    }
    return true;
}

}  // namespace

// Each pair is offered in turn to the common fields, the name, the plain rows and at last the
// codes with rules of their own. The first that takes it ends the search.
Result<MLeaderStyle> dxf_read_object_mleaderstyle(DxfPairReader& reader) {
    MLeaderStyle style;
    style.name = "Standard";
    // The settings are reached once and written through this reference for the whole loop, so
    // style.settings must not be replaced while it runs.
    MLeaderSettings& settings = *style.settings;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        if (dxf_take_object_common(style.common, pair)) return;
        if (pair.code == 3) {
            style.name = pair.text;
            return;
        }
        if (!dxf_take_fields<MLEADERSTYLE_FIELDS>(settings, pair)) take_mleaderstyle_code(settings, pair);
    });
    if (!read) return std::move(read).error();
    return style;
}

// Starts from the default style and changes only what the record gives. Row styles are gathered
// apart and laid over the default cell styles at the end, while a copy of the pairs passing
// through the loop is kept beside the decoded fields.
Result<TableStyle> dxf_read_object_tablestyle(DxfPairReader& reader) {
    TableStyle style = default_table_style("Standard");
    RawPairs raw;
    std::vector<TableCellStyle> rows;  // the row styles read, at most three
    rows.reserve(3);
    bool name_seen = false;
    // The loop runs on a frame rather than on the reader because the 1001 case needs
    // frame.reader() to read on through the extended data.
    DxfRecordFrame frame(reader);
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) -> Result<void> {
        // Copied before anything else, because many cases return early and the 1001 case moves the
        // pair away.
        raw.emplace_back(pair.code, pair.text);
        if (dxf_take_object_common(style.common, pair)) return {};
        const auto i16 = pair.number.as_i16();
        switch (pair.code) {
            case 3:
                style.name = pair.text;
                name_seen = true;
                return {};
            case 7:
                if (rows.size() < 3) rows.push_back(new_row_style(pair.text));
                return {};
            case 40:
                dxf_take_real(style.horizontal_margin, pair);
                return {};
            case 41:
                dxf_take_real(style.vertical_margin, pair);
                return {};
            case 70:
                // Only 1 selects the other direction; other readable numbers count as 0.
                if (i16) style.flow_direction = *i16 == 1 ? 1 : 0;
                return {};
            case 71:
                if (i16) style.flags = *i16;
                return {};
            case 280:
                if (!i16) return {};
                // Code 280 has two meanings told apart by position: before the name (3) it is the
                // version, after it the title switch. With 280 = 0, 3 = "Standard", 280 = 1 the
                // version is 0 and the title is suppressed.
                if (name_seen) {
                    style.title_suppressed = *i16 != 0;
                } else {
                    style.version = *i16;
                }
                return {};
            case 281:
                if (const auto v = pair.number.as_integer()) style.header_suppressed = *v != 0;
                return {};
            case 1001: {
                if (pair.text != "AcadAnnotative") return {};
                auto annotative = dxf_read_record_xdata(frame.reader(), std::move(pair));
                // Errors in the extended data end the whole read, which is why this lambda returns
                // a Result.
                if (!annotative) return std::move(annotative).error();
                style.annotative = *annotative;
                return {};
            }
            default:
                break;
        }
        // Only codes the switch did not take get here, and they belong to the row opened by the
        // latest 7. Before the first 7 they are kept just as raw pairs.
        if (!rows.empty()) take_row_style_code(rows.back(), pair);
        return {};
    });
    if (!read) return std::move(read).error();
    TableCellStyles& cells = *style.cell_styles;
    // Rows replace the default cell styles by position: a record with one code 7 replaces entry 0
    // and leaves the later defaults in place.
    for (std::size_t i = 0; i < rows.size(); ++i)
        cells[i] = std::move(rows[i]);
    style.raw_pairs = std::move(raw);
    return style;
}

}  // namespace cad
