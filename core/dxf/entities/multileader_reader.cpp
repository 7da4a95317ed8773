/*
 * Reads one multileader entity by offering each pair of its record to a chain of handlers:
 * subclass markers, groups and context data first, then the codes that depend on the current
 * subclass, then the entity's own table. A handler that returns false passes the pair on, and a
 * pair that nobody takes goes back to the record reader as a common code. Block attributes, the
 * block scale and the proxy graphics are spread over several pairs, so they build up in a state
 * object and reach the entity when they are complete or when the record ends.
 */
#include "core/dxf/entities/multileader_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dxf/entities/entity_frame.h"
#include "core/dxf/entities/mleader_context_reader.h"
#include "core/dxf/objects/dxf_group_values.h"

namespace cad {

namespace {

// What the reader keeps for one entity besides the entity itself.
struct MultiLeaderReadState {
    // Text of the latest 100 group, empty until the first one; it decides what 92, 160, 310 and
    // 330 mean.
    std::string subclass;
    // The block attribute now being filled: 330 opens it, and 302, the next 330 or the end of the
    // record closes it.
    std::optional<MLeaderBlockAttribute> open_attribute;
    DxfPointAccumulator block_scale;
    DxfProxyGraphics graphics;
};

// Callers need not check whether an attribute is open. The reset matters because moving out of the
// optional's value leaves the optional engaged, and the next call would append the emptied
// attribute again.
void close_attribute(MultiLeader& m, MultiLeaderReadState& state) {
    if (state.open_attribute) m.block_attributes.push_back(std::move(*state.open_attribute));
    state.open_attribute.reset();
}

// The plain fields of the entity's own table.
constexpr auto MULTILEADER_FIELDS = dxf_field_table<MultiLeader>({
    dxf_real(41, &MultiLeader::dogleg_length),
    dxf_real(42, &MultiLeader::arrowhead_size),
    dxf_real(43, &MultiLeader::block_content_rotation),
    dxf_real(45, &MultiLeader::overall_scale),
    dxf_int32(90, &MultiLeader::style_override_flags),
    dxf_short(178, &MultiLeader::text_align_in_ipe),
    dxf_short(270, &MultiLeader::version),
    dxf_flag(290, &MultiLeader::enable_landing),
    dxf_flag(291, &MultiLeader::enable_dogleg),
    dxf_flag(292, &MultiLeader::text_frame),
    dxf_flag(293, &MultiLeader::annotation_scale_enabled),
    dxf_flag(294, &MultiLeader::text_direction_negative),
    dxf_flag(295, &MultiLeader::extend_leader_to_text),
});

// The codes of the entity's own table; false for a code that goes to the common entity codes.
bool read_own_code(DxfPair& pair, MultiLeader& m, MultiLeaderReadState& state) {
    // Where a case tests one of these, a value that does not read as a number leaves the field as
    // it was, but the code still counts as taken and does not reach the common codes.
    const auto real = pair.number.as_double();
    const auto small = pair.number.as_i16();
    if (dxf_take_point_axis(state.block_scale, pair, 10)) return true;
    if (dxf_take_fields<MULTILEADER_FIELDS>(m, pair)) return true;
    switch (pair.code) {
        case 44:
            // 44 has two meanings: after a 330 it is the width of the open attribute, otherwise
            // the entity's own attribute width. After 330, 44, 302, 44 the first width is in the
            // attribute and the second in the entity.
            if (real) (state.open_attribute ? state.open_attribute->width : m.attribute_width) = *real;
            return true;
        case 91:
            if (const auto color = dxf_mleader_color_of(pair)) m.leader_line_color = *color;
            return true;
        case 93:
            if (const auto color = dxf_mleader_color_of(pair)) m.block_content_color = *color;
            return true;
        case 94:
            // Starts a new arrowhead entry without a handle; the 345 that follows fills in the
            // last entry, so the order of the pairs ties the two together.
            if (const auto v = pair.number.as_i32())
                m.arrowheads.push_back(MLeaderArrowhead{std::nullopt, *v, *v == 0});
            return true;
        case 95:
            // The range is tested on the 32-bit value before it is narrowed, so a large number
            // cannot wrap into range: 7 stays 7, while 11, -1 and 65539 all become 2.
            if (const auto v = pair.number.as_i32())
                m.text_right_attachment = *v >= 0 && *v <= 10 ? static_cast<std::uint16_t>(*v) : 2;
            return true;
        case 170:
            if (small) m.leader_type = dxf_mleader_pick(*small, {0, 2}, 1);
            return true;
        case 171:
            if (const auto weight = dxf_line_weight_of_370(pair)) m.leader_line_weight = *weight;
            return true;
        case 172:
            if (small) m.content_type = dxf_mleader_pick(*small, {1, 2}, 0);
            return true;
        case 173:
            if (small) m.text_left_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return true;
        case 174:
            if (small) m.text_angle_type = dxf_mleader_pick(*small, {0, 2}, 1);
            return true;
        case 175:
            if (small) m.text_alignment = dxf_mleader_pick(*small, {1, 2}, 0);
            return true;
        case 176:
            if (small) m.block_connection_type = dxf_mleader_pick(*small, {1}, 0);
            return true;
        case 177:
            // Without an open attribute the code is not this entity's and goes on to the common
            // codes; 302 follows the same rule.
            if (!state.open_attribute) return false;
            if (small) state.open_attribute->index = *small;
            return true;
        case 179:
            if (small) m.text_attachment_point = dxf_mleader_pick(*small, {1, 3}, 2);
            return true;
        case 271:
            if (small) m.text_attachment_direction = dxf_mleader_pick(*small, {1}, 0);
            return true;
        case 272:
            if (small) m.text_bottom_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return true;
        case 273:
            if (small) m.text_top_attachment = dxf_mleader_ranged(*small, 0, 10, 2);
            return true;
        case 302:
            if (!state.open_attribute) return false;
            state.open_attribute->text = pair.text;
            // The text is the last part of an attribute, so it is filed here and a later 44
            // applies to the entity again.
            close_attribute(m, state);
            return true;
        case 340:
            if (const auto h = dxf_handle_as_read(pair.text)) m.references->style_handle = *h;
            return true;
        case 341:
            if (const auto h = dxf_handle_as_read(pair.text)) m.references->leader_line_type_handle = *h;
            return true;
        case 342:
            // A zero handle is skipped and the earlier value stays, whereas 340, 341, 343 and 344
            // store whatever handle was read.
            if (const auto h = dxf_handle_as_read(pair.text); h && *h != 0)
                m.references->arrowhead_handle = *h;
            return true;
        case 343:
            if (const auto h = dxf_handle_as_read(pair.text)) m.references->text_style_handle = *h;
            return true;
        case 344:
            if (const auto h = dxf_handle_as_read(pair.text)) m.references->block_content_handle = *h;
            return true;
        case 345:
            // A 345 before any 94 has no entry to belong to; it is consumed without effect.
            if (m.arrowheads.empty()) return true;
            if (const auto h = dxf_handle_trimmed(pair.text)) {
                // Zero means no handle, so the entry is left empty instead of holding handle 0.
                if (*h != 0)
                    m.arrowheads.back().handle = *h;
                else
                    m.arrowheads.back().handle.reset();
            }
            return true;
        default:
            return false;
    }
}

// The codes whose meaning depends on the subclass marker; false when the code goes on to the
// entity's own table or the common codes.
bool read_subclass_code(const DxfPair& pair, MultiLeader& m, MultiLeaderReadState& state) {
    const bool entity = state.subclass == "AcDbEntity";
    switch (pair.code) {
        case 92:
            // Under the AcDbEntity marker 92 belongs to the proxy graphics; under any other marker
            // it is the text colour.
            if (entity) {
                state.graphics.take(pair);
            } else if (const auto color = dxf_mleader_color_of(pair)) {
                m.text_color = *color;
            }
            return true;
        case 160:
        case 310:
            return entity && state.graphics.take(pair);
        case 330:
            // Under other markers 330 is left to the common codes, so a 330 in the common part
            // opens no attribute.
            if (state.subclass != "AcDbMLeader") return false;
            // An attribute that never got its 302 is still kept, with the parts it had.
            close_attribute(m, state);
            state.open_attribute.emplace();
            if (const auto h = dxf_handle_trimmed(pair.text); h && *h != 0)
                state.open_attribute->definition_handle = *h;
            return true;
        default:
            return false;
    }
}

// Runs once the record has ended. The scale needs both x and y, and a missing z becomes 0: 10 = 2
// and 20 = 3 give {2, 3, 0}, while 10 alone leaves the default scale.
void finish_multileader(MultiLeader& m, MultiLeaderReadState& state) {
    if (state.block_scale.x && state.block_scale.y)
        m.block_content_scale = {*state.block_scale.x, *state.block_scale.y,
                                 state.block_scale.z.value_or(0.0)};
    close_attribute(m, state);
    state.graphics.store(m.common);
}

}  // namespace

Result<MultiLeader> dxf_read_entity_multileader(DxfPairReader& reader) {
    // The handlers dereference m.references and m.context without a test, so the default entity
    // has to provide both.
    MultiLeader m = default_multileader();
    MultiLeaderReadState state;
    auto read = dxf_read_entity_record(reader, m.common, [&](DxfPair& pair) -> Result<bool> {
        switch (pair.code) {
            case 100:
                state.subclass = std::move(pair.text);
                return true;
            case 102: {
                // A group spans several pairs, so its reader gets the pair reader itself and this
                // loop resumes after what it consumed; the context data below works the same way.
                auto group = dxf_read_entity_group(reader, pair, m.common);
                if (!group) return std::move(group).error();
                return true;
            }
            case 300:
                // Compares only the first 12 characters, so "CONTEXT_DATA{" matches too; any other
                // 300 goes to the common codes.
                if (pair.text.size() >= 12 && pair.text.compare(0, 12, "CONTEXT_DATA") == 0) {
                    auto context = dxf_read_mleader_context(reader, *m.context);
                    if (!context) return std::move(context).error();
                    return true;
                }
                return false;
            default:
                if (read_subclass_code(pair, m, state) || read_own_code(pair, m, state)) return true;
                return false;
        }
    });
    if (!read) return std::move(read).error();
    finish_multileader(m, state);
    return m;
}

}  // namespace cad
