#pragma once
// Entity kinds for leaders, multileaders and multilines: LEADER, MULTILEADER (also MLEADER) and
// MLINE, with the multileader annotation context.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"

namespace cad {

// The values a DWG leader record carries beside its geometry.
struct LeaderDetails {
    std::array<double, 5> dwg_values{0.0, 0.0, 0.0, 0.0, 0.0};
    double dwg_value = 0.0;
    std::uint32_t dwg_long = 0;
    std::uint16_t dwg_short = 0;
    std::uint8_t dwg_byte = 0;
    std::uint8_t dwg_flags = 0;

    bool operator==(const LeaderDetails&) const = default;
};

struct Leader {
    EntityCommon common;
    std::string dimension_style = "Standard";
    std::vector<Point3> vertices;  // WCS, in file order
    double text_height = 2.5;
    double text_width = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    Vector3 horizontal_direction{1.0, 0.0, 0.0};
    Point3 block_offset;       // last vertex from the block insertion point
    Point3 annotation_offset;  // last vertex from the annotation placement
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<LeaderDetails> details;
    bool has_arrowhead = true;
    bool is_spline = false;
    bool hookline_direction = false;  // the hookline runs along the horizontal direction
    std::uint8_t value_73 = 0;        // as read
    std::uint8_t value_75 = 0;        // as read
    Handle annotation_handle = 0;     // the annotation object (DXF 340)

    bool operator==(const Leader&) const = default;
};

struct MLeaderBreak {
    Point3 start;
    Point3 end;

    bool operator==(const MLeaderBreak&) const = default;
};

// The breaks of one leader-line segment: the segment's index and its start/end pairs.
struct MLeaderBreakGroup {
    std::int32_t index = 0;
    std::vector<MLeaderBreak> pairs;

    bool operator==(const MLeaderBreakGroup&) const = default;
};

struct MLeaderLine {
    std::vector<Point3> vertices;      // WCS
    std::vector<MLeaderBreak> breaks;  // the pairs of the first break group
    std::vector<MLeaderBreakGroup> break_groups;
    std::optional<Handle> line_type_handle;
    std::optional<Handle> arrowhead_handle;
    double arrowhead_size = 0.18;
    LineWeight line_weight;  // ByLayer
    EntityColor color = EntityColor::by_block();
    std::int32_t line_index = 0;
    std::int32_t first_break_group_index = 0;
    std::uint32_t break_group_count = 0;
    std::int32_t flags = 0;
    std::uint16_t path_type = 1;  // 0 invisible, 1 straight, 2 spline

    bool operator==(const MLeaderLine&) const = default;
};

// One leader of a multileader: where its lines end at the content, its dogleg and its lines.
struct MLeaderRoot {
    Point3 connection_point;           // the last leader-line point, WCS
    Vector3 direction{1.0, 0.0, 0.0};  // the dogleg vector
    std::vector<MLeaderBreak> breaks;
    std::vector<MLeaderLine> lines;
    double landing_distance = 0.36;          // the dogleg length
    std::int32_t leader_index = 0;           // the branch index
    std::uint16_t attachment_direction = 0;  // 0 horizontal, 1 vertical
    bool has_connection_point = true;
    bool has_direction = true;
    bool is_content_valid = false;
    bool unknown_flag = false;

    bool operator==(const MLeaderRoot&) const = default;
};

// The annotation context of a multileader (also the MLEADER object context data).
struct MLeaderContext {
    double overall_scale = 1.0;
    Point3 content_base_point;  // WCS
    Vector3 text_normal{0.0, 0.0, 1.0};
    Point3 text_location;  // WCS
    Vector3 text_direction{1.0, 0.0, 0.0};
    double text_rotation = 0.0;
    double text_height = 0.18;
    double text_width = 0.0;
    double text_defined_height = 0.0;
    Vector3 block_normal{0.0, 0.0, 1.0};
    Point3 block_location;
    std::array<double, 3> block_scale{1.0, 1.0, 1.0};
    double block_rotation = 0.0;
    Matrix4 block_matrix;  // identity; the values in the order of the file
    Point3 plane_origin;
    Vector3 plane_x_axis{1.0, 0.0, 0.0};
    Vector3 plane_y_axis{0.0, 1.0, 0.0};
    double arrowhead_size = 0.18;
    double landing_gap = 0.09;
    std::vector<MLeaderRoot> roots;
    std::string text_contents;
    std::vector<double> column_heights;
    std::optional<Handle> text_style_handle;
    std::optional<Handle> block_content_handle;
    EntityColor text_color = EntityColor::by_block();
    EntityColor block_color = EntityColor::by_block();
    EntityColor background_color = EntityColor::by_block();
    double line_spacing_factor = 1.0;
    double background_scale_factor = 1.5;
    double column_width = 0.0;
    double column_gutter = 0.0;
    std::int32_t background_transparency = 0;
    std::int16_t column_type = 0;
    std::uint16_t text_left_attachment = 2;  // 0..10
    std::uint16_t text_right_attachment = 2;
    std::uint16_t text_top_attachment = 9;
    std::uint16_t text_bottom_attachment = 9;
    std::uint16_t text_attachment = 2;      // 1 left, 2 centre, 3 right
    std::uint16_t text_alignment = 0;       // 0, 1, 2
    std::uint16_t text_flow_direction = 1;  // 1, 3, 5
    std::uint16_t line_spacing_style = 1;   // 1, 2
    std::uint16_t block_connection_type = 0;
    bool has_text_contents = false;
    bool has_block_contents = false;
    bool use_auto_height = false;
    bool word_break = true;
    bool column_flow_reversed = false;
    bool background_color_on = false;
    bool background_fill = false;
    bool plane_normal_reversed = false;

    bool operator==(const MLeaderContext&) const = default;
};

// One block attribute of a block-content multileader.
struct MLeaderBlockAttribute {
    std::optional<Handle> definition_handle;
    std::string text;
    double width = 0.0;
    std::int16_t index = 0;

    bool operator==(const MLeaderBlockAttribute&) const = default;
};

// One per-leader arrowhead override.
struct MLeaderArrowhead {
    std::optional<Handle> handle;
    std::int32_t index = 0;
    bool is_default = false;

    bool operator==(const MLeaderArrowhead&) const = default;
};

// The objects a multileader refers to: its style, the leader-line linetype, the arrowhead block,
// the text style and the content block.
struct MultiLeaderReferences {
    std::optional<Handle> style_handle;
    std::optional<Handle> leader_line_type_handle;
    std::optional<Handle> arrowhead_handle;
    std::optional<Handle> text_style_handle;
    std::optional<Handle> block_content_handle;

    bool operator==(const MultiLeaderReferences&) const = default;
};

// MULTILEADER (also MLEADER). Proxy graphics, when the file carries them, are in
// `common.extras->rare->graphics_data`.
struct MultiLeader {
    EntityCommon common;
    ValueBox<MLeaderContext> context;
    std::vector<MLeaderBlockAttribute> block_attributes;
    std::vector<MLeaderArrowhead> arrowheads;
    double dogleg_length = 0.36;
    double arrowhead_size = 0.18;
    double attribute_width = 0.18;
    double block_content_rotation = 0.0;
    std::array<double, 3> block_content_scale{1.0, 1.0, 1.0};
    double overall_scale = 1.0;
    // Kept on the heap; reads as all absent until something is set through it.
    ValueBox<MultiLeaderReferences> references;
    EntityColor leader_line_color = EntityColor::by_block();
    EntityColor text_color = EntityColor::by_block();
    EntityColor block_content_color = EntityColor::by_block();
    LineWeight leader_line_weight;  // ByLayer
    std::int32_t style_override_flags = 0;
    std::int16_t version = 2;
    std::int16_t text_align_in_ipe = 0;
    std::uint16_t content_type = 2;           // 0 none, 1 block, 2 MTEXT
    std::uint16_t leader_type = 1;            // 0 invisible, 1 straight, 2 spline
    std::uint16_t text_attachment_point = 2;  // 1 left, 2 centre, 3 right
    std::uint16_t text_left_attachment = 2;   // 0..10
    std::uint16_t text_right_attachment = 2;
    std::uint16_t text_top_attachment = 9;
    std::uint16_t text_bottom_attachment = 9;
    std::uint16_t text_angle_type = 1;
    std::uint16_t text_alignment = 0;
    std::uint16_t block_connection_type = 0;      // 0 centre of extents, 1 insertion point
    std::uint16_t text_attachment_direction = 0;  // 0 horizontal, 1 vertical
    bool enable_landing = true;
    bool enable_dogleg = true;
    bool text_frame = false;
    bool annotation_scale_enabled = false;
    bool text_direction_negative = false;
    bool extend_leader_to_text = false;

    bool operator==(const MultiLeader&) const = default;
};

struct MLineVertex {
    // Per style element: the segment parameters (groups 74 and 41) and the area-fill parameters
    // (groups 75 and 42).
    std::vector<std::vector<double>> parameters;
    std::vector<std::vector<double>> fill_parameters;
    Point3 position;
    Vector3 direction;
    Vector3 miter_direction;

    bool operator==(const MLineVertex&) const = default;
};

struct MLine {
    EntityCommon common;
    std::optional<Handle> style_handle;
    std::string style_name = "Standard";
    std::vector<MLineVertex> vertices;
    Vector3 normal{0.0, 0.0, 1.0};
    double scale = 1.0;
    Point3 base_point;  // WCS
    std::uint64_t element_count = 2;
    std::uint16_t justification = 1;  // 0 top, 1 zero, 2 bottom
    std::uint16_t flags = 1;

    bool operator==(const MLine&) const = default;
};

Leader default_leader();
MultiLeader default_multileader();
MLine default_mline();

}  // namespace cad
