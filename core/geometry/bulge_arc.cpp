#include "core/geometry/bulge_arc.h"

#include <cmath>

namespace cad {

std::optional<BulgeArc> bulge_arc_from_points(const Point2& start, const Point2& end, double bulge) {
    const bool finite = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) &&
                        std::isfinite(end.y) && std::isfinite(bulge);
    if (!finite) return std::nullopt;
    if (start.x == end.x && start.y == end.y) return std::nullopt;
    if (bulge == 0.0) return std::nullopt;
    return BulgeArc(start, end, bulge);
}

double bulge_arc_sweep_angle(const BulgeArc& arc) {
    return 4.0 * std::atan(arc.bulge());
}

std::optional<BulgeArcCenterRadius> bulge_arc_center_radius(const BulgeArc& arc) {
    const Point2& s = arc.start();
    const Point2& e = arc.end();
    const double b = arc.bulge();
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    const double chord = std::hypot(dx, dy);

    const double k = (1.0 / b - b) / 4.0;
    const double mx = (s.x + e.x) / 2.0;
    const double my = (s.y + e.y) / 2.0;
    const Point2 center{mx - k * dy, my + k * dx};
    const double abs_b = std::fabs(b);
    const double radius = chord / 4.0 * (1.0 / abs_b + abs_b);

    if (!std::isfinite(center.x) || !std::isfinite(center.y)) return std::nullopt;
    if (!std::isfinite(radius) || !(radius > 0.0)) return std::nullopt;
    return BulgeArcCenterRadius{center, radius};
}

Point2 bulge_arc_point_at(const BulgeArc& arc, double t) {
    // The ends are returned as stored so that sampled chains meet their vertices exactly.
    if (t == 0.0) return arc.start();
    if (t == 1.0) return arc.end();

    const Point2& s = arc.start();
    const Point2& e = arc.end();
    const double b = arc.bulge();
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;

    const double phi = bulge_arc_sweep_angle(arc) * t;
    const double sh = std::sin(phi / 2.0);
    const double sn = std::sin(phi);
    const double sh2 = sh * sh;
    // Turning the start about the centre by phi, written relative to the chord D and its normal P(D).
    const double h = (sn / b - b * sn) / 4.0 + sh2;
    const double l = (sh2 / b - b * sh2 - sn) / 2.0;
    return {s.x + h * dx - l * dy, s.y + h * dy + l * dx};
}

}  // namespace cad
