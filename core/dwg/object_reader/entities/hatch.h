#pragma once
// HATCH and MPOLYGON records: the hatch fields with their gradient, boundary paths (edge and
// polyline paths, spline edges with fit data), pattern lines and seed points, and the arms that
// build the model's `Hatch` from them. The boundary-object handles of the paths follow the
// decoded fields in the handle stream; the arm reads them, path by path.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// One boundary path as the record stores it. Edge paths fill `edges` (lines, arcs, elliptic arcs
// and splines); polyline paths fill `vertices`. The path's handles are not part of it.
struct HatchPath {
    std::vector<HatchEdge> edges;
    std::vector<HatchPolylineVertex> vertices;
    std::uint32_t flags = 0;  // 0x02 polyline path, 0x04 the hatch stores a pixel size
    std::uint32_t boundary_object_count = 0;
    bool has_bulge = false;
    bool closed = false;

    bool operator==(const HatchPath&) const = default;
};

// A decoded HATCH or MPOLYGON record.
struct HatchFields {
    std::vector<HatchGradientColor> gradient_colors;
    std::string gradient_name;
    std::string pattern_name;
    std::vector<HatchPath> paths;
    std::vector<HatchPatternLine> pattern_lines;
    std::vector<Point2> seed_points;
    double gradient_angle = 0.0;
    double gradient_shift = 0.0;
    double gradient_tint = 0.0;
    double elevation = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double pattern_angle = 0.0;
    double pattern_scale = 1.0;
    double pixel_size = 0.0;
    Point2 x_direction{1.0, 0.0};
    EntityColor fill_color;
    std::int32_t gradient_reserved = 0;
    std::int32_t mpolygon_count = 0;
    std::int16_t mpolygon_version = 0;
    std::int16_t hatch_style = 0;
    std::int16_t pattern_type = 0;
    bool mpolygon = false;
    bool gradient = false;
    bool single_color_gradient = false;
    bool solid_fill = false;
    bool associative = false;
    bool pattern_double = false;
};

// A HATCH record's own fields (an MPOLYGON's when `mpolygon` is set), behind the common entity
// data. Every count stops at what the main stream still holds.
Result<HatchFields> decode_hatch(DwgStreamSet& streams, DwgFormatFamily family, bool mpolygon);

// One boundary path, up to and including its boundary-object count.
Result<HatchPath> decode_hatch_paths(DwgStreamSet& streams, DwgFormatFamily family);

// The `Hatch` of decoded fields, with the paths' boundary-object handles read from the handle
// stream (handles of 0 dropped).
Hatch dwg_build_hatch(DwgStreamSet& streams, HatchFields&& fields, EntityCommon&& common);

Result<Entity> dwg_hatch_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_mpolygon_arm(DwgStreamSet& streams, EntityCommon&& common,
                                const DwgEntityArmContext& context);

}  // namespace cad
