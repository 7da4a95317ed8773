/*
 * Turns two record kinds into ExtendedEntity values. Each reader makes an entity of its kind, then
 * passes dxf_read_entity_record a callback that returns true for a pair it has used and false for
 * one it leaves alone. Codes with one plain target go through the field tables, while codes that
 * repeat, share an array or depend on earlier pairs are handled by hand in the callback. After the
 * loop the field states are stored and the remaining members are derived from what was gathered.
 * The marker reader also needs the record frame, because the same code means different things in
 * its two parts.
 */
#include "core/dxf/entities/arc_text_marker_readers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// ---- ARCALIGNEDTEXT -----------------------------------------------------------------------------

// The plain fields of an arc-aligned text while it is read: four texts, the centre, nine reals
// (40 to 46, 50, 51) and the normal.
struct ArcTextFields {
    std::string text;
    std::string font;
    std::string big_font;
    std::string style;
    Point3 center;
    double real_40 = 0.0;
    // The start value equals the fallback in the table, so a missing code 41 and an unreadable one
    // both give 1.0.
    double real_41 = 1.0;
    double real_42 = 0.0;
    double real_43 = 0.0;
    double real_44 = 0.0;
    double real_45 = 0.0;
    double real_46 = 0.0;
    double real_50 = 0.0;
    double real_51 = 0.0;
    // A record without code 210 keeps the Z axis as its normal.
    Vector3 normal{0.0, 0.0, 1.0};
};

// A real of a wrong kind gives 0.0, for code 41 1.0.
constexpr auto ARC_TEXT_FIELDS = dxf_field_table<ArcTextFields>({
    dxf_text(1, &ArcTextFields::text),
    dxf_text(2, &ArcTextFields::font),
    dxf_text(3, &ArcTextFields::big_font),
    dxf_text(7, &ArcTextFields::style),
    dxf_point(10, &ArcTextFields::center),
    dxf_real_or(40, &ArcTextFields::real_40, 0.0),
    dxf_real_or(41, &ArcTextFields::real_41, 1.0),
    dxf_real_or(42, &ArcTextFields::real_42, 0.0),
    dxf_real_or(43, &ArcTextFields::real_43, 0.0),
    dxf_real_or(44, &ArcTextFields::real_44, 0.0),
    dxf_real_or(45, &ArcTextFields::real_45, 0.0),
    dxf_real_or(46, &ArcTextFields::real_46, 0.0),
    dxf_real_or(50, &ArcTextFields::real_50, 0.0),
    dxf_real_or(51, &ArcTextFields::real_51, 0.0),
    dxf_point(210, &ArcTextFields::normal),
});

// The codes of the five 16-bit values and of the six flags, in the order the record keeps them.
constexpr std::array<std::int32_t, 5> ARC_TEXT_NUMBER_CODES{71, 72, 73, 77, 78};
// The position in the array is the index in the stored flags, so reordering moves values: code 280
// lands in flags[5].
constexpr std::array<std::int32_t, 6> ARC_TEXT_FLAG_CODES{70, 74, 75, 76, 79, 280};

// Gives the position of a code in its list, for example 3 for code 77 among the number codes, or
// -1 for a code not listed. Callers must test for -1 before using it as an index.
template <std::size_t N>
int code_slot(const std::array<std::int32_t, N>& codes, std::int32_t code) {
    for (std::size_t i = 0; i < N; ++i)
        if (codes[i] == code) return static_cast<int>(i);
    return -1;
}

// ---- Position markers ---------------------------------------------------------------------------

constexpr std::string_view MARKER_SUBCLASSES[] = {"AcDbGeoPositionMarker", "AcDbMTextObjectEmbedded"};
// These two numbers must match the order of MARKER_SUBCLASSES, since the frame reports a subclass
// as its index in that array.
constexpr int MARKER_PART = 0;
constexpr int EMBEDDED_TEXT_PART = 1;

// Codes 1 and 10 occur in both parts of the record, so every entry is tied to the part it belongs
// to.
constexpr auto MARKER_FIELDS = dxf_field_table<GeoPositionMarkerEntity>({
    dxf_in_subclass(MARKER_PART, dxf_text(1, &GeoPositionMarkerEntity::notes)),
    dxf_in_subclass(MARKER_PART, dxf_point(10, &GeoPositionMarkerEntity::position)),
});

// The embedded text's fields; its text value replaces, never appends.
constexpr auto EMBEDDED_TEXT_FIELDS = dxf_field_table<MText>({
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_text(1, &MText::contents)),
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_text(7, &MText::style)),
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_point(10, &MText::insertion)),
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_real_or(40, &MText::height, 0.0)),
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_real_or(41, &MText::reference_width, 0.0)),
    dxf_in_subclass(EMBEDDED_TEXT_PART, dxf_point(210, &MText::normal)),
});

}  // namespace

Result<ExtendedEntity> dxf_read_entity_arc_aligned_text(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(ArcAlignedTextEntity{});
    ArcTextFields fields;
    DxfFieldState<ARC_TEXT_FIELDS> state;
    ArcAlignedTextValues values;
    std::optional<Handle> arc;
    auto read = dxf_read_entity_record(reader, entity.common, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        // The table gets the pair first; only codes it does not take reach the slot lists and the
        // switch.
        if (state.take(fields, pair)) return true;
        if (const int slot = code_slot(ARC_TEXT_NUMBER_CODES, code); slot >= 0) {
            values.numbers[static_cast<std::size_t>(slot)] = dxf_i16_or_zero(pair);
            return true;
        }
        if (const int slot = code_slot(ARC_TEXT_FLAG_CODES, code); slot >= 0) {
            values.flags[static_cast<std::size_t>(slot)] = dxf_nonzero_i16(pair);
            return true;
        }
        switch (code) {
            case 90:
                values.long_value = dxf_i32_or_zero(pair);
                return true;
            // Subclass markers are used up without effect: the fields of this record count under
            // whichever marker they stand.
            case 100:
                return true;
            case 330: {
                // Every 330 is the arc, the owner's code included; a text that is no handle is 0.
                const Handle h = dxf_handle_trimmed_or_zero(pair.text);
                // The last 330 wins, and a later zero or unreadable handle clears an arc set by an
                // earlier one.
                arc = h != 0 ? std::optional<Handle>(h) : std::nullopt;
                return true;
            }
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // Must come before the fields are moved out below, so that anything the state still holds is
    // in them.
    state.store(fields);
    auto& text = std::get<ArcAlignedTextEntity>(entity.data);
    text.text = std::move(fields.text);
    text.font = std::move(fields.font);
    text.center = fields.center;
    text.normal = fields.normal;
    // The arc's radius, the text height and the two angles (as written) also have members of their
    // own; the nine reals stay in file order beside them.
    text.radius = fields.real_40;
    // The height comes from code 42, not 41. With 40 = 5 and 42 = 0.2 the radius is 5 and the
    // height 0.2, and the same numbers also stand in reals[0] and reals[2].
    text.height = fields.real_42;
    text.start_angle = fields.real_50;
    text.end_angle = fields.real_51;
    text.arc = arc;
    values.big_font = std::move(fields.big_font);
    values.style = std::move(fields.style);
    // Codes 40 to 46 fill indexes 0 to 6, code 50 index 7 and code 51 index 8. No code read here
    // supplies the last three, which stay 0.
    values.reals = {fields.real_40,
                    fields.real_41,
                    fields.real_42,
                    fields.real_43,
                    fields.real_44,
                    fields.real_45,
                    fields.real_46,
                    fields.real_50,
                    fields.real_51,
                    0.0,
                    0.0,
                    0.0};
    text.values = std::move(values);
    return entity;
}

Result<ExtendedEntity> dxf_read_entity_geo_position_marker(DxfPairReader& reader) {
    ExtendedEntity entity = new_extended_entity(GeoPositionMarkerEntity{});
    // Refers into the entity's variant, so entity.data must keep this alternative while the
    // callback runs.
    auto& marker = std::get<GeoPositionMarkerEntity>(entity.data);
    DxfFieldState<MARKER_FIELDS> marker_state;
    DxfFieldState<EMBEDDED_TEXT_FIELDS> text_state;
    bool radius_seen = false;
    bool flag_seen = false;
    // The frame is made here rather than inside the record reader so that the callback can ask it
    // for the current subclass.
    DxfRecordFrame frame(reader, MARKER_SUBCLASSES);
    auto read = dxf_read_entity_record(frame, entity.common, [&](DxfPair& pair) {
        const int part = frame.subclass();
        if (pair.code == 100) {
            // The text exists only once its marker has been seen. A second such marker goes on
            // filling the same text instead of starting afresh.
            if (part == EMBEDDED_TEXT_PART && !marker.text) marker.text.emplace(default_mtext());
            return true;
        }
        // The dereference holds because the part can only become the embedded text through a code
        // 100 pair, and that pair created the text above.
        if (part == EMBEDDED_TEXT_PART) return text_state.take(*marker.text, pair, part);
        // Pairs before the first marker, or under a marker of another name, are not the marker's
        // own and are left to the record reader.
        if (part != MARKER_PART) return false;
        if (marker_state.take(marker, pair, part)) return true;
        switch (pair.code) {
            // The first 40 is the radius and each later one overwrites the landing gap: 2.5, 0.5,
            // 0.1 give radius 2.5 and gap 0.1.
            case 40:
                (radius_seen ? marker.landing_gap : marker.radius) = pair.number.as_double().value_or(0.0);
                radius_seen = true;
                return true;
            case 90:
                marker.marker_type = dxf_i32_or_zero(pair);
                return true;
            case 280:
                // Keeps the low byte only, so 258 becomes 2 and -1 becomes 255.
                marker.text_alignment = static_cast<std::uint8_t>(dxf_i16_or_zero(pair) & 0xFF);
                return true;
            case 290:
                // The first flag enables the frame text; the record has no member for the later one.
                if (!flag_seen) marker.enable_frame_text = pair.number.as_bool().value_or(false);
                // Set even when the value was unreadable: such a first 290 leaves the flag false
                // and still uses up the first place.
                flag_seen = true;
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    // The order matters: the marker's position must be final before it is copied as the text's
    // default insertion, and the text's own fields are stored last so that they can replace that
    // default.
    marker_state.store(marker);
    if (marker.text) {
        // Without an insertion point of its own the text sits at the marker.
        marker.text->insertion = marker.position;
        text_state.store(*marker.text);
    }
    return entity;
}

}  // namespace cad
