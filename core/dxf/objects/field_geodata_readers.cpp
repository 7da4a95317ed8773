// Fields and geographic data. A field collects its pairs first and then walks them with a cursor
// in a fixed order of group codes; geographic data is read pair by pair with a civil-block flag
// and the pending parts of its mesh points and faces.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// ---- Fields -------------------------------------------------------------------------------------

constexpr std::size_t FIELD_LIST_CAP = 20000;

using CollectedPairs = std::vector<std::pair<std::int32_t, std::string>>;

// A cursor over the collected pairs. Finding a code moves past every pair up to the next pair of
// that code, which it consumes; without one the cursor stops at the end. The runs (`at`) look at
// the pair under the cursor only.
class FieldCursor {
public:
    // Holds a reference, so the pair list must outlive the cursor and stay unchanged while texts
    // returned from it are in use.
    explicit FieldCursor(const CollectedPairs& pairs) : pairs_(pairs) {}

    // Pairs passed on the way are lost to later lookups, as the cursor never moves back. After a
    // miss, further calls of find and at return null, and the values read from them fall to their
    // defaults. Optional parts are therefore read with at, which leaves a pair of another code in
    // place.
    const std::string* find(std::int32_t code) {
        while (at_ < pairs_.size()) {
            const auto& pair = pairs_[at_++];
            if (pair.first == code) return &pair.second;
        }
        return nullptr;
    }
    // The text of the pair under the cursor when it has `code`, which is then consumed.
    const std::string* at(std::int32_t code) {
        if (at_ < pairs_.size() && pairs_[at_].first == code) return &pairs_[at_++].second;
        return nullptr;
    }

private:
    const CollectedPairs& pairs_;
    std::size_t at_ = 0;
};

// The numbers of the walk, trimmed like every DXF number: a count is unsigned, an int signed
// 32-bit; 0 when the text does not parse.
std::size_t count_of(const std::string* text) {
    // A null text counts as 0, so the result of a find can be passed in directly; a negative count
    // such as -1 is outside the range and also gives 0.
    if (!text) return 0;
    return static_cast<std::size_t>(dxf_parse_int_in(*text, 0, INT64_MAX).value_or(0));
}
std::int32_t int_of(const std::string* text) {
    return text ? static_cast<std::int32_t>(dxf_parse_int_in(*text, INT32_MIN, INT32_MAX).value_or(0)) : 0;
}
double real_of(const std::string* text) {
    return text ? dxf_parse_decimal_f64(platform::trim_white_space(*text)).value_or(0.0) : 0.0;
}
Handle handle_of(const std::string* text) {
    return text ? dxf_handle_trimmed_or_zero(*text) : 0;
}

// Whether `v` is a single bit of value at most `highest`.
bool single_bit_up_to(std::uint32_t v, std::uint32_t highest) {
    // Clearing the lowest set bit leaves zero just for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero is excluded first because it would pass that test too.
    return v != 0 && v <= highest && (v & (v - 1)) == 0;
}

// The value reader: one typed value from the cursor.
CellValue read_field_value(FieldCursor& cursor, bool new_drawing) {
    // The value's parts are consumed in a fixed order: flags, type, data, then unit and texts. On
    // return the cursor stands behind what was consumed, which lets the caller read consecutive
    // values from the same cursor.
    CellValue value;
    // Step 1.
    bool skip_data = false;
    if (new_drawing) {
        // The flags must be directly under the cursor. A find would run past this value's type and
        // data when they are absent.
        if (const std::string* flags = cursor.at(93)) {
            const auto parsed = dxf_parse_int_in(*flags, INT32_MIN, INT32_MAX);
            value.flags = static_cast<std::uint32_t>(parsed.value_or(0));
            // Step 3: a value that is empty or not yet evaluated has no data.
            skip_data = parsed && (*parsed & 3) != 0;
        }
    }
    // Step 2.
    if (const std::string* type = cursor.find(90))
        value.raw_value_type = static_cast<std::uint32_t>(dxf_parse_int_in(*type, 0, UINT32_MAX).value_or(0));
    // The raw number drives the choice of data below, while the enum is set from it only for a
    // single known bit. A raw type of 4 converts directly; 3 combines two bits, so it becomes
    // Untyped and reads no data.
    const std::uint32_t data_type = value.raw_value_type;
    value.value_type =
        single_bit_up_to(data_type, 512) ? static_cast<CellValueType>(data_type) : CellValueType::Untyped;
    // Step 4.
    if (!skip_data) {
        switch (data_type) {
            // Type 0, which also results from a missing or unreadable type, is read like type 1
            // from an integer.
            case 0:
            case 1:
                value.number = static_cast<double>(int_of(cursor.find(91)));
                break;
            case 2:
                value.number = real_of(cursor.find(140));
                break;
            case 4:
            case 512:
                if (const std::string* text = cursor.find(1)) value.text = *text;
                break;
            case 8:
                // The announced size is stored as given and does not limit the bytes; the loop
                // takes the chunks for as long as 310 pairs follow one another.
                value.payload_size = static_cast<std::uint32_t>(int_of(cursor.find(92)));
                while (const std::string* chunk = cursor.at(310))
                    dxf_decode_hex_bytes(value.date_bytes, *chunk);
                break;
            case 16:
            case 32:
                value.payload_size = static_cast<std::uint32_t>(int_of(cursor.find(92)));
                value.point[0] = real_of(cursor.find(11));
                // The coordinates after x are looked for only under the cursor, so an absent one
                // keeps its default and does not consume pairs of the next value.
                if (const std::string* y = cursor.at(21)) value.point[1] = real_of(y);
                // Type 16 stops after y; a 31 behind it would stay under the cursor.
                if (data_type == 32) {
                    if (const std::string* z = cursor.at(31)) value.point[2] = real_of(z);
                }
                break;
            case 64:
                value.handle = handle_of(cursor.find(330));
                break;
            default:
                break;
        }
    }
    // Step 5: an old drawing's value ends here.
    if (!new_drawing) return value;
    if (const std::string* unit = cursor.at(94)) {
        value.raw_unit_type = static_cast<std::uint32_t>(int_of(unit));
        // Only a single bit up to 32 maps to the enum. A raw unit of 12 has two bits set, so
        // unit_type becomes None while raw_unit_type keeps the 12 for the test further down.
        value.unit_type = single_bit_up_to(value.raw_unit_type, 32)
                              ? static_cast<CellUnitType>(value.raw_unit_type)
                              : CellUnitType::None;
    }
    // Steps 6 and 7.
    if (const std::string* format = cursor.at(300)) value.format_text = *format;
    // With a raw unit type of 12 the 302 is not consumed and value_text keeps its default.
    if (value.raw_unit_type != 12) {
        if (const std::string* text = cursor.at(302)) value.value_text = *text;
    }
    return value;
}

}  // namespace

// Works in two passes: the record's pairs are collected first, with handle and owner taken out,
// then a cursor walks the rest. The walk depends on order, so moving one lookup changes what the
// following ones can still see.
Result<Field> dxf_read_object_field(DxfPairReader& reader, DwgVersion version) {
    // Relies on the enumerators of DwgVersion being ordered by release. The flag decides between
    // the legacy format text and the longer value layout with flags, unit and texts.
    const bool new_drawing = version >= DwgVersion::AC1021;
    Field field;
    CollectedPairs pairs;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                field.common.handle = dxf_handle_trimmed_or_zero(pair.text);
                return;
            case 100:
                return;
            case 330:
                // The 330 taken as owner is kept out of the list. Later ones must stay in it,
                // because a value of type 64 reads its handle from a 330.
                if (field.common.owner == 0) {
                    field.common.owner = dxf_handle_trimmed_or_zero(pair.text);
                    return;
                }
                break;
            default:
                break;
        }
        // The text is moved out of the pair, so nothing after this may read it.
        pairs.emplace_back(pair.code, std::move(pair.text));
    });
    if (!read) return std::move(read).error();

    FieldData& data = *field.data;
    FieldCursor cursor(pairs);
    // Step 1: without a 1 the cursor runs to the end and every field keeps its default.
    if (const std::string* evaluator = cursor.find(1)) data.evaluator_id = *evaluator;
    // Step 2.
    for (;;) {
        // The field code may be split over several pairs. Adjacent 2 and 3 texts are joined in the
        // order they come, so 2 "ab" followed by 3 "cd" gives "abcd"; the first pair of another
        // code ends it.
        const std::string* part = cursor.at(2);
        if (!part) part = cursor.at(3);
        if (!part) break;
        data.field_code += *part;
    }
    // Step 3.
    if (!new_drawing) {
        if (const std::string* format = cursor.at(4)) data.legacy_format = *format;
    }
    // Steps 4 and 5: the counted handle runs.
    const std::size_t children = std::min(count_of(cursor.find(90)), FIELD_LIST_CAP);
    // Stops at the announced count or at the first pair that is not a 360, whichever comes first:
    // a count of 3 followed by two handles gives two.
    while (field.child_fields.size() < children) {
        const std::string* h = cursor.at(360);
        if (!h) break;
        field.child_fields.push_back(handle_of(h));
    }
    // Looking for the 97 also passes over any 360 pairs left beyond the announced count.
    const std::size_t objects = std::min(count_of(cursor.find(97)), FIELD_LIST_CAP);
    while (field.object_ids.size() < objects) {
        const std::string* h = cursor.at(331);
        if (!h) break;
        field.object_ids.push_back(handle_of(h));
    }
    // Step 6.
    data.evaluation_option_flags = int_of(cursor.find(91));
    // These codes must be searched in the order 92, 94, 95, 96. Looking for 94 first would pass
    // over the 92 and leave the filing flags at 0.
    data.filing_option_flags = int_of(cursor.find(92));
    data.state_flags = int_of(cursor.find(94));
    data.evaluation_status = int_of(cursor.find(95));
    data.evaluation_error_code = int_of(cursor.find(96));
    // Step 7.
    if (const std::string* message = cursor.find(300)) data.error_message = *message;
    // Step 8.
    data.value = read_field_value(cursor, new_drawing);
    // Step 9: every announced child value is appended, also past the end of the pairs, but no
    // more of them than the object has pairs.
    if (const std::string* count = cursor.at(93)) {
        // The smallest of three limits bounds both the reservation and the loop. A count of
        // 1000000 in an object with 40 collected pairs gives 40 child values.
        const std::size_t k = std::min({count_of(count), FIELD_LIST_CAP, pairs.size()});
        data.child_values.reserve(k);
        for (std::size_t i = 0; i < k; ++i) {
            // Each child is a name under 6 followed by its value. Once the pairs run out the name
            // is empty and the value is built from defaults.
            const std::string* key = cursor.find(6);
            std::string name = key ? *key : std::string();
            data.child_values.emplace_back(std::move(name), read_field_value(cursor, new_drawing));
        }
    }
    // Steps 10 and 11.
    if (const std::string* format = cursor.at(301)) data.format = *format;
    // The length is seen only when it directly follows the format, or takes its place when there
    // is no 301.
    if (const std::string* length = cursor.at(98)) data.format_length = int_of(length);
    return field;
}

// ---- Geographic data ----------------------------------------------------------------------------

Result<GeoData> dxf_read_object_geodata(DxfPairReader& reader) {
    // Pairs are handled as they arrive, so the result depends on state carried between them: the
    // open 102 group, the civil flag and the parts of an unfinished mesh point or face.
    GeoData geo;
    GeoDataValues& g = *geo.values;
    std::string group;
    bool owner_seen = false;
    bool civil = false;
    std::optional<double> source_x, source_y, destination_x;
    std::optional<std::int32_t> face_a, face_b;
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) {
        const std::int32_t code = pair.code;
        // Drops the codes above the handles used here, among them the extended data from 1000
        // upwards.
        if (code > 360) return;
        // The three readings are optional. An empty one means the pair has no number of that size,
        // and the cases below differ in whether that writes 0 or keeps the earlier value.
        const auto real = pair.number.as_double();
        const auto i32 = pair.number.as_i32();
        const auto i16 = pair.number.as_i16();
        // Step 6: the civil block's values.
        if (civil) {
            // Inside the block, codes such as 14, 24 and 140 belong to the civil values, so this
            // switch must run before the general one, where 14 and 24 are mesh destinations. Codes
            // not listed here fall through, which is how the closing 4 is still recognised.
            CivilBlockValues& c = g.civil;
            double* civil_real = nullptr;
            switch (code) {
                case 14:
                    civil_real = &c.value_14;
                    break;
                case 24:
                    civil_real = &c.value_24;
                    break;
                case 15:
                    civil_real = &c.value_15;
                    break;
                case 25:
                    civil_real = &c.value_25;
                    break;
                case 16:
                    civil_real = &c.value_16;
                    break;
                case 26:
                    civil_real = &c.value_26;
                    break;
                case 17:
                    civil_real = &c.value_17;
                    break;
                case 27:
                    civil_real = &c.value_27;
                    break;
                case 54:
                    civil_real = &c.value_54;
                    break;
                case 140:
                    civil_real = &c.value_140;
                    break;
                case 93:
                    c.value_93 = i32.value_or(0);
                    return;
                case 94:
                    c.value_94 = i32.value_or(0);
                    return;
                case 292:
                    c.value_292 = i16 && *i16 != 0;
                    return;
                case 293:
                    c.value_293 = i16 && *i16 != 0;
                    return;
                default:
                    break;
            }
            // A civil real without a number is written as 0, unlike the plain numbers at the end,
            // which then keep what they had.
            if (civil_real) {
                *civil_real = real.value_or(0.0);
                return;
            }
        }
        switch (code) {
            case 5:
                geo.common.handle = dxf_handle_trimmed_or_zero(pair.text);
                return;
            case 102:
                // The closing 102 overwrites the opening name, and this is what ends the reactor
                // and dictionary groups for the handles that follow.
                group = pair.text;
                return;
            case 330:
                // The same code has three uses: inside the reactor group it adds a reactor, the
                // first one outside is the owner, and later ones set the host block, the last
                // winning.
                if (group == "{ACAD_REACTORS") {
                    geo.common.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
                } else if (!owner_seen) {
                    geo.common.owner = dxf_handle_trimmed_or_zero(pair.text);
                    owner_seen = true;
                } else {
                    geo.host_block = dxf_handle_trimmed_or_zero(pair.text);
                }
                return;
            case 360:
                if (group == "{ACAD_XDICTIONARY")
                    geo.common.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
                return;
            case 3:
                if (pair.text == "CIVIL3D_DATA_BEGIN") {
                    g.has_civil_data = true;
                    civil = true;
                }
                return;
            case 4:
                // Ends the civil meaning of the shared codes; has_civil_data stays set.
                if (pair.text == "CIVIL3D_DATA_END") civil = false;
                return;
            // Step 7: the mesh points, from source 13/23 and destination 14/24.
            case 13:
                source_x = real;
                return;
            case 23:
                source_y = real;
                return;
            case 14:
                destination_x = real;
                return;
            case 24:
                // The destination y completes a point, which is stored only if its other three
                // parts are present: 13=1, 23=2, 14=3, 24=4 gives {1, 2, 3, 4}.
                if (real && source_x && source_y && destination_x)
                    g.mesh_points.push_back({*source_x, *source_y, *destination_x, *real});
                // Cleared even when the point was dropped, so that a part left over from an
                // incomplete point cannot be combined with the next one.
                source_x.reset();
                source_y.reset();
                destination_x.reset();
                return;
            // Step 8: the faces.
            case 97:
                face_a = i32;
                return;
            case 98:
                face_b = i32;
                return;
            case 99:
                // The 99 completes a face in the same way, with the 97 and 98 before it as the
                // first two indices.
                if (i32 && face_a && face_b) g.mesh_faces.push_back({*face_a, *face_b, *i32});
                face_a.reset();
                face_b.reset();
                return;
            // Step 9 and the texts.
            case 301:
                // Assigns, while a 303 appends to the same string, so a 301 arriving after its
                // continuation would discard that continuation.
                g.coordinate_system_definition = pair.text;
                return;
            case 303:
                // Depends on the version already read from a 90. The pair is interpreted by the
                // version known at this moment and is not revisited if a later 90 changes it.
                if (g.version == 1) {
                    g.coordinate_system_text_v1 = pair.text;
                } else {
                    g.coordinate_system_definition += pair.text;
                }
                return;
            case 302:
                g.geo_rss_tag = pair.text;
                return;
            case 304:
                g.text_304 = pair.text;
                return;
            case 305:
                g.observation_from_tag = pair.text;
                return;
            case 306:
                g.observation_to_tag = pair.text;
                return;
            case 307:
                g.observation_coverage_tag = pair.text;
                return;
            default:
                break;
        }
        // Step 10: the plain numbers.
        double* target = nullptr;
        // Selects the destination first, so that the rule for a missing number stands in one place
        // below.
        switch (code) {
            case 10:
                target = &g.design_point.x;
                break;
            case 20:
                target = &g.design_point.y;
                break;
            case 30:
                target = &g.design_point.z;
                break;
            case 11:
                target = &g.reference_point.x;
                break;
            case 21:
                target = &g.reference_point.y;
                break;
            case 31:
                target = &g.reference_point.z;
                break;
            case 12:
                target = &g.north_direction.x;
                break;
            case 22:
                target = &g.north_direction.y;
                break;
            case 210:
                target = &g.up_direction.x;
                break;
            case 220:
                target = &g.up_direction.y;
                break;
            case 230:
                target = &g.up_direction.z;
                break;
            case 40:
                target = &g.horizontal_unit_scale;
                break;
            case 41:
                target = &g.vertical_unit_scale;
                break;
            case 141:
                target = &g.user_scale_factor;
                break;
            case 142:
                target = &g.sea_level_elevation;
                break;
            case 143:
                target = &g.projection_radius;
                break;
            default:
                break;
        }
        if (target) {
            // A pair without a usable number leaves the default, or the value of an earlier pair,
            // in place; it is still consumed.
            if (real) *target = *real;
            return;
        }
        std::int32_t* integer = nullptr;
        switch (code) {
            case 90:
                integer = &g.version;
                break;
            case 91:
                integer = &g.horizontal_units;
                break;
            case 92:
                integer = &g.vertical_units;
                break;
            case 95:
                integer = &g.scale_estimation_method;
                break;
            default:
                break;
        }
        if (integer) {
            // Follows the same rule as the reals: without a 32-bit number the earlier value stays.
            if (i32) *integer = *i32;
            return;
        }
        if (code == 70 && i16) g.design_coordinates_type = *i16;
        // Unlike the 70 above, a 294 without a number does write, and clears the flag.
        if (code == 294) g.sea_level_correction = i16 && *i16 != 0;
    });
    if (!read) return std::move(read).error();
    return geo;
}

}  // namespace cad
