#pragma once
// The DIMENSION entity kind: common dimension data (`DimensionBase`) and one of nine dimension
// kinds with their definition points. Points are WCS, angles radians.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"

namespace cad {

enum class DimensionKind : std::uint8_t {
    Aligned = 0,
    Linear = 1,
    Radius = 2,
    Diameter = 3,
    Angular2Line = 4,
    Angular3Point = 5,
    Ordinate = 6,
    ArcDimension = 7,
    LargeRadial = 8,
};

inline constexpr std::size_t DIMENSION_KIND_COUNT = 9;

struct DimensionBase {
    EntityCommon common;
    std::string text;  // user text
    std::string dimension_style = "Standard";
    std::string block_name;  // anonymous block with the drawn dimension
    std::optional<std::string> dwg_text;
    Point3 definition_point;
    Point3 text_midpoint;
    Point3 clone_insertion_point;
    Vector3 normal{0.0, 0.0, 1.0};
    double text_rotation = 0.0;
    double horizontal_direction = 0.0;
    double measurement = 0.0;
    double line_spacing_factor = 1.0;
    std::array<double, 3> insertion_scale{1.0, 1.0, 1.0};
    double insertion_rotation = 0.0;
    std::uint8_t line_spacing_style = 1;  // 1 at least, 2 exactly
    std::uint8_t dwg_byte = 0;
    // Flag bits of AC1021 and later as decoded (the two arrow-flip bits among them).
    bool dwg_flag_1 = false;
    bool dwg_flag_2 = false;
    bool dwg_flag_3 = false;
    bool flags_2_low_bit = false;
    std::uint8_t attachment = 5;  // 1 top left .. 9 bottom right
    // 0 rotated or linear, 1 aligned, 2 angular two-line, 3 diameter, 4 radius, 5 angular
    // three-point, 6 ordinate, 8 arc, 9 large radial.
    std::uint8_t dimension_type = 0;
    std::uint8_t flags = 0;
    std::uint8_t flags_2 = 0;
    bool user_text_position = false;  // the text was placed by the user (DXF 70 bit 128)

    bool operator==(const DimensionBase&) const = default;
};

struct AlignedDimension {
    DimensionBase base;
    Point3 first_point;       // 13
    Point3 second_point;      // 14
    Point3 definition_point;  // 10, the same point as the base's
    double extension_line_rotation = 0.0;

    bool operator==(const AlignedDimension&) const = default;
};

struct LinearDimension {
    DimensionBase base;
    Point3 first_point;
    Point3 second_point;
    Point3 definition_point;
    double rotation = 0.0;
    double extension_line_rotation = 0.0;

    bool operator==(const LinearDimension&) const = default;
};

struct RadiusDimension {
    DimensionBase base;
    Point3 center;
    Point3 chord_point;  // 15
    double leader_length = 0.0;

    bool operator==(const RadiusDimension&) const = default;
};

struct DiameterDimension {
    DimensionBase base;
    Point3 far_chord_point;
    Point3 chord_point;  // 15
    double leader_length = 0.0;

    bool operator==(const DiameterDimension&) const = default;
};

struct Angular2LineDimension {
    DimensionBase base;
    Point3 arc_point;          // 16
    Point3 first_line_start;   // 13
    Point3 first_line_end;     // 14
    Point3 second_line_start;  // 15; the second line ends at the definition point

    bool operator==(const Angular2LineDimension&) const = default;
};

struct Angular3PointDimension {
    DimensionBase base;
    Point3 first_point;   // 13
    Point3 second_point;  // 14
    Point3 vertex;        // 15

    bool operator==(const Angular3PointDimension&) const = default;
};

struct OrdinateDimension {
    DimensionBase base;
    Point3 feature_point;  // 13
    Point3 leader_end;     // 14
    bool x_type = false;   // measures along X

    bool operator==(const OrdinateDimension&) const = default;
};

// Arc-length dimension.
struct ArcDimension {
    DimensionBase base;
    Point3 first_point;     // 13
    Point3 second_point;    // 14
    Point3 arc_center;      // 15
    Point3 leader_point_1;  // 16
    Point3 leader_point_2;  // 17
    bool is_partial = false;
    double arc_start_parameter = 0.0;
    double arc_end_parameter = 0.0;
    bool has_leader = false;

    bool operator==(const ArcDimension&) const = default;
};

// Jogged radius dimension.
struct LargeRadialDimension {
    DimensionBase base;
    Point3 center;
    Point3 chord_point;
    Point3 override_center;
    Point3 jog_point;
    double jog_angle = 0.0;

    bool operator==(const LargeRadialDimension&) const = default;
};

// A dimension entity: one of the nine kinds, in `DimensionKind` order.
struct Dimension {
    using Kind = std::variant<AlignedDimension, LinearDimension, RadiusDimension, DiameterDimension,
                              Angular2LineDimension, Angular3PointDimension, OrdinateDimension, ArcDimension,
                              LargeRadialDimension>;

    // The kind with its data, kept on the heap (common data included), so that the entity record
    // stays small.
    ValueBox<Kind> kind;

    DimensionKind dimension_kind() const { return static_cast<DimensionKind>(kind->index()); }
    DimensionBase& base() {
        return std::visit([](auto& k) -> DimensionBase& { return k.base; }, *kind);
    }
    const DimensionBase& base() const {
        return std::visit([](const auto& k) -> const DimensionBase& { return k.base; }, *kind);
    }

    bool operator==(const Dimension&) const = default;
};

// Common dimension data at the defaults with the given type number.
DimensionBase new_dimension(std::uint8_t dimension_type);
AlignedDimension new_aligned_dimension(const Point3& p, const Point3& q);
LinearDimension new_linear_dimension(const Point3& p, const Point3& q);
// Chord point p, centre q, measurement |p - q|.
RadiusDimension new_radius_dimension(const Point3& p, const Point3& q);
// Chord point p, far chord point q, measurement 2 |p - q|.
DiameterDimension new_diameter_dimension(const Point3& p, const Point3& q);

// The DXF dimension type number of a dimension kind (Aligned 1, Linear 0, Radius 4, Diameter 3,
// Angular2Line 2, Angular3Point 5, Ordinate 6, ArcDimension 8, LargeRadial 9).
std::uint8_t dimension_type_of_kind(DimensionKind kind);

// A dimension of the given kind with its base from `new_dimension` of the kind's type number and
// every point at the origin.
Dimension new_dimension_of_kind(DimensionKind kind);

}  // namespace cad
