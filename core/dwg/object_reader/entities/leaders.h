#pragma once
// Decoders of the old-style leader (LEADER), the geometric-tolerance frame (TOLERANCE) and the
// multiline (MLINE), and their entity arms.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

struct DecodedLeader {
    std::vector<Point3> points;  // at most 100000
    Point3 origin;
    Vector3 extrusion;
    Vector3 x_direction;
    Point3 block_offset;          // the last point from the block insertion point
    Point3 end_point_projection;  // from AC1014 on
    double dimension_gap = 0.0;   // AC1012 and AC1014
    double box_height = 0.0;      // AC1021 and older
    double box_width = 0.0;       // AC1021 and older
    double arrow_size = 0.0;      // AC1012 and AC1014
    Handle annotation = 0;
    Handle dimension_style = 0;
    std::int16_t annotation_type = 0;
    std::int16_t path_type = 0;
    // The short behind the arrowhead bit: the arrowhead type in AC1012 and AC1014 files.
    std::int16_t first_short = 0;
    std::int16_t second_short = 0;  // AC1012 and AC1014
    std::int16_t third_short = 0;   // AC1012 and AC1014
    bool reserved = false;
    bool hookline_on_x_direction = false;
    bool arrowhead_on = false;
    bool first_flag = false;   // AC1012 and AC1014
    bool second_flag = false;  // AC1012 and AC1014
    bool first_trailing_flag = false;
    bool second_trailing_flag = false;
};

struct DecodedTolerance {
    std::string text;
    Point3 insertion;
    Vector3 x_direction;
    Vector3 extrusion;
    double text_height = 0.18;  // stored by AC1012 and AC1014 only
    double gap = 0.09;          // stored by AC1012 and AC1014 only
    std::optional<Handle> dimension_style;
    std::int16_t first_short = 0;  // AC1012 and AC1014
};

struct DecodedMLineVertex {
    Point3 point;
    Vector3 direction;
    Vector3 miter_direction;
    // Per line of the multiline: its segment parameters and its area-fill parameters.
    std::vector<std::vector<double>> segment_parameters;
    std::vector<std::vector<double>> fill_parameters;
};

struct DecodedMLine {
    std::vector<DecodedMLineVertex> vertices;
    Point3 base_point;
    Vector3 extrusion;
    double scale = 0.0;
    Handle style = 0;
    std::int16_t open_closed = 0;
    std::uint8_t justification = 0;
    std::uint8_t line_count = 0;
};

Result<DecodedLeader> decode_leader(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version);
Result<DecodedTolerance> decode_tolerance(DwgStreamSet& set, DwgFormatFamily family);
// Fails when the vertex count or a parameter count is negative as a 16-bit value; the record then
// yields no entity.
Result<DecodedMLine> decode_mline(DwgStreamSet& set);

Result<Entity> dwg_leader_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_tolerance_arm(DwgStreamSet& streams, EntityCommon&& common,
                                 const DwgEntityArmContext& context);
Result<Entity> dwg_mline_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);

}  // namespace cad
