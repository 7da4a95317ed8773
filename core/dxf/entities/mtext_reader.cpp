/*
 * Fills an MTEXT entity from its record, taking plain values through a field table and handling in
 * a switch those that need a range check, a fallback or joining. Code 101 hands the same pair
 * stream to the column reader, because codes such as 44, 45 and 46 mean something else inside the
 * embedded object. Once that reader stops, the record loop carries on from the next pair. The
 * rotation is settled last, when both of its possible sources are known.
 */
#include "core/dxf/entities/mtext_reader.h"

#include <cmath>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// The column values besides the heights (46, a list) and the count (72, a 16-bit integer kept in
// 32 bits).
constexpr auto COLUMN_FIELDS = dxf_field_table<DxfMTextColumns>({
    dxf_real(44, &DxfMTextColumns::width),
    dxf_real(45, &DxfMTextColumns::gutter),
    dxf_short(71, &DxfMTextColumns::type),
    dxf_switch(73, &DxfMTextColumns::auto_height),
    dxf_switch(74, &DxfMTextColumns::flow_reversed),
});

// The plain fields of an MTEXT; the direction (11) turns into the rotation at the end.
constexpr auto MTEXT_FIELDS = dxf_field_table<MText>({
    dxf_point(10, &MText::insertion),
    dxf_point(210, &MText::normal),
    dxf_text(7, &MText::style),
    dxf_real(40, &MText::height),
    dxf_real(41, &MText::reference_width),
    dxf_real(42, &MText::horizontal_width),
    dxf_real(43, &MText::vertical_height),
    dxf_real(44, &MText::line_spacing_factor),
    dxf_degrees(50, &MText::rotation),
});

}  // namespace

Result<DxfMTextColumns> dxf_read_mtext_columns(DxfPairReader& reader) {
    DxfMTextColumns columns;
    auto read = dxf_for_each_embedded_pair(reader, [&](DxfPair& pair) {
        // Codes found neither in the table nor below are skipped without an error.
        if (dxf_take_fields<COLUMN_FIELDS>(columns, pair)) return;
        if (pair.code == 46) {
            // Each code 46 adds one height, in the order of the record.
            if (const auto v = pair.number.as_double()) columns.heights.push_back(*v);
        } else if (pair.code == 72) {
            if (const auto v = dxf_i16(pair)) columns.count = *v;
        }
    });
    if (!read) return std::move(read).error();
    return columns;
}

namespace {

// A decimal integer text (trimmed by the parser) within [lo, hi].
std::optional<std::int64_t> trimmed_integer(const std::string& text, std::int64_t lo, std::int64_t hi) {
    const auto v = dxf_parse_decimal_i64(text);
    // A value out of range is rejected, not clamped: 40000 for code 63 leaves the background
    // colour as it was.
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

}  // namespace

Result<MText> dxf_read_entity_mtext(DxfPairReader& reader) {
    MText mtext = default_mtext();
    // A record without a reference width (group 41) has none: its lines are not broken.
    mtext.reference_width = 0.0;
    DxfFieldState<MTEXT_FIELDS> fields;
    DxfPointAccumulator direction;
    // The callback returns a Result because reading the embedded object can fail, and that error
    // has to end the whole record.
    auto read = dxf_read_entity_record(reader, mtext.common, [&](DxfPair& pair) -> Result<bool> {
        if (fields.take(mtext, pair)) return true;
        if (dxf_take_point_axis(direction, pair, 11)) return true;
        switch (pair.code) {
            case 1:
            case 3:
                // The pieces are joined in record order with nothing between them, so "ab" and
                // "cd" give "abcd".
                mtext.contents += pair.text;
                return true;
            case 45:
                dxf_take_real(mtext.frame->background_scale, pair);
                return true;
            case 46:
                if (const auto v = pair.number.as_double()) {
                    // Without a stored frame the height already reads as absent.
                    if (*v != 0.0) {
                        mtext.frame->defined_height = *v;
                    } else if (mtext.frame.stored()) {
                        mtext.frame->defined_height.reset();
                    }
                }
                return true;
            case 63:
                if (const auto v = trimmed_integer(pair.text, -32768, 32767)) {
                    // Codes 63 and 421 write the same field, so the later one in the record wins.
                    mtext.background_color = color_from_aci(static_cast<std::int16_t>(*v));
                }
                return true;
            case 71:
                if (const auto v = dxf_i16(pair)) {
                    // Anything outside 1..9 falls back to 1, so both 0 and 12 give 1.
                    mtext.attachment = (*v >= 1 && *v <= 9) ? static_cast<std::uint8_t>(*v) : 1;
                }
                return true;
            case 72:
                // Only 3 and 5 are kept besides 1; every other value becomes 1.
                if (const auto v = dxf_i16(pair))
                    mtext.drawing_direction = (*v == 3 || *v == 5) ? static_cast<std::uint8_t>(*v) : 1;
                return true;
            case 73:
                if (const auto v = dxf_i16(pair)) mtext.line_spacing_style = *v == 2 ? 2 : 1;
                return true;
            case 90:
                // The cast keeps the bit pattern of a negative number: -1 becomes 0xFFFFFFFF.
                if (const auto v = dxf_i32(pair)) mtext.background_flags = static_cast<std::uint32_t>(*v);
                return true;
            case 101: {
                auto columns = dxf_read_mtext_columns(reader);
                if (!columns) return std::move(columns).error();
                // An empty list is written only over a frame that is already stored, where it
                // replaces earlier heights; otherwise the frame is left alone.
                if (!columns->heights.empty() || mtext.frame.stored())
                    mtext.frame->column_heights = std::move(columns->heights);
                return true;
            }
            case 421:
                if (const auto v = trimmed_integer(pair.text, INT32_MIN, INT32_MAX)) {
                    mtext.background_color = color_from_true_color(static_cast<std::uint32_t>(*v));
                }
                return true;
            case 441:
                if (const auto v = dxf_i32(pair))
                    mtext.background_transparency = static_cast<std::uint32_t>(*v);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    fields.store(mtext);
    // A usable direction overrides the angle of code 50 wherever the two stand in the record. For
    // example, (0, 1) gives a rotation of pi/2 radians. A direction with x and y both zero has no
    // angle in the plane, so the rotation from code 50 or the default stays.
    if (const auto d = dxf_accumulated_point(direction); d && (d->x != 0.0 || d->y != 0.0)) {
        mtext.rotation = std::atan2(d->y, d->x);
    }
    return mtext;
}

}  // namespace cad
