// Visual styles in their three forms: a plain list of fixed codes; the same codes each followed by
// an override flag (176) once a 177 has been read; and a counted list of typed values, each
// followed by its 176 flag. A small state machine tells the forms apart and reduces them to one
// record.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/dxf_common_groups.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

using Value = VisualStylePropertyValue;

// A 32-bit integer, or a real truncated toward zero and clamped (0 for a value that is no number).
std::int32_t int32_truncated(const DxfPair& pair) {
    // An integer is taken as it is, so only the rest goes through a double: 2.9 gives 2, -2.9
    // gives -2 and 1e12 gives 2147483647.
    if (const auto v = pair.number.as_i32()) return *v;
    const auto d = pair.number.as_double();
    if (!d || std::isnan(*d)) return 0;
    const double t = std::trunc(*d);
    // Both limits are tested before the cast, since converting a double outside the range of the
    // integer type is undefined behaviour.
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

// A colour number (63 to 67): the integer when it fits 16 bits, else the trimmed text read as one;
// ByLayer when neither reads.
EntityColor aci_color_of(const DxfPair& pair) {
    if (const auto v = pair.number.as_i16()) return color_from_aci(*v);
    const auto parsed = dxf_parse_int_in(platform::trim_white_space(pair.text), INT16_MIN, INT16_MAX);
    return parsed ? color_from_aci(static_cast<std::int16_t>(*parsed)) : EntityColor::by_layer();
}

// Keeps the low 24 bits and drops the top byte: 0xC2FF8000 becomes 0xFF8000. The value goes to
// unsigned first so that a negative integer masks bit by bit; a pair with no integer gives 0.
EntityColor true_color_of_pair(const DxfPair& pair) {
    const auto v = pair.number.as_i32();
    return color_from_true_color(v ? static_cast<std::uint32_t>(*v) & 0xFFFFFF : 0);
}

// These helpers name the alternative outright, so the stored type does not hang on an implicit
// conversion; back_fill reads by exact type.
Value int32_value(std::int32_t v) {
    return Value(std::in_place_type<std::int32_t>, v);
}
Value int16_value(std::int16_t v) {
    return Value(std::in_place_type<std::int16_t>, v);
}
Value double_value(double v) {
    return Value(std::in_place_type<double>, v);
}
Value bool_value(bool v) {
    return Value(std::in_place_type<bool>, v);
}
Value color_value(EntityColor v) {
    return Value(std::in_place_type<EntityColor>, v);
}

// What must be remembered between pairs. The first 70 sets type_seen, a 177 sets property_mode,
// and a 70 after that sets list_mode as well. A mode that is on stays on to the end of the record.
struct VisualStyleState {
    bool type_seen = false;
    bool property_mode = false;
    bool list_mode = false;
    // The value waiting for its 176. A newer value replaces it, and one still waiting when the
    // record ends is dropped.
    std::optional<Value> pending;
    std::int32_t announced = 0;
    std::vector<VisualStyleProperty> scratch;  // the properties of the first form
};

// Step 1: a typed value of the counted list; false when the code is not one of the list's.
bool take_list_code(VisualStyle& style, VisualStyleState& state, const DxfPair& pair) {
    switch (pair.code) {
        case 1:
            state.pending = Value(std::in_place_type<std::string>, pair.text);
            return true;
        case 40:
            state.pending = double_value(dxf_real_or_zero(pair));
            return true;
        case 62:
            state.pending = color_value(color_from_aci(pair.number.as_i16().value_or(256)));
            return true;
        case 90:
            state.pending = int32_value(dxf_i32_or_zero(pair));
            return true;
        case 290:
            state.pending = bool_value(dxf_flag_or_false(pair));
            return true;
        case 420:
            state.pending = color_value(true_color_of_pair(pair));
            return true;
        case 176:
            // A 176 with no value before it adds nothing, yet is still reported as taken so that
            // take_fixed_code does not see it.
            if (state.pending) {
                style.properties.push_back({std::move(*state.pending), dxf_i16_or_zero(pair)});
                // Moving the value out leaves the optional engaged, so without the reset a second
                // 176 would store the moved-from value again.
                state.pending.reset();
            }
            return true;
        default:
            return false;
    }
}

// Step 2: the value a code of the second form may set before its 176 flag.
void take_property_code(VisualStyleState& state, const DxfPair& pair) {
    // Codes not listed leave the waiting value alone. Codes 71 to 74, 90 and 91 are absent because
    // take_fixed_code makes them pending itself, and it also handles the closing 176.
    const std::int32_t c = pair.code;
    if (c >= 40 && c <= 44) {
        state.pending = double_value(dxf_real_or_zero(pair));
    } else if (c >= 63 && c <= 67) {
        state.pending = color_value(aci_color_of(pair));
    } else if ((c >= 75 && c <= 79) || c == 92 || c == 93 || c == 170 || c == 171 || c == 173 || c == 175) {
        state.pending = int32_value(dxf_i32_or_zero(pair));
    } else if (c == 290) {
        state.pending = bool_value(dxf_flag_or_false(pair));
    } else if (c == 420) {
        state.pending = color_value(true_color_of_pair(pair));
    }
}

// Step 3: a property of the first form, flag 1.
void take_plain_code(VisualStyleState& state, const DxfPair& pair) {
    const std::int32_t c = pair.code;
    std::optional<Value> value;
    // Code 44 is a real in the second form but an integer here: a 44 of 6.0 is stored as 6.
    if ((c >= 40 && c <= 43) || c == 45) {
        value = double_value(dxf_real_or_zero(pair));
    } else if (c == 44 || c == 75 || c == 78 || c == 92 || c == 93 || c == 170 || c == 173) {
        value = int32_value(int32_truncated(pair));
    } else if (c == 76 || c == 77 || c == 79 || c == 171 || c == 174 || c == 175) {
        value = int16_value(dxf_i16_or_zero(pair));
    } else if (c >= 63 && c <= 67) {
        value = color_value(aci_color_of(pair));
    } else if (c == 290) {
        value = bool_value(dxf_flag_or_false(pair));
    } else if (c == 420) {
        // The true colour of the colour just read.
        if (!state.scratch.empty() && std::holds_alternative<EntityColor>(state.scratch.back().value))
            state.scratch.back().value = color_value(true_color_of_pair(pair));
    }
    if (value) state.scratch.push_back({std::move(*value), 1});
}

// Step 4: the fixed codes, in every form.
Result<void> take_fixed_code(DxfPairReader& reader, VisualStyle& style, VisualStyleState& state,
                             DxfPair& pair, bool pending_enabled) {
    if (dxf_take_object_common(style.common, pair)) return {};
    switch (pair.code) {
        case 2:
            style.name = pair.text;
            break;
        case 102:
            return dxf_read_object_group(reader, pair, style.common);
        case 70:
            // The first 70 is the type, and one after a 177 is the count that opens the list. With
            // 70 = 2, 177 = 2, 70 = 58, the type is 2 and 58 properties are announced.
            if (!state.type_seen) {
                style.type = dxf_i16_or_zero(pair);
                state.type_seen = true;
            } else if (pending_enabled) {
                const auto v = pair.number.as_i16();
                // A negative or unreadable count becomes 0, so its later cast to an unsigned size
                // cannot wrap.
                state.announced = v && *v > 0 ? *v : 0;
                state.list_mode = true;
                state.property_mode = true;
            } else {
                state.property_mode = false;
            }
            break;
        case 71:
        case 72:
        case 73: {
            const std::int16_t v = dxf_i16_or_zero(pair);
            (pair.code == 71   ? style.face_lighting_model
             : pair.code == 72 ? style.face_lighting_quality
                               : style.face_color_mode) = v;
            // The field is set in every form; in the flagged forms the value also waits for its
            // 176 and so takes its place in the positions that back_fill counts.
            if (pending_enabled) state.pending = int32_value(v);
            break;
        }
        case 74:
        case 90:
        case 91: {
            const std::int32_t v = dxf_i32_or_zero(pair);
            (pair.code == 74   ? style.edge_style_model
             : pair.code == 90 ? style.face_modifiers
                               : style.edge_style) = v;
            if (pending_enabled) state.pending = int32_value(v);
            break;
        }
        case 176:
            if (!pending_enabled) {
                state.property_mode = false;
            } else if (state.pending) {
                style.properties.push_back({std::move(*state.pending), dxf_i16_or_zero(pair)});
                state.pending.reset();
            }
            break;
        case 177:
            style.value_177 = dxf_i16_or_zero(pair);
            state.property_mode = true;
            break;
        case 291:
            style.internal_flag = dxf_flag_or_false(pair);
            break;
        default:
            break;
    }
    return {};
}

// The fixed fields that the properties of the second and third forms give by position.
void back_fill(VisualStyle& style) {
    // Positions count from 1, so 0 must not be passed. A position past the end, or one holding
    // another type, gives nothing, and the field keeps its earlier value.
    const auto int32_at = [&](std::size_t position) -> std::optional<std::int32_t> {
        if (position > style.properties.size()) return std::nullopt;
        const auto* v = std::get_if<std::int32_t>(&style.properties[position - 1].value);
        return v ? std::optional<std::int32_t>(*v) : std::nullopt;
    };
    const auto low16 = [](std::int32_t v) {
        // Keeps the low 16 bits: 65537 becomes 1 and 65535 becomes -1.
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
    };
    if (const auto v = int32_at(1)) style.face_lighting_model = low16(*v);
    if (const auto v = int32_at(2)) style.face_lighting_quality = low16(*v);
    if (const auto v = int32_at(3)) style.face_color_mode = low16(*v);
    if (const auto v = int32_at(4)) style.face_modifiers = *v;
    if (const auto v = int32_at(8)) style.edge_style_model = *v;
    if (const auto v = int32_at(9)) style.edge_style = *v;
}

}  // namespace

// Sends each pair through the steps above, chosen by the mode reached so far, and settles the
// property list once the record is over.
Result<VisualStyle> dxf_read_object_visualstyle(DxfPairReader& reader) {
    VisualStyle style;
    VisualStyleState state;
    DxfRecordFrame frame(reader);
    auto read = dxf_for_each_record_pair(frame, [&](DxfPair& pair) -> Result<void> {
        // Tested before property_mode, because opening the list turns on both.
        if (state.list_mode) {
            if (take_list_code(style, state, pair)) return {};
            return take_fixed_code(frame.reader(), style, state, pair, true);
        }
        if (state.property_mode) {
            take_property_code(state, pair);
            return take_fixed_code(frame.reader(), style, state, pair, true);
        }
        if (state.type_seen) take_plain_code(state, pair);
        return take_fixed_code(frame.reader(), style, state, pair, false);
    });
    if (!read) return std::move(read).error();
    if (state.list_mode) {
        // Entries beyond the announced count are cut, but a short list is not padded. The cut
        // comes before back_fill: with 3 announced and 5 read, position 4 no longer sets
        // face_modifiers.
        if (style.properties.size() > static_cast<std::size_t>(state.announced))
            style.properties.resize(static_cast<std::size_t>(state.announced));
        back_fill(style);
    } else if (state.property_mode) {
        back_fill(style);
    } else {
        // Only the first form uses scratch; what was gathered there before a 177 is discarded in
        // the other two.
        style.properties = std::move(state.scratch);
    }
    return style;
}

}  // namespace cad
