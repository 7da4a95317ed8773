#pragma once
// Axis-aligned boxes and the fold that builds them from points, with a minimum and maximum that
// ignore NaN.

#include <cmath>
#include <limits>
#include <span>

#include "core/geometry/matrix.h"

namespace cad {

// The minimum corner first, then the maximum corner. There is no empty marker: a kind without
// geometry has the all-zero box.
struct BoundingBox {
    Point3 min;
    Point3 max;

    bool operator==(const BoundingBox&) const = default;
};

// The largest finite double, the start of a fold "from the extremes".
inline constexpr double LARGEST_FINITE_DOUBLE = std::numeric_limits<double>::max();

// The smaller of a and b; when one of them is NaN the other is taken. On a tie a is kept.
inline double nan_ignoring_min(double a, double b) {
    if (std::isnan(b)) return a;
    if (std::isnan(a)) return b;
    return b < a ? b : a;
}

// The larger of a and b; when one of them is NaN the other is taken. On a tie a is kept.
inline double nan_ignoring_max(double a, double b) {
    if (std::isnan(b)) return a;
    if (std::isnan(a)) return b;
    return b > a ? b : a;
}

// Minimum (+MAX, +MAX, +MAX) and maximum (-MAX, -MAX, -MAX), MAX the largest finite double.
constexpr BoundingBox bounding_box_extremes() {
    return {{LARGEST_FINITE_DOUBLE, LARGEST_FINITE_DOUBLE, LARGEST_FINITE_DOUBLE},
            {-LARGEST_FINITE_DOUBLE, -LARGEST_FINITE_DOUBLE, -LARGEST_FINITE_DOUBLE}};
}

// Folds the point into the box coordinate by coordinate with the NaN-ignoring minimum and maximum.
inline void bounding_box_fold(BoundingBox& box, const Point3& p) {
    box.min = {nan_ignoring_min(box.min.x, p.x), nan_ignoring_min(box.min.y, p.y),
               nan_ignoring_min(box.min.z, p.z)};
    box.max = {nan_ignoring_max(box.max.x, p.x), nan_ignoring_max(box.max.y, p.y),
               nan_ignoring_max(box.max.z, p.z)};
}

// A running fold of points. Started empty, the first point sets both corners and further points are
// folded in; a fold that saw no point gives the all-zero box. Started from a box (for example
// `bounding_box_extremes()`), every point is folded into that box.
class BoundingBoxFold {
public:
    BoundingBoxFold() = default;
    static BoundingBoxFold starting_from(const BoundingBox& box) { return BoundingBoxFold(box); }

    void add(const Point3& p) {
        if (started_) {
            bounding_box_fold(box_, p);
        } else {
            box_ = {p, p};
            started_ = true;
        }
    }

    // True once a point was added or when the fold started from a box.
    bool started() const { return started_; }
    const BoundingBox& box() const { return box_; }

private:
    explicit BoundingBoxFold(const BoundingBox& box) : box_(box), started_(true) {}

    BoundingBox box_{};
    bool started_ = false;
};

// The box of the points: both corners start at the first point and every further point is folded in.
// No points give the all-zero box.
BoundingBox bounding_box_of_points(std::span<const Point3> points);

// The box of the points folded from the extremes (see `bounding_box_extremes`); no points give the
// extremes themselves.
BoundingBox bounding_box_of_points_from_extremes(std::span<const Point3> points);

}  // namespace cad
