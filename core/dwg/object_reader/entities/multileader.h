#pragma once
// The multileader: its annotation context data, read in the entity form (inside a MULTILEADER
// record) or in the object form (the body of the multileader object context data), and the
// MULTILEADER record with its style overrides.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/leaders.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The context data as decoded, in the model's form: leader roots with their lines, the content
// and its frame. Enumerated values are already normalised as the context's own reading rules say.
struct MLeaderContextData {
    MLeaderContext context;
    // The trailing flag of the text content.
    bool text_trailing_flag = false;
    // Object form: the root count was 0 or less and the flags and count bits followed.
    bool alternate_form = false;
    std::uint8_t alternate_flags = 0;  // 5 bits, the first read has bit value 1
};

struct DecodedMultiLeader {
    MLeaderContextData context;
    std::vector<MLeaderArrowhead> arrowheads;         // AC1012 to AC1018
    std::vector<MLeaderBlockAttribute> block_labels;  // the block's attribute labels
    EntityColor leader_color = EntityColor::by_block();
    EntityColor text_color = EntityColor::by_block();
    EntityColor block_color = EntityColor::by_block();
    Point3 block_scale{1.0, 1.0, 1.0};
    double landing_distance = 0.0;
    double arrowhead_size = 0.0;
    double block_rotation = 0.0;
    double scale_factor = 0.0;
    Handle style = 0;
    Handle leader_linetype = 0;
    Handle arrowhead = 0;
    Handle text_style = 0;
    Handle block_content = 0;
    std::int32_t override_flags = 0;
    std::int32_t leader_line_weight = 0;
    std::int16_t class_version = 2;
    std::int16_t leader_line_type = 0;
    std::int16_t content_type = 0;
    std::int16_t text_left_attachment = 0;
    std::int16_t text_right_attachment = 0;
    std::int16_t text_angle_type = 0;
    std::int16_t text_alignment_type = 0;
    std::int16_t block_connection_type = 0;
    std::int16_t in_place_edit_alignment = 0;
    std::int16_t justification = 0;
    std::int16_t attachment_direction = 0;
    std::int16_t text_top_attachment = 9;
    std::int16_t text_bottom_attachment = 9;
    bool landing_enabled = false;
    bool dogleg_enabled = false;
    bool text_frame = false;
    bool annotative_scale = false;
    bool text_direction_negative = false;
    bool text_extended = false;
};

// The line weight of a multileader's stored value: -1 by layer, -2 by block, -3 default, any
// other value an explicit weight.
LineWeight dwg_mleader_line_weight(std::int32_t stored);

// Reads the context data; `object_form` is set for the multileader object context data, clear for
// the MULTILEADER entity.
Result<MLeaderContextData> decode_mleader_context_data(DwgStreamSet& set, DwgFormatFamily family,
                                                       bool object_form);

Result<DecodedMultiLeader> decode_multileader(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version);

Result<Entity> dwg_multileader_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context);

}  // namespace cad
