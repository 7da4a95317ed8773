/*
 * Computes the geometry of an arc given by two end points and a bulge, the tangent of a quarter of
 * its sweep angle. The factory refuses non-finite input, equal ends and a zero bulge, and the
 * other functions divide by the bulge relying on that. Centre, radius and sweep then feed the
 * bounds test and the count of chords a tolerance needs.
 */
#include "core/geometry/bulge_arc.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // A positive bulge turns counterclockwise; bulge 1 gives 4 · π/4 = π, a half turn.
    return 4.0 * std::atan(arc.bulge());
}

std::optional<BulgeArcCenterRadius> bulge_arc_center_radius(const BulgeArc& arc) {
    const Point2& s = arc.start();
    const Point2& e = arc.end();
    const double b = arc.bulge();
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    const double chord = std::hypot(dx, dy);

    // The signed distance from the chord's midpoint to the centre, as a fraction of the chord.
    // From (0, 0) to (2, 0) with bulge 1, k is 0, the centre (1, 0) and the radius 2/4 · 2 = 1.
    const double k = (1.0 / b - b) / 4.0;
    const double mx = (s.x + e.x) / 2.0;
    const double my = (s.y + e.y) / 2.0;
    const Point2 center{mx - k * dy, my + k * dx};
    const double abs_b = std::fabs(b);
    const double radius = chord / 4.0 * (1.0 / abs_b + abs_b);

    // Finite input can still overflow here, for example when 1 / b does for a tiny bulge.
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

    // No centre is needed: for a small bulge sn / b stays near 4t while the centre moves far away.
    // From (0, 0) to (2, 0) with bulge 1 and t = 0.5, h is 0.5 and l is -0.5, giving (1, -1).
    const double phi = bulge_arc_sweep_angle(arc) * t;
    const double sh = std::sin(phi / 2.0);
    const double sn = std::sin(phi);
    const double sh2 = sh * sh;
    // Turning the start about the centre by phi, written relative to the chord D and its normal P(D).
    const double h = (sn / b - b * sn) / 4.0 + sh2;
    const double l = (sh2 / b - b * sh2 - sn) / 2.0;
    return {s.x + h * dx - l * dy, s.y + h * dy + l * dx};
}

double bulge_arc_sagitta(const BulgeArc& arc) {
    const double chord = std::hypot(arc.end().x - arc.start().x, arc.end().y - arc.start().y);
    return std::fabs(arc.bulge()) * (chord / 2.0);
}

bool bulge_arc_within(const BulgeArc& arc, double limit) {
    const Point2& s = arc.start();
    const Point2& e = arc.end();
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    if (std::fabs(arc.bulge()) <= 1.0) {
        // Up to a half turn the arc stays on one side of the chord, within the sagitta of it.
        const double sagitta = bulge_arc_sagitta(arc);
        min_x = std::min(s.x, e.x) - sagitta;
        max_x = std::max(s.x, e.x) + sagitta;
        min_y = std::min(s.y, e.y) - sagitta;
        max_y = std::max(s.y, e.y) + sagitta;
    } else {
        // The whole circle stands in for the arc, so the answer may be false for an arc that would
        // itself fit.
        const std::optional<BulgeArcCenterRadius> circle = bulge_arc_center_radius(arc);
        if (!circle) return false;
        min_x = circle->center.x - circle->radius;
        max_x = circle->center.x + circle->radius;
        min_y = circle->center.y - circle->radius;
        max_y = circle->center.y + circle->radius;
    }
    // NaN fails every comparison.
    return min_x >= -limit && max_x <= limit && min_y >= -limit && max_y <= limit;
}

std::uint64_t bulge_arc_pieces_within(const BulgeArc& arc, double tolerance) {
    constexpr std::uint64_t NO_BOUND = std::numeric_limits<std::uint64_t>::max();
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return NO_BOUND;
    const std::optional<BulgeArcCenterRadius> circle = bulge_arc_center_radius(arc);
    if (!circle) return NO_BOUND;
    // A piece turning by a leaves its chord at most r (1 - cos(a / 2)) = 2 r sin²(a / 4) from the arc.
    const double ratio = tolerance / (2.0 * circle->radius);
    // The tolerance spans the diameter, so one chord is enough; this also keeps asin within its
    // domain.
    if (ratio >= 1.0) return 1;
    // With radius 1 and tolerance 0.5 the ratio is 0.25 and the angle 4 · π/6 = 2π/3, so a half
    // turn needs 1.5, rounded up to 2 pieces.
    const double angle = 4.0 * std::asin(std::sqrt(ratio));
    const double pieces = std::ceil(std::fabs(bulge_arc_sweep_angle(arc)) / angle);
    // Written negated so that NaN also ends here, before a conversion to an integer that could not
    // hold the value.
    if (!(pieces < 1e18)) return NO_BOUND;
    return pieces < 1.0 ? 1 : static_cast<std::uint64_t>(pieces);
}

}  // namespace cad
