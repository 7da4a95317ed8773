#pragma once
// Geographic data: the drawing's location on the earth, with an optional transformation mesh and
// the values of a civil-engineering block.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/value_box.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// The values between the "CIVIL3D_DATA_BEGIN" and "CIVIL3D_DATA_END" markers, named after their
// group codes.
struct CivilBlockValues {
    double value_14 = 0.0;
    double value_24 = 0.0;
    double value_15 = 0.0;
    double value_25 = 0.0;
    double value_16 = 0.0;
    double value_26 = 0.0;
    double value_17 = 0.0;
    double value_27 = 0.0;
    double value_54 = 0.0;
    double value_140 = 0.0;
    std::int32_t value_93 = 0;
    std::int32_t value_94 = 0;
    bool value_292 = false;
    bool value_293 = false;

    bool operator==(const CivilBlockValues&) const = default;
};

// One point of the transformation mesh: source x, y, destination x, y.
using GeoMeshPoint = std::array<double, 4>;
// One face of the mesh: three point indices.
using GeoMeshFace = std::array<std::int32_t, 3>;

// The values only a version-1 record of a DWG file carries beside the common ones.
struct GeoDataVersion1Values {
    Point3 first_point;
    Point3 second_point{1.0, 1.0, 1.0};
    std::string datum_name;
    std::array<bool, 4> flags{};
    std::array<Point2, 4> points{};
    std::array<std::uint32_t, 2> values{};
    std::array<double, 2> reals{};

    bool operator==(const GeoDataVersion1Values&) const = default;
};

struct GeoDataValues {
    Point3 design_point;
    Point3 reference_point;
    Point2 north_direction;
    Point3 up_direction;
    double horizontal_unit_scale = 1.0;
    double vertical_unit_scale = 1.0;
    double user_scale_factor = 1.0;
    double sea_level_elevation = 0.0;
    double projection_radius = 0.0;
    std::int32_t version = 2;
    std::int32_t horizontal_units = 0;
    std::int32_t vertical_units = 0;
    std::int32_t scale_estimation_method = 0;
    std::int16_t design_coordinates_type = 0;
    bool sea_level_correction = false;
    bool has_civil_data = false;
    std::string coordinate_system_definition;
    std::string coordinate_system_text_v1;
    std::string text_304;
    std::string geo_rss_tag;
    std::string observation_from_tag;
    std::string observation_to_tag;
    std::string observation_coverage_tag;
    std::vector<GeoMeshPoint> mesh_points;
    std::vector<GeoMeshFace> mesh_faces;
    CivilBlockValues civil;
    GeoDataVersion1Values version1;  // DWG only

    bool operator==(const GeoDataValues&) const = default;
};

struct GeoData {
    ObjectCommon common;
    Handle host_block = 0;
    // On the heap so that the object record stays small.
    ValueBox<GeoDataValues> values;

    bool operator==(const GeoData&) const = default;
};

}  // namespace cad
