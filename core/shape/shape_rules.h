#pragma once
// The rules the kinds' operations share: the three ways a point takes a world offset (M1 world points,
// M2 object points, M3 plan points), the box folds, and the all-zero box.

#include <initializer_list>
#include <span>

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/geometry/ocs_frame.h"

namespace cad {

// The box of kinds without geometry.
inline constexpr BoundingBox ZERO_BOX{};

// M1: the offset added coordinate by coordinate.
inline void move_point(Point3& p, const Vector3& offset) {
    p = p + offset;
}

// M3: X and Y of the offset added to a plan point.
inline void move_plan_point(Point2& p, const Vector3& offset) {
    p.x = p.x + offset.x;
    p.y = p.y + offset.y;
}

// M2: the world offset in the object coordinates of `normal` (its arbitrary-axis frame). A zero normal
// gives the zero offset.
inline Vector3 ocs_offset(const Vector3& normal, const Vector3& offset) {
    return wcs_to_ocs(ocs_frame_from_normal(normal), offset);
}

// Rule F over a fixed list of points: both corners start at the first point.
inline BoundingBox box_of(std::initializer_list<Point3> points) {
    return bounding_box_of_points(std::span<const Point3>(points.begin(), points.size()));
}

}  // namespace cad
