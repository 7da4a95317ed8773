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

namespace cad {

struct Leader {
    EntityCommon common;
    std::string dimension_style = "Standard";
    std::vector<Point3> vertices;  // WCS, in file order
    double text_height = 2.5;
    double text_width = 0.0;
    double dwg_value = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    Vector3 horizontal_direction{1.0, 0.0, 0.0};
    Point3 block_offset;       // last vertex from the block insertion point
    Point3 annotation_offset;  // last vertex from the annotation placement
    std::array<double, 5> dwg_values{0.0, 0.0, 0.0, 0.0, 0.0};
    std::uint8_t dwg_byte = 0;
    std::uint32_t dwg_long = 0;
    std::uint16_t dwg_short = 0;
    bool has_arrowhead = true;
    bool is_spline = false;
    bool hookline_direction = false;  // the hookline runs along the horizontal direction
    std::uint8_t value_73 = 0;        // as read
    std::uint8_t value_75 = 0;        // as read
    std::uint8_t dwg_flags = 0;
    Handle annotation_handle = 0;  // the annotation object (DXF 340)

    bool operator==(const Leader&) const = default;
};

struct MLeaderBreak {
    Point3 start;
    Point3 end;

    bool operator==(const MLeaderBreak&) const = default;
};

struct MLeaderLine {
    std::vector<Point3> vertices;
    std::vector<MLeaderBreak> breaks;
    std::int32_t line_index = 0;

    bool operator==(const MLeaderLine&) const = default;
};

struct MLeaderRoot {
    Point3 connection_point;
    Vector3 direction;
    std::vector<MLeaderBreak> breaks;
    std::vector<MLeaderLine> lines;
    bool is_content_valid = false;
    bool unknown_flag = false;
    std::int32_t leader_index = 0;
    double landing_distance = 0.0;
    std::uint16_t attachment_direction = 0;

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
    Matrix4 block_matrix;  // identity
    Point3 plane_origin;
    Vector3 plane_x_axis{1.0, 0.0, 0.0};
    Vector3 plane_y_axis{0.0, 1.0, 0.0};
    double arrowhead_size = 0.18;
    double landing_gap = 0.09;
    std::vector<MLeaderRoot> roots;
    std::string text_contents;
    std::optional<Handle> text_style_handle;
    std::optional<Handle> block_content_handle;
    EntityColor text_color = EntityColor::by_block();
    EntityColor block_color = EntityColor::by_block();
    EntityColor background_color = EntityColor::by_block();
    double line_spacing_factor = 1.0;
    double background_scale_factor = 1.5;
    double column_width = 0.0;
    double column_gutter = 0.0;
    std::uint32_t background_transparency = 0;
    std::uint32_t column_type = 0;
    std::uint16_t text_left_attachment = 1;
    std::uint16_t text_right_attachment = 1;
    std::uint16_t text_top_attachment = 9;
    std::uint16_t text_bottom_attachment = 9;
    std::uint16_t text_attachment = 1;
    std::uint16_t text_alignment = 0;
    std::uint16_t text_flow_direction = 1;
    std::uint16_t line_spacing_style = 1;
    std::uint16_t block_connection_type = 0;
    bool has_text_contents = false;
    bool has_block_contents = false;
    bool background_fill = false;
    bool word_break = false;
    bool plane_normal_reversed = false;

    bool operator==(const MLeaderContext&) const = default;
};

struct MultiLeader {
    EntityCommon common;
    MLeaderContext context;
    double dogleg_length = 0.36;
    double arrowhead_size = 0.18;
    double text_height = 0.18;  // read only when its override flag is set
    std::array<double, 4> scale_factors{1.0, 1.0, 1.0, 1.0};
    std::optional<Handle> style_handle;
    std::optional<Handle> leader_line_type_handle;
    std::optional<Handle> arrowhead_handle;
    std::optional<Handle> text_style_handle;
    std::optional<Handle> block_content_handle;
    EntityColor leader_line_color = EntityColor::by_block();
    EntityColor text_color = EntityColor::by_block();
    EntityColor block_content_color = EntityColor::by_block();
    LineWeight leader_line_weight{LineWeightKind::ByBlock, -2};
    std::uint32_t style_override_flags = 0;
    std::uint8_t content_type = 2;  // 0 none, 1 block, 2 MTEXT, 3 tolerance
    std::uint8_t leader_type = 1;   // 0 invisible, 1 straight, 2 spline
    std::uint8_t text_left_attachment = 1;
    std::uint8_t text_right_attachment = 1;
    std::uint8_t text_angle_type = 1;
    std::uint8_t text_alignment = 0;
    std::uint8_t block_connection_type = 0;
    std::uint8_t text_attachment_direction = 0;
    std::uint8_t text_top_attachment = 9;
    std::uint8_t text_bottom_attachment = 9;
    bool enable_landing = true;
    bool enable_dogleg = true;
    bool text_frame = false;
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
