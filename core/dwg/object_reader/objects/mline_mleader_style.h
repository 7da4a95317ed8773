#pragma once
// Decoders of the multiline style (MLINESTYLE) and the multileader style (MLEADERSTYLE).

#include <cstdint>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/objects/styles.h"
#include "core/model/read_error.h"

namespace cad {

struct DecodedMLineStyle {
    std::string name;
    std::string description;
    std::uint16_t flags = 0;
    EntityColor fill_color;
    double start_angle = 0.0;  // radians, as stored
    double end_angle = 0.0;
    // At most 255, in stream order: the offset, the colour as a colour number and the linetype
    // (a 16-bit index up to AC1027, a handle from AC1032 on); the colours beside them as read.
    std::vector<DecodedMLineElement> elements;
    std::vector<EntityColor> element_colors;
};

struct DecodedMLeaderStyle {
    std::string description;
    std::string default_text;
    std::uint16_t content_type = 0;
    std::uint16_t draw_mleader_order = 0;
    std::uint16_t draw_leader_order = 0;
    std::uint16_t leader_type = 0;
    std::uint16_t text_left_attachment = 0;
    std::uint16_t text_right_attachment = 0;
    std::uint16_t text_angle_type = 0;
    std::uint16_t text_alignment = 0;
    std::uint16_t block_connection = 0;
    std::uint16_t text_attachment_direction = 0;  // family AC24 only
    std::uint16_t bottom_attachment = 0;          // family AC24 only
    std::uint16_t top_attachment = 0;             // family AC24 only
    std::int32_t max_leader_points = 0;
    std::int32_t leader_line_weight = 0;
    double first_segment_angle = 0.0;
    double second_segment_angle = 0.0;
    double landing_gap = 0.0;
    double dogleg_length = 0.0;
    double arrow_size = 0.0;
    double text_height = 0.0;
    double align_space = 0.0;
    double block_scale_x = 0.0;
    double block_scale_y = 0.0;
    double block_scale_z = 0.0;
    double block_rotation = 0.0;
    double scale = 0.0;
    double break_gap_size = 0.0;
    EntityColor leader_line_color;
    EntityColor text_color;
    EntityColor block_color;
    Handle leader_linetype = 0;
    Handle arrow_block = 0;
    Handle text_style = 0;
    Handle block = 0;
    bool landing_enabled = false;
    bool dogleg_enabled = false;
    bool text_frame = false;
    bool always_align_text_left = false;
    bool block_scale_enabled = false;
    bool block_rotation_enabled = false;
    bool properties_overridden = false;
    bool annotative = false;
    bool last_flag = false;  // AC1027 and later
};

// The version is the record's (`set.header.version`).
Result<DecodedMLineStyle> decode_mlinestyle(DwgStreamSet& set);
Result<DecodedMLeaderStyle> decode_mleader_style(DwgStreamSet& set, DwgFormatFamily family,
                                                 DwgVersion version);

// The colour number of a colour as a multiline style element keeps it: 0 ByBlock, 256 ByLayer,
// 257 ByEntity, the index of an indexed colour; a true colour gives 256.
std::int32_t mline_color_number(const EntityColor& color);

// The document's objects of the decoded records. The multiline style's elements take their
// linetype names from `linetype_name_list` (up to AC1027) or `linetype_names` (AC1032).
MLineStyle mline_style_of(DecodedMLineStyle&& decoded, DwgVersion version,
                          const std::vector<std::string>& linetype_name_list,
                          const HandleMap<std::string>& linetype_names);
MLeaderStyle mleader_style_of(DecodedMLeaderStyle&& decoded);

}  // namespace cad
