#pragma once
// Plain polygon tests for checking what the scene cut or filled: the distance from a point to a
// segment and to a polygon's outline, and the even-odd inside test; and the turned viewport that
// the cut tests look through.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/preview/scene/layout_scene.h"

namespace cad::testing_preview {

// The distance from p to the segment a-b.
inline double distance_to_segment(Point2 p, Point2 a, Point2 b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double f = length > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    return std::hypot(p.x - (a.x + f * dx), p.y - (a.y + f * dy));
}

// Even-odd inside test of a polygon, and the distance from a point to its outline.
inline bool inside_polygon(const std::vector<Point2>& polygon, Point2 p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

inline double distance_to_outline(const std::vector<Point2>& polygon, Point2 p) {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        least = std::min(least, distance_to_segment(p, polygon[j], polygon[i]));
    return least;
}

// A viewport centred at (100, 100) on paper, 40 by 40, at scale 2 and turned by 0.5 radians, which
// shows model (0, 0) at its centre; bounded by `border` when given.
inline LayoutViewport turned_viewport(const std::vector<Point2>* border) {
    LayoutViewport viewport;
    viewport.center_x = 100;
    viewport.center_y = 100;
    viewport.width = 40;
    viewport.height = 40;
    viewport.scale = 2;
    viewport.twist = 0.5;
    if (border != nullptr) viewport.boundary = *border;
    return viewport;
}

}  // namespace cad::testing_preview
