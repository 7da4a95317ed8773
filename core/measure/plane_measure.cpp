/*
 * Plain floating-point geometry, with no state kept between calls. Straight rings are summed edge
 * by edge, while rings with arcs add up signed pieces, each giving half the integral of x dy - y
 * dx from its start to its end. Such pieces can be summed in any order, but each must run in the
 * ring's direction, and the absolute value belongs after the sum. Bulge pieces split into a chord
 * and a circular segment; circular and elliptical arcs have closed forms for area, and only
 * elliptical length needs numerical quadrature.
 */
#include "core/measure/plane_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cad {

namespace {

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// theta - sin(theta), by its series where the difference would cancel.
double theta_minus_sine(double theta) {
    // At theta = 0.01 the difference is about 1.7e-7, so plain subtraction would lose some five
    // digits. The first series term left out is then about 1.7e-17 of the result, below double
    // rounding.
    if (theta < 1e-2) {
        const double t2 = theta * theta;
        return theta * t2 * (1.0 / 6.0 - t2 * (1.0 / 120.0 - t2 / 5040.0));
    }
    return theta - std::sin(theta);
}

bool usable_bulge(double bulge) {
    return std::isfinite(bulge) && bulge != 0.0;
}

// The nodes and weights of the 8-point Gauss-Legendre rule on [-1, 1] (the positive half).
constexpr std::array<double, 4> GAUSS_NODES{0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                            0.9602898564975363};
// These sum to 1 for the positive half, so the mirrored nodes bring the total to 2, the length of
// [-1, 1].
constexpr std::array<double, 4> GAUSS_WEIGHTS{0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                              0.1012285362903763};
// Each panel of the quadrature spans at most this much of the parameter; the panels are capped.
constexpr double ELLIPSE_PANEL = std::numbers::pi / 32.0;
// The cap is reached at a span of 128 pi (64 turns); beyond that the panels grow wider instead of
// more numerous.
constexpr double ELLIPSE_PANEL_LIMIT = 4096.0;

}  // namespace

DistanceMeasure measure_distance(const Point2& from, const Point2& to) {
    DistanceMeasure m;
    m.dx = to.x - from.x;
    m.dy = to.y - from.y;
    m.length = std::hypot(m.dx, m.dy);
    double direction = std::atan2(m.dy, m.dx);
    // atan2 gives negative angles below the X axis: a delta of (0, -1) yields -pi/2, which becomes
    // 3 pi/2.
    if (direction < 0.0) direction += 2.0 * std::numbers::pi;
    m.direction = direction;
    return m;
}

double path_length(std::span<const Point2> points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return total;
}

std::optional<double> angle_between_lines(const Point2& a1, const Point2& a2, const Point2& b1,
                                          const Point2& b2) {
    const double ax = a2.x - a1.x;
    const double ay = a2.y - a1.y;
    const double bx = b2.x - b1.x;
    const double by = b2.y - b1.y;
    if ((ax == 0.0 && ay == 0.0) || (bx == 0.0 && by == 0.0)) return std::nullopt;
    // Both arguments carry the same factor, the product of the two lengths, so nothing needs
    // normalising. Dropping the cross product's sign folds the turn into [0, pi]: directions (1,
    // 0) and (-1, 1) give atan2(1, -1) = 3 pi/4.
    const double angle = std::atan2(std::fabs(cross(ax, ay, bx, by)), ax * bx + ay * by);
    if (!std::isfinite(angle)) return std::nullopt;
    return angle;
}

std::optional<double> angle_at_vertex(const Point2& vertex, const Point2& first, const Point2& second) {
    return angle_between_lines(vertex, first, vertex, second);
}

AreaMeasure polygon_measure(std::span<const Point2> points) {
    AreaMeasure m;
    if (points.empty()) return m;
    double twice = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point2& a = points[i];
        // The modulo supplies the closing edge, so two points give area 0 and twice their distance
        // as perimeter.
        const Point2& b = points[(i + 1) % points.size()];
        twice += cross(a.x, a.y, b.x, b.y);
        m.perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    m.area = std::fabs(twice) / 2.0;
    return m;
}

bool ring_holds(std::span<const Point2> ring, const Point2& p) {
    if (ring.size() < 3) return false;
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point2& a = ring[i];
        const Point2& b = ring[j];
        // A vertex level with p counts as not above it, so a crossing through a shared vertex
        // toggles once. Horizontal edges fail the first test, which keeps the division from a zero
        // denominator.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double bulge_piece_length(const Point2& from, const Point2& to, double bulge) {
    const double chord = std::hypot(to.x - from.x, to.y - from.y);
    if (!usable_bulge(bulge) || chord == 0.0) return chord;
    const double b = std::fabs(bulge);
    // r = chord (1 + b^2) / (4 b) and the sweep 4 atan(b): the arc is r x sweep.
    return chord * (1.0 + b * b) * (std::atan(b) / b);
}

double bulge_piece_signed_area(const Point2& from, const Point2& to, double bulge) {
    const double chord_term = cross(from.x, from.y, to.x, to.y) / 2.0;
    const double chord = std::hypot(to.x - from.x, to.y - from.y);
    if (!usable_bulge(bulge) || chord == 0.0) return chord_term;
    const double b = std::fabs(bulge);
    const double theta = 4.0 * std::atan(b);
    const double radius = chord * (1.0 + b * b) / (4.0 * b);
    // The circular segment between chord and arc, on the side the bulge's sign gives.
    const double segment = radius * radius / 2.0 * theta_minus_sine(theta);
    // From (0, 0) to (2, 0) with bulge 1, theta is pi and the radius 1, so the chord adds 0 and
    // the segment pi/2.
    return chord_term + (bulge > 0.0 ? segment : -segment);
}

AreaMeasure bulge_ring_measure(std::span<const BulgeVertex> vertices, bool closed) {
    AreaMeasure m;
    const std::size_t n = vertices.size();
    if (n < 2) return m;
    // An open ring has no closing piece, so its last vertex's bulge is not read.
    const std::size_t pieces = closed ? n : n - 1;
    double signed_area = 0.0;
    for (std::size_t i = 0; i < pieces; ++i) {
        const BulgeVertex& a = vertices[i];
        const BulgeVertex& b = vertices[(i + 1) % n];
        m.perimeter += bulge_piece_length(a.point, b.point, a.bulge);
        signed_area += bulge_piece_signed_area(a.point, b.point, a.bulge);
    }
    // Taken only after summing, so arcs that bend inward reduce the area.
    if (closed) m.area = std::fabs(signed_area);
    return m;
}

double circular_arc_signed_area(const Point2& center, double radius, double a0, double a1) {
    return (radius * radius * (a1 - a0) + center.x * radius * (std::sin(a1) - std::sin(a0)) -
            center.y * radius * (std::cos(a1) - std::cos(a0))) /
           2.0;
}

double elliptical_arc_signed_area(const Point2& center, const Point2& major, const Point2& minor, double t0,
                                  double t1) {
    // Over a full turn the centre terms cancel and pi times this remains; it is negative when
    // minor lies clockwise of major.
    const double axes = cross(major.x, major.y, minor.x, minor.y);
    const double with_major = cross(center.x, center.y, major.x, major.y);
    const double with_minor = cross(center.x, center.y, minor.x, minor.y);
    return (axes * (t1 - t0) + with_major * (std::cos(t1) - std::cos(t0)) +
            with_minor * (std::sin(t1) - std::sin(t0))) /
           2.0;
}

double elliptical_arc_length(double a, double b, double t0, double t1) {
    a = std::fabs(a);
    b = std::fabs(b);
    const double span = t1 - t0;
    if (!std::isfinite(span) || !std::isfinite(a) || !std::isfinite(b) || span <= 0.0) return 0.0;
    if (a == b) return a * span;
    // A full turn takes 64 panels of eight samples each.
    const double panels = std::clamp(std::ceil(span / ELLIPSE_PANEL), 1.0, ELLIPSE_PANEL_LIMIT);
    const auto count = static_cast<std::size_t>(panels);
    const double width = span / panels;
    double total = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        const double middle = t0 + (static_cast<double>(p) + 0.5) * width;
        double sum = 0.0;
        for (std::size_t k = 0; k < GAUSS_NODES.size(); ++k) {
            for (const double side : {-1.0, 1.0}) {
                const double t = middle + side * GAUSS_NODES[k] * width / 2.0;
                sum += GAUSS_WEIGHTS[k] * std::hypot(a * std::sin(t), b * std::cos(t));
            }
        }
        // Half the width maps the rule's [-1, 1] onto the panel, matching the scaling of the nodes
        // above.
        total += sum * width / 2.0;
    }
    return total;
}

double spatial_ring_area(std::span<const Point3> points) {
    Vector3 normal;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point3& a = points[i];
        const Point3& b = points[(i + 1) % points.size()];
        normal = normal + vector3_cross(vector3_from_point(a), vector3_from_point(b));
    }
    return vector3_length(normal) / 2.0;
}

}  // namespace cad
