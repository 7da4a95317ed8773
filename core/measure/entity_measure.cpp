/*
 * Measures drawing entities: length, area, radii, sweep, ends and closedness, plus the filled area
 * of a hatch and the value of a dimension. measure_entity starts from an empty EntityMeasure and
 * visits the entity's variant, where the overload of measure_kind for that kind fills in the
 * fields it can give. A hatch goes through hatch_area, which turns each boundary path into a loop
 * with a signed area and an outline, then adds or subtracts the loops by how deeply they are
 * nested. dimension_measurement works from the definition points and falls back on the stored
 * measurement.
 */
#include "core/measure/entity_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry/bulge_arc.h"
#include "core/geometry/ocs_frame.h"
#include "core/geometry/space/nurbs.h"
#include "core/measure/plane_measure.h"

namespace cad {

namespace {

// A whole ellipse: its parameter span within this of a full turn.
constexpr double FULL_TURN_SLACK = 1e-9;
// Splines are sampled for their length and area until each piece turns by at most this.
constexpr double SPLINE_MEASURE_TOLERANCE = std::numbers::pi / 360.0;
// Polyline vertices that only frame a spline fit and are not on the curve.
constexpr unsigned SPLINE_FRAME_VERTEX = 16;
// The nesting test of hatch paths looks at most this many (path, outline point) pairs.
constexpr double HATCH_NESTING_WORK = 5.0e7;
// Outline points of an arc edge for the nesting test: one per this much sweep, within the bounds.
constexpr double HATCH_OUTLINE_STEP = std::numbers::pi / 32.0;
// At one step per pi / 32, the lower bound takes over for sweeps under an eighth of a turn and the
// upper one for sweeps over two turns.
constexpr double HATCH_OUTLINE_MIN = 8.0;
constexpr double HATCH_OUTLINE_MAX = 128.0;
// The outline points of all the paths of one hatch; past them, arcs and curves keep their ends only
// (their areas stay exact), so that a hatch of very many arc edges costs no more than this.
constexpr std::size_t HATCH_OUTLINE_POINT_LIMIT = std::size_t{1} << 20;
// Hatch boundary path flags.
constexpr std::uint32_t PATH_EXTERNAL = 1;
constexpr std::uint32_t PATH_OUTERMOST = 16;

// end - start lifted by whole turns into [0, 2 pi]; a span of more than a turn is reduced.
double arc_sweep(double start, double end) {
    double sweep = end - start;
    // An infinite or NaN angle gives a sweep of 0, which keeps NaN out of the product r * sweep.
    if (!std::isfinite(sweep)) return 0.0;
    // Exactly one turn is left alone, since fmod would make it 0. From 350 to 10 degrees, in
    // radians here, the difference is -340; fmod leaves it so, and adding a turn gives 20.
    if (sweep < 0.0 || sweep > 2.0 * std::numbers::pi) {
        sweep = std::fmod(sweep, 2.0 * std::numbers::pi);
        if (sweep < 0.0) sweep += 2.0 * std::numbers::pi;
    }
    return sweep;
}

double distance3(const Point3& a, const Point3& b) {
    return vector3_length(b - a);
}

double polyline_length3(std::span<const Point3> points, bool closed) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += distance3(points[i - 1], points[i]);
    // With two points the closing piece would run back over the only segment and count it twice.
    if (closed && points.size() > 2) total += distance3(points.back(), points.front());
    return total;
}

// Length and area come from the same ring measure. An open ring still gets its length, but its
// area field is left as it was, so that a reader of the result sees no area for it.
void measure_ring(EntityMeasure& m, std::span<const BulgeVertex> vertices, bool closed) {
    const AreaMeasure ring = bulge_ring_measure(vertices, closed);
    m.length = ring.perimeter;
    m.closed = closed;
    if (closed) m.area = ring.area;
}

// The counterpart of measure_ring for points in space: straight pieces only, and again an area for
// closed rings alone.
void measure_points(EntityMeasure& m, const std::vector<Point3>& points, bool closed) {
    m.length = polyline_length3(points, closed);
    m.closed = closed;
    if (closed) m.area = spatial_ring_area(points);
}

// The points to measure a spline by, in order of preference: the fit points when it has no control
// points, the sampled curve, or the bare control points when nurbs_curve_new refuses the degree.
// The result can be empty, as sampling gives nothing for a domain whose ends are not finite or are
// reversed; the length is then 0.
std::vector<Point3> spline_points(const Spline& spline) {
    if (spline.control_points.empty()) return spline.fit_points;
    std::optional<std::vector<double>> weights;
    // Weights of a spline not marked rational are ignored; without weights nurbs_curve_new uses
    // 1.0 throughout.
    if (spline.rational && spline.weights.size() == spline.control_points.size()) weights = spline.weights;
    const std::optional<NurbsCurve> curve =
        nurbs_curve_new(spline.degree, spline.control_points, spline.knots, std::move(weights));
    if (!curve) return spline.control_points;
    return nurbs_sample_adaptive(*curve, SPLINE_MEASURE_TOLERANCE);
}

void measure_kind(EntityMeasure& m, const Line& line) {
    m.length = distance3(line.start, line.end);
    m.start = line.start;
    m.end = line.end;
}

void measure_kind(EntityMeasure& m, const Circle& circle) {
    const double r = std::fabs(circle.radius);
    m.radius = r;
    // The stored center is relative to the frame that the normal defines, so it has to be
    // converted before it can stand beside the world points of other entities.
    m.center = ocs_to_wcs(ocs_frame_from_normal(circle.normal), circle.center);
    m.length = 2.0 * std::numbers::pi * r;
    m.area = std::numbers::pi * r * r;
    m.closed = true;
}

void measure_kind(EntityMeasure& m, const Arc& arc) {
    const double r = std::fabs(arc.radius);
    const OcsFrame frame = ocs_frame_from_normal(arc.normal);
    // Equal start and end angles give a sweep of 0 and so a length of 0; the ellipse below treats
    // the same input as a whole turn.
    const double sweep = arc_sweep(arc.start_angle, arc.end_angle);
    const auto at = [&](double angle) {
        return ocs_to_wcs(frame, Point3{arc.center.x + r * std::cos(angle),
                                        arc.center.y + r * std::sin(angle), arc.center.z});
    };
    m.radius = r;
    m.center = ocs_to_wcs(frame, arc.center);
    m.sweep = sweep;
    m.length = r * sweep;
    m.start = at(arc.start_angle);
    // Taking the end at start + sweep keeps it in step with the reported sweep and length, also
    // where end_angle is numerically below start_angle.
    m.end = at(arc.start_angle + sweep);
}

void measure_kind(EntityMeasure& m, const Ellipse& ellipse) {
    const double a = vector3_length(ellipse.major_axis);
    const double b = std::fabs(ellipse.ratio) * a;
    double sweep = arc_sweep(ellipse.start_parameter, ellipse.end_parameter);
    // A sweep of 0 means that both parameters fall on the same point, which is read as the whole
    // ellipse and not as an empty arc. The slack absorbs rounding in a stored span of 2 pi.
    const bool whole = sweep == 0.0 || std::fabs(sweep - 2.0 * std::numbers::pi) <= FULL_TURN_SLACK;
    if (whole) sweep = 2.0 * std::numbers::pi;
    // Unlike the circle and the arc, the ellipse is used as it is stored, with no conversion from
    // the frame of its normal.
    m.center = ellipse.center;
    m.major_radius = a;
    m.minor_radius = b;
    m.length = elliptical_arc_length(a, b, ellipse.start_parameter, ellipse.start_parameter + sweep);
    // A whole ellipse has no ends, so it returns before sweep, start and end are set.
    if (whole) {
        m.area = std::numbers::pi * a * b;
        m.closed = true;
        return;
    }
    m.sweep = sweep;
    // The unit normal crossed with a major axis at right angles to it has the length of that axis,
    // so scaling by the ratio gives the minor half axis. A major axis of length 2 and a ratio of
    // 0.5 give a minor one of length 1.
    const Vector3 minor =
        vector3_cross(vector3_normalized(ellipse.normal), ellipse.major_axis) * std::fabs(ellipse.ratio);
    // t is the ellipse parameter and not the polar angle of the point: the two agree at the ends
    // of the axes, but in general not between them.
    const auto at = [&](double t) {
        return ellipse.center + ellipse.major_axis * std::cos(t) + minor * std::sin(t);
    };
    m.start = at(ellipse.start_parameter);
    m.end = at(ellipse.start_parameter + sweep);
}

// Only x, y and bulge enter the ring, so the polyline is measured within its own plane.
void measure_kind(EntityMeasure& m, const LwPolyline& polyline) {
    std::vector<BulgeVertex> ring;
    ring.reserve(polyline.vertices.size());
    for (const LwVertex& v : polyline.vertices)
        ring.push_back({{v.x, v.y}, v.bulge});
    measure_ring(m, ring, polyline.closed);
}

void measure_kind(EntityMeasure& m, const Polyline2D& polyline) {
    std::vector<BulgeVertex> ring;
    ring.reserve(polyline.vertices.size());
    for (const Polyline2DVertex& v : polyline.vertices) {
        // Frame vertices lie off the curve; keeping them would send the ring on detours and
        // falsify both length and area.
        if ((v.flags & SPLINE_FRAME_VERTEX) != 0) continue;
        ring.push_back({{v.location.x, v.location.y}, v.bulge});
    }
    measure_ring(m, ring, (polyline.flags & 1) != 0);
}

void measure_kind(EntityMeasure& m, const Polyline3D& polyline) {
    std::vector<Point3> points;
    points.reserve(polyline.vertices.size());
    for (const Polyline3DVertex& v : polyline.vertices) {
        if ((static_cast<unsigned>(v.flags) & SPLINE_FRAME_VERTEX) != 0) continue;
        points.push_back(v.location);
    }
    measure_points(m, points, (polyline.flags & 1) != 0);
}

void measure_kind(EntityMeasure& m, const Spline& spline) {
    std::vector<Point3> points = spline_points(spline);
    // Either flag alone is enough to make the ring closed.
    const bool closed = spline.closed || spline.periodic;
    // A closed curve's samples end where they began; the ring closes by itself.
    if (closed && points.size() > 1 && distance3(points.front(), points.back()) == 0.0) points.pop_back();
    // The repeated last point is dropped only on an exact match. After a near miss it stays, and
    // the closing piece in polyline_length3 bridges the remaining gap.
    measure_points(m, points, closed);
}

void measure_kind(EntityMeasure& m, const Solid& solid) {
    // A solid's outline runs through its corners 1, 2, 4, 3.
    std::vector<Point2> outline{{solid.corner_1.x, solid.corner_1.y},
                                {solid.corner_2.x, solid.corner_2.y},
                                {solid.corner_4.x, solid.corner_4.y},
                                {solid.corner_3.x, solid.corner_3.y}};
    // Equal third and fourth corners make a triangle. Corner 3 stands last in the outline and
    // would only repeat corner 4 before it, so removing it leaves 1, 2, 4.
    if (solid.corner_3 == solid.corner_4) outline.pop_back();
    const AreaMeasure ring = polygon_measure(outline);
    m.area = ring.area;
    m.length = ring.perimeter;
    m.closed = true;
}

// A hatch reports no length, only the area left after its islands are taken out.
void measure_kind(EntityMeasure& m, const Hatch& hatch) {
    m.area = hatch_area(hatch);
    m.closed = true;
}

// Takes the kinds that have no overload of their own and leaves their measure empty. A
// non-template overload for the exact kind wins over this one, so a new measurable kind only needs
// its overload; if that is forgotten, the code still compiles and the entity silently measures as
// nothing.
template <class Kind>
void measure_kind(EntityMeasure&, const Kind&) {}

// --- hatch boundary paths ---

// One edge of a path: its ends, the signed area it adds (half of x dy - y dx along it) and points
// along it for the nesting test, all in the edge's own direction.
struct PathEdge {
    Point2 start;
    Point2 end;
    double signed_area = 0.0;
    std::vector<Point2> outline;

    // All three must change together: path_loop relies on start and end being the two ends of the
    // outline and on the sign of the area following the direction of travel.
    void reverse() {
        std::swap(start, end);
        signed_area = -signed_area;
        std::reverse(outline.begin(), outline.end());
    }
};

// A quarter turn gives 16 steps and a full turn 64. The sign of the sweep does not matter, so
// clockwise edges get as many as counter-clockwise ones.
std::size_t outline_steps(double sweep) {
    return static_cast<std::size_t>(
        std::clamp(std::ceil(std::fabs(sweep) / HATCH_OUTLINE_STEP), HATCH_OUTLINE_MIN, HATCH_OUTLINE_MAX));
}

// What is left of a hatch's outline points.
struct OutlineBudget {
    std::size_t left = HATCH_OUTLINE_POINT_LIMIT;

    // The steps of an arc of this sweep: its own, or one once the budget is spent.
    std::size_t steps(double sweep) { return take(outline_steps(sweep)) ? outline_steps(sweep) : 1; }
    // All or nothing: a request that does not fit takes no points, so a smaller one later in the
    // hatch can still be met.
    bool take(std::size_t points) {
        if (points > left) return false;
        left -= points;
        return true;
    }
};

// Gives n + 1 points with both ends included. Once the budget is spent n is 1, which leaves just
// the two ends; n is never 0, so the division below is defined.
template <class PointAt>
std::vector<Point2> sampled(double t0, double t1, OutlineBudget& budget, PointAt point_at) {
    const std::size_t n = budget.steps(t1 - t0);
    std::vector<Point2> points;
    points.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        points.push_back(point_at(t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n)));
    return points;
}

// The shoelace sum over an open chain, positive when it runs counter-clockwise about the origin.
// The piece from the last point back to the first is left out, because path_loop adds it once for
// the whole path. For (0,0), (2,0), (2,2) the terms are 0 and 4, which gives 2.
double chord_area(std::span<const Point2> points) {
    double twice = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        twice += points[i - 1].x * points[i].y - points[i].x * points[i - 1].y;
    return twice / 2.0;
}

// Clockwise arc and ellipse edges give their angles mirrored: the edge runs from -start down to -end.
std::pair<double, double> edge_parameters(double start, double end, bool counter_clockwise) {
    // The sweep is measured on the stored angles and mirrored afterwards. A clockwise edge stored
    // as 0 to pi / 2 runs from 0 to -pi / 2, and the falling parameter is what carries its
    // direction into the outline.
    const double sweep = arc_sweep(start, end);
    if (counter_clockwise) return {start, start + sweep};
    return {-start, -start - sweep};
}

// Turns one stored edge into its ends, signed area and outline, or none when it has no points.
// Lines, arcs, ellipses and bulges get their area from the geometry itself and splines from their
// samples, so a spent outline budget makes the nesting test coarser without changing an area.
std::optional<PathEdge> path_edge(const HatchEdge& edge, OutlineBudget& budget) {
    PathEdge e;
    if (const auto* line = std::get_if<HatchLineEdge>(&edge)) {
        e.outline = {line->start, line->end};
        e.signed_area = chord_area(e.outline);
    } else if (const auto* arc = std::get_if<HatchArcEdge>(&edge)) {
        const auto [a0, a1] = edge_parameters(arc->start_angle, arc->end_angle, arc->counter_clockwise);
        const double r = arc->radius;
        e.signed_area = circular_arc_signed_area(arc->center, r, a0, a1);
        e.outline = sampled(a0, a1, budget, [&](double a) {
            return Point2{arc->center.x + r * std::cos(a), arc->center.y + r * std::sin(a)};
        });
    } else if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edge)) {
        const auto [t0, t1] =
            edge_parameters(ellipse->start_angle, ellipse->end_angle, ellipse->counter_clockwise);
        const Point2 major = ellipse->major_axis;
        // The major axis turned a quarter turn counter-clockwise and scaled by the ratio: major
        // (2, 0) with ratio 0.5 gives minor (0, 1).
        const Point2 minor{-ellipse->ratio * major.y, ellipse->ratio * major.x};
        e.signed_area = elliptical_arc_signed_area(ellipse->center, major, minor, t0, t1);
        e.outline = sampled(t0, t1, budget, [&](double t) {
            const double c = std::cos(t);
            const double s = std::sin(t);
            return Point2{ellipse->center.x + c * major.x + s * minor.x,
                          ellipse->center.y + c * major.y + s * minor.y};
        });
    } else if (const auto* polyline = std::get_if<HatchPolylineEdge>(&edge)) {
        const std::size_t n = polyline->vertices.size();
        if (n == 0) return std::nullopt;
        // A closed polyline has one more piece, from the last vertex back to the first, which the
        // index modulo n below reaches. An open one with a single vertex has no pieces and ends up
        // as one outline point.
        const std::size_t pieces = polyline->closed ? n : n - 1;
        for (std::size_t i = 0; i < pieces; ++i) {
            const HatchPolylineVertex& a = polyline->vertices[i];
            const HatchPolylineVertex& b = polyline->vertices[(i + 1) % n];
            const Point2 from{a.x, a.y};
            const Point2 to{b.x, b.y};
            // The bulge stored with a vertex shapes the piece that leaves it, so the bulge of b is
            // not used here.
            e.signed_area += bulge_piece_signed_area(from, to, a.bulge);
            e.outline.push_back(from);
            if (const std::optional<BulgeArc> piece = bulge_arc_from_points(from, to, a.bulge)) {
                const std::size_t steps = budget.steps(bulge_arc_sweep_angle(*piece));
                // Only the inner points of the arc are added: its start is already in the outline,
                // and its end is added as the start of the next piece or as the last vertex after
                // the loop.
                for (std::size_t k = 1; k < steps; ++k)
                    e.outline.push_back(
                        bulge_arc_point_at(*piece, static_cast<double>(k) / static_cast<double>(steps)));
            }
        }
        // A closed polyline ends its outline on its first vertex, so start and end coincide and
        // the closing term in path_loop comes to 0.
        const HatchPolylineVertex& last =
            polyline->closed ? polyline->vertices.front() : polyline->vertices.back();
        e.outline.push_back({last.x, last.y});
    } else {
        const auto& spline = std::get<HatchSplineEdge>(edge);
        std::vector<Point3> points;
        if (!spline.control_points.empty()) {
            std::vector<Point3> control;
            std::vector<double> weights;
            for (const HatchSplineControlPoint& p : spline.control_points) {
                control.push_back({p.x, p.y, 0.0});
                weights.push_back(p.weight);
            }
            std::optional<std::vector<double>> given;
            if (spline.rational) given = std::move(weights);
            if (const std::optional<NurbsCurve> curve =
                    nurbs_curve_new(spline.degree, std::move(control), spline.knots, std::move(given)))
                points = nurbs_sample_adaptive(*curve, SPLINE_MEASURE_TOLERANCE);
        }
        // Reached with no points when there are no control points, when the curve was refused or
        // when sampling gave nothing. Here the fit points step in, whereas spline_points falls
        // back on the control points of a refused curve.
        if (points.empty()) {
            for (const Point2& p : spline.fit_points)
                points.push_back({p.x, p.y, 0.0});
        }
        for (const Point3& p : points)
            e.outline.push_back({p.x, p.y});
        // The area must be taken before the outline may be cut to its two ends, or a spline past
        // the budget would lose the area between curve and chord.
        e.signed_area = chord_area(e.outline);
        if (e.outline.size() > 2 && !budget.take(e.outline.size()))
            e.outline = {e.outline.front(), e.outline.back()};
    }
    // Without this, front and back below would be called on an empty outline.
    if (e.outline.empty()) return std::nullopt;
    e.start = e.outline.front();
    e.end = e.outline.back();
    return e;
}

// The gaps are only compared with one another, so the square root can be left out.
double squared_gap(const Point2& a, const Point2& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// One closed path: its signed area and its outline.
struct PathLoop {
    double signed_area = 0.0;
    std::vector<Point2> outline;
    std::uint32_t flags = 0;
};

// The edges in their stored order, each turned to follow on from the one before it where the file
// gives it the other way round, and the gap between the last end and the first start closed.
PathLoop path_loop(const HatchBoundaryPath& path, OutlineBudget& budget) {
    std::vector<PathEdge> edges;
    for (const HatchEdge& edge : path.edges) {
        if (std::optional<PathEdge> e = path_edge(edge, budget)) edges.push_back(std::move(*e));
    }
    PathLoop loop;
    loop.flags = path.flags;
    if (edges.empty()) return loop;
    // The first edge has no predecessor to follow, so it is turned towards the second, whose own
    // direction is still open; hence both of its ends are tried. With a first edge (0,0) to (1,0)
    // and a second (0,0) to (0,1), forward is 1 and backward 0, so the first is reversed. A tie
    // keeps the stored direction.
    if (edges.size() > 1) {
        const PathEdge& next = edges[1];
        const double forward =
            std::min(squared_gap(edges[0].end, next.start), squared_gap(edges[0].end, next.end));
        const double backward =
            std::min(squared_gap(edges[0].start, next.start), squared_gap(edges[0].start, next.end));
        if (backward < forward) edges[0].reverse();
    }
    // This has to run from front to back: each comparison uses the end of the previous edge after
    // that edge has been turned.
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const Point2& previous = edges[i - 1].end;
        if (squared_gap(previous, edges[i].end) < squared_gap(previous, edges[i].start)) edges[i].reverse();
    }
    for (const PathEdge& e : edges) {
        loop.signed_area += e.signed_area;
        loop.outline.insert(loop.outline.end(), e.outline.begin(), e.outline.end());
    }
    // The piece from the last end back to the first start. The signed areas of the edges are taken
    // about the origin and make up the area of the loop only once the chain is closed; where the
    // ends already meet, this term is 0.
    const Point2 last = edges.back().end;
    const Point2 first = edges.front().start;
    loop.signed_area += (last.x * first.y - first.x * last.y) / 2.0;
    return loop;
}

// A point of the path to test against the others: the middle of its first outline piece.
Point2 probe_point(const PathLoop& loop) {
    // The outline must not be empty; hatch_area has dropped loops of fewer than two points before
    // it asks for a probe.
    const Point2& a = loop.outline.front();
    const Point2& b = loop.outline.size() > 1 ? loop.outline[1] : a;
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// --- dimensions ---

Point2 flat(const Point3& p) {
    return {p.x, p.y};
}

// Whether the ray w lies in the smaller sector between the rays u and v.
bool sector_holds(const Point2& u, const Point2& v, const Point2& w) {
    // w lies between u and v when the two partial angles add up to the whole. With u at 0 and v at
    // 90 degrees, w at 30 gives 30 + 60 = 90 and is held, while w at 120 gives 120 + 30 = 150 and
    // is not. If one of the angles cannot be formed, the answer is false.
    const Point2 origin{};
    const std::optional<double> uv = angle_between_lines(origin, u, origin, v);
    const std::optional<double> uw = angle_between_lines(origin, u, origin, w);
    const std::optional<double> wv = angle_between_lines(origin, w, origin, v);
    return uv && uw && wv && std::fabs(*uw + *wv - *uv) <= 1e-9 * std::max(1.0, *uv);
}

Point2 minus(const Point2& a, const Point2& b) {
    return {a.x - b.x, a.y - b.y};
}

std::optional<double> two_line_angle(const Angular2LineDimension& d) {
    const Point2 a1 = flat(d.first_line_start);
    const Point2 a2 = flat(d.first_line_end);
    const Point2 b1 = flat(d.second_line_start);
    // The second line ends at the definition point of the dimension; the arc's position comes from
    // the separate arc point.
    const Point2 b2 = flat(d.base.definition_point);
    const Point2 da = minus(a2, a1);
    const Point2 db = minus(b2, b1);
    const double denominator = da.x * db.y - da.y * db.x;
    const std::optional<double> plain = angle_between_lines(a1, a2, b1, b2);
    // Parallel lines have a zero cross product and no meeting point, so there are no sectors to
    // choose from and dividing by it would fail.
    if (!plain || denominator == 0.0) return plain;
    // Where the lines meet; the arc point picks one of the four sectors there.
    const double t = ((b1.x - a1.x) * db.y - (b1.y - a1.y) * db.x) / denominator;
    const Point2 meet{a1.x + t * da.x, a1.y + t * da.y};
    const Point2 w = minus(flat(d.arc_point), meet);
    // The signs run through both directions of each line. For lines at 0 and 60 degrees and an arc
    // point towards 120, the pair (1, 1) spans 60 and (1, -1) spans 120, but neither holds the
    // point; (-1, 1) spans 60 to 180 and does, so the result is 120 degrees.
    for (const double su : {1.0, -1.0}) {
        for (const double sv : {1.0, -1.0}) {
            const Point2 u{su * da.x, su * da.y};
            const Point2 v{sv * db.x, sv * db.y};
            if (sector_holds(u, v, w)) return angle_between_lines({}, u, {}, v);
        }
    }
    // No sector claimed the arc point, so the angle between the lines as they are stored is used.
    return plain;
}

std::optional<double> three_point_angle(const Angular3PointDimension& d) {
    const Point2 vertex = flat(d.vertex);
    const std::optional<double> angle = angle_at_vertex(vertex, flat(d.first_point), flat(d.second_point));
    if (!angle) return angle;
    // The arc stands at the definition point: outside the smaller sector it spans the larger one.
    const Point2 w = minus(flat(d.base.definition_point), vertex);
    // With the points at 0 and 90 degrees and the arc towards 200, the result is 360 - 90 = 270. A
    // definition point on the vertex gives no direction, and the smaller angle stays.
    if ((w.x != 0.0 || w.y != 0.0) &&
        !sector_holds(minus(flat(d.first_point), vertex), minus(flat(d.second_point), vertex), w))
        return 2.0 * std::numbers::pi - *angle;
    return angle;
}

// The value that follows from the dimension's points, or none for a kind not handled here or an
// angle that cannot be formed; dimension_measurement then uses the stored value.
std::optional<double> geometric_measurement(const Dimension::Kind& kind) {
    if (const auto* d = std::get_if<AlignedDimension>(&kind))
        return distance3(d->first_point, d->second_point);
    if (const auto* d = std::get_if<LinearDimension>(&kind)) {
        // A linear dimension measures the distance projected onto its own direction: a span of (3,
        // 4) gives 3 at rotation 0 and 4 at a quarter turn.
        const Vector3 span = d->second_point - d->first_point;
        return std::fabs(span.x * std::cos(d->rotation) + span.y * std::sin(d->rotation));
    }
    if (const auto* d = std::get_if<RadiusDimension>(&kind)) return distance3(d->center, d->chord_point);
    if (const auto* d = std::get_if<DiameterDimension>(&kind))
        return distance3(d->far_chord_point, d->chord_point);
    if (const auto* d = std::get_if<LargeRadialDimension>(&kind)) return distance3(d->center, d->chord_point);
    if (const auto* d = std::get_if<OrdinateDimension>(&kind)) {
        // An ordinate dimension reads a single coordinate, relative to its definition point and
        // without sign.
        const Vector3 offset = d->feature_point - d->base.definition_point;
        return std::fabs(d->x_type ? offset.x : offset.y);
    }
    if (const auto* d = std::get_if<ArcDimension>(&kind)) {
        const Point2 center = flat(d->arc_center);
        const std::optional<double> angle =
            angle_at_vertex(center, flat(d->first_point), flat(d->second_point));
        if (!angle) return std::nullopt;
        // Radius times angle in radians is a length along the arc, which is why the arc dimension
        // is not marked angular in the result.
        return distance3(d->arc_center, d->first_point) * *angle;
    }
    if (const auto* d = std::get_if<Angular2LineDimension>(&kind)) return two_line_angle(*d);
    if (const auto* d = std::get_if<Angular3PointDimension>(&kind)) return three_point_angle(*d);
    return std::nullopt;
}

}  // namespace

DimensionValue dimension_measurement(const Dimension& dimension) {
    DimensionValue result;
    const DimensionKind kind = dimension.dimension_kind();
    result.angular = kind == DimensionKind::Angular2Line || kind == DimensionKind::Angular3Point;
    const std::optional<double> measured = geometric_measurement(*dimension.kind);
    // NaN or infinite points must not reach the result, so they lead to the stored measurement
    // just as a missing value does.
    if (measured && std::isfinite(*measured)) {
        result.value = *measured;
    } else {
        result.value = dimension.base().measurement;
    }
    return result;
}

double hatch_area(const Hatch& hatch) {
    std::vector<PathLoop> loops;
    double outline_points = 0.0;
    OutlineBudget budget;
    for (const HatchBoundaryPath& path : hatch.boundary_paths) {
        PathLoop loop = path_loop(path, budget);
        // One NaN area would spoil the whole sum, and a loop with fewer than two points encloses
        // nothing. Both go before the counts for the nesting test are taken.
        if (loop.outline.size() < 2 || !std::isfinite(loop.signed_area)) continue;
        outline_points += static_cast<double>(loop.outline.size());
        loops.push_back(std::move(loop));
    }
    // Each loop's probe is tested against the outlines of the others, so the work grows as loops
    // times points: 1,000 loops with 50,000 points in all just pass. The choice holds for the
    // whole hatch, so depths from the two methods are never mixed.
    const bool nest = static_cast<double>(loops.size()) * outline_points <= HATCH_NESTING_WORK;
    double area = 0.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        // Which way round a path is stored does not matter; only its nesting depth decides the
        // sign.
        const double magnitude = std::fabs(loops[i].signed_area);
        std::size_t depth = 0;
        if (nest) {
            const Point2 probe = probe_point(loops[i]);
            for (std::size_t j = 0; j < loops.size(); ++j) {
                if (j != i && ring_holds(loops[j].outline, probe)) ++depth;
            }
        } else {
            // The flags only tell outer paths from inner ones, so an island within an island also
            // counts as depth 1 and is subtracted.
            depth = (loops[i].flags & (PATH_EXTERNAL | PATH_OUTERMOST)) != 0 ? 0 : 1;
        }
        // Style 0 fills alternately, 1 the outermost less its islands, 2 the outermost only.
        if (hatch.hatch_style == 2 && depth > 0) continue;
        if (hatch.hatch_style == 1 && depth > 1) continue;
        // For nested squares of areas 100, 16 and 4, style 0 gives 100 - 16 + 4 = 88, style 1
        // gives 84 and style 2 gives 100.
        area += depth % 2 == 0 ? magnitude : -magnitude;
    }
    // The sum can fall below zero, for instance when the flags decide and no path is marked
    // external or outermost, so that every loop is subtracted.
    return std::max(area, 0.0);
}

EntityMeasure measure_entity(const Entity& entity) {
    EntityMeasure m;
    std::visit([&m](const auto& kind) { measure_kind(m, kind); }, entity.as_variant());
    return m;
}

}  // namespace cad
