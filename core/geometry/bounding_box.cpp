/*
 * Builds the box of a point list from the first point or from the extremes; results differ for an
 * empty list or a coordinate that is NaN throughout.
 */
#include "core/geometry/bounding_box.h"

namespace cad {

BoundingBox bounding_box_of_points(std::span<const Point3> points) {
    BoundingBoxFold fold;
    for (const Point3& p : points)
        fold.add(p);
    return fold.box();
}

BoundingBox bounding_box_of_points_from_extremes(std::span<const Point3> points) {
    BoundingBox box = bounding_box_extremes();
    for (const Point3& p : points)
        bounding_box_fold(box, p);
    return box;
}

}  // namespace cad
