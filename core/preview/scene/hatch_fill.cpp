#include "core/preview/scene/hatch_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_curves.h"

namespace cad {

namespace {

constexpr double CROSSING_EPSILON = 1e-10;
constexpr double SPAN_EPSILON = 1e-10;
constexpr double PARAMETER_MERGE = 1e-8;
constexpr double DASH_EPSILON = 1e-12;
constexpr std::uint32_t FILL_RULE_NONZERO = 1;
constexpr std::uint32_t FILL_RULE_EVEN_ODD = 0;

double segment_distance_squared(const Point2& p, const Point2& a, const Point2& b) {
    const double sx = b.x - a.x;
    const double sy = b.y - a.y;
    const double length_squared = sx * sx + sy * sy;
    double dx = p.x - a.x;
    double dy = p.y - a.y;
    if (length_squared > 1e-30) {
        double t = (dx * sx + dy * sy) / length_squared;
        if (t < 0.0) t = 0.0;
        if (t > 1.0) t = 1.0;
        dx = p.x - (a.x + t * sx);
        dy = p.y - (a.y + t * sy);
    }
    return dx * dx + dy * dy;
}

// i64 with saturation; NaN gives 0.
std::int64_t saturate_i64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (value < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// True when every ring point maps to a point in range. With `box`, the box of the points, the four
// corners are tried first: each rounded operation of the map is monotonic in its operands, so the
// values it gives at the corners bound those it gives at every point of the box, and when the
// corners map into range so does every point. Otherwise the points are tried one by one.
bool rings_in_range(const SceneTransform& map, std::span<const BoundaryRing> rings,
                    const SceneExtents* box = nullptr) {
    if (box != nullptr && box->all_finite()) {
        bool corners_in_range = true;
        for (const double x : {box->min_x, box->max_x}) {
            for (const double y : {box->min_y, box->max_y})
                corners_in_range = corners_in_range && scene_point_in_range(map.map_x(x, y), map.map_y(x, y));
        }
        if (corners_in_range) return true;
    }
    for (const BoundaryRing& ring : rings) {
        for (const Point2& p : ring) {
            if (!scene_point_in_range(map.map_x(p.x, p.y), map.map_y(p.x, p.y))) return false;
        }
    }
    return true;
}

// --- Solid fill ---------------------------------------------------------------------------------

void emit_solid(DisplayScene& scene, const SceneTransform& map, std::span<const BoundaryRing> rings,
                std::uint32_t fill_rule, HatchWork& work) {
    // 1. The first vertex.
    const std::size_t first_vertex = scene.fill_vertices.size();
    std::uint64_t real_points = 0;
    std::vector<Point2> simplified;
    // 2. Each ring: mapped, simplified when long, appended with its separator. A ring short enough
    // to keep is mapped straight into the fill vertices.
    for (const BoundaryRing& ring : rings) {
        const bool long_ring = ring.size() > HATCH_FILL_RING_POINTS;
        if (long_ring) {
            std::vector<Point2> mapped;
            mapped.reserve(ring.size());
            for (const Point2& p : ring)
                mapped.push_back({map.map_x(p.x, p.y), map.map_y(p.x, p.y)});
            simplified = hatch_long_ring_simplify(mapped, work);
            if (work.stopped) return;
        }
        const std::size_t count = long_ring ? simplified.size() : ring.size();
        if (count == 0) continue;
        if (!scene_has_room(scene, (count + 1) * sizeof(SceneFillVertex))) return;
        reserve_scene_append(scene.fill_vertices, count + 1, scene.budget_bytes);
        SceneExtents box;
        if (long_ring) {
            for (const Point2& p : simplified) {
                scene.fill_vertices.push_back({p.x, p.y});
                box.grow_in_range(p.x, p.y);
            }
        } else {
            for (const Point2& p : ring) {
                const SceneFillVertex vertex{map.map_x(p.x, p.y), map.map_y(p.x, p.y)};
                scene.fill_vertices.push_back(vertex);
                box.grow_in_range(vertex.x, vertex.y);
            }
        }
        grow_scene_extents(scene, box);
        real_points += count;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        scene.fill_vertices.push_back({nan, nan});
    }
    // 3. The fill itself.
    if (real_points <= 2 || !scene_has_room(scene, sizeof(SceneFill))) return;
    push_scene_fill(scene, first_vertex, fill_rule, scene.colour);
}

// --- Pattern lines ------------------------------------------------------------------------------

struct PatternState {
    DisplayScene& scene;
    const SceneTransform& map;
    HatchWork& work;
    std::uint64_t count = 0;  // segments attempted

    bool more() const { return count < HATCH_PATTERN_SEGMENTS; }
};

// One piece of the line through `origin` along (c, s), from u to w.
void draw_piece(PatternState& state, const Point2& origin, double c, double s, double u, double w) {
    emit_scene_segment(state.scene, state.map, origin.x + u * c, origin.y + u * s, origin.x + w * c,
                       origin.y + w * s, 0.0);
    ++state.count;
}

// The dashes of one span; false when the work ran out.
bool dash_span(PatternState& state, const std::vector<double>& dashes, const Point2& origin, double c,
               double s, double u0, double u1) {
    const std::size_t m = dashes.size();
    // 1. The period.
    double period = 0.0;
    for (const double dash : dashes)
        period += std::fabs(dash);
    if (period < 1e-10) return true;
    // 2. The phase at u0, measured from the line origin.
    double phase = std::fmod(u0, period);
    if (phase < 0.0) phase += period;
    std::size_t i = 0;
    while (phase >= std::fabs(dashes[i]) - DASH_EPSILON) {
        if (!state.work.spend()) return false;
        phase -= std::fabs(dashes[i]);
        ++i;
        if (i == m) {
            i = 0;
            phase = 0.0;
            break;
        }
    }
    // 3. The walk; every iteration is a step.
    if (u0 >= u1 - SPAN_EPSILON) return true;
    double x = u0;
    std::uint64_t steps = 0;
    for (;;) {
        while (std::fabs(dashes[i]) < DASH_EPSILON) {
            if (!state.work.spend()) return false;
            i = (i + 1) % m;
            phase = 0.0;
            if (++steps > HATCH_DASH_STEPS) return true;
        }
        if (!state.work.spend()) return false;
        ++steps;
        const double w = std::min(x + std::fabs(dashes[i]) - phase, u1);
        if (dashes[i] > 0.0 && w - x > SPAN_EPSILON) draw_piece(state, origin, c, s, x, w);
        i = (i + 1) % m;
        phase = 0.0;
        if (w >= u1 - SPAN_EPSILON || !state.more() || steps > HATCH_DASH_STEPS) return true;
        x = w;
    }
}

// One pattern line family across the rings; false when the work ran out.
bool emit_pattern_line(PatternState& state, const HatchPatternLine& line, std::span<const BoundaryRing> rings,
                       const SceneExtents& box, std::uint64_t ring_edges, std::vector<double>& parameters) {
    // 1. Direction and spacing.
    const double c = std::cos(line.angle);
    const double s = std::sin(line.angle);
    const double d = c * line.offset.y - s * line.offset.x;
    if (std::fabs(d) < 1e-10) return true;
    // 2. The box's corners on the line normal.
    const double corners[4][2] = {
        {box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.min_x, box.max_y}, {box.max_x, box.max_y}};
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const auto& corner : corners) {
        const double p = -s * corner[0] + c * corner[1];
        lo = std::fmin(lo, p);
        hi = std::fmax(hi, p);
    }
    const double b0 = c * line.base_point.y - s * line.base_point.x;
    // 3. The range of line numbers.
    const double t1 = (lo - b0) / d;
    const double t2 = (hi - b0) / d;
    const std::int64_t k_min = saturate_i64(std::floor(std::fmin(t1, t2)));
    const std::int64_t k_max = saturate_i64(std::ceil(std::fmax(t1, t2)));
    if (k_max < k_min) return true;
    // 4. At most about HATCH_PATTERN_LINES lines, evenly spread.
    const std::uint64_t width = static_cast<std::uint64_t>(k_max) - static_cast<std::uint64_t>(k_min);
    const std::uint64_t n = width > std::numeric_limits<std::uint64_t>::max() - 3
                                ? std::numeric_limits<std::uint64_t>::max()
                                : width + 3;
    std::uint64_t step = n / HATCH_PATTERN_LINES + (n % HATCH_PATTERN_LINES != 0 ? 1 : 0);
    if (step == 0) step = 1;
    const std::uint64_t lines = (n - 1) / step + 1;
    // 5. Each line.
    for (std::uint64_t j = 0; j < lines && state.more(); ++j) {
        const double k = static_cast<double>(k_min) - 1.0 + static_cast<double>(j * step);
        const Point2 origin{line.base_point.x + k * line.offset.x, line.base_point.y + k * line.offset.y};
        const double r = c * origin.y - s * origin.x;
        const double u_origin = c * origin.x + s * origin.y;
        // Crossings with every ring edge.
        if (!state.work.spend(ring_edges)) return false;
        parameters.clear();
        for (const BoundaryRing& ring : rings) {
            for (std::size_t e = 0; e + 1 < ring.size(); ++e) {
                const Point2& p = ring[e];
                const Point2& q = ring[e + 1];
                const double e1 = c * p.y - s * p.x - r;
                const double e2 = c * q.y - s * q.x - r;
                const bool crosses = (e1 <= CROSSING_EPSILON && e2 > CROSSING_EPSILON) ||
                                     (e1 > CROSSING_EPSILON && e2 <= CROSSING_EPSILON);
                if (!crosses) continue;
                const double f = e1 / (e1 - e2);
                const double x = p.x + f * (q.x - p.x);
                const double y = p.y + f * (q.y - p.y);
                const double u = c * x + s * y - u_origin;
                // A parameter that overflowed cannot be ordered; it is dropped.
                if (std::isfinite(u)) parameters.push_back(u);
            }
        }
        // Ascending, near repeats merged, an odd last one dropped.
        std::sort(parameters.begin(), parameters.end());
        std::size_t kept = 0;
        for (const double u : parameters) {
            if (kept > 0 && u - parameters[kept - 1] <= PARAMETER_MERGE) continue;
            parameters[kept++] = u;
        }
        if (kept % 2 == 1) --kept;
        // The spans inside the boundary.
        for (std::size_t p = 0; p + 1 < kept && state.more(); p += 2) {
            const double u0 = parameters[p];
            const double u1 = parameters[p + 1];
            if (!(u1 - u0 >= SPAN_EPSILON)) continue;
            if (line.dash_lengths.empty())
                draw_piece(state, origin, c, s, u0, u1);
            else if (!dash_span(state, line.dash_lengths, origin, c, s, u0, u1))
                return false;
        }
    }
    return true;
}

void emit_pattern(DisplayScene& scene, const SceneTransform& map, const Hatch& hatch,
                  std::span<const BoundaryRing> rings, HatchWork& work) {
    if (rings.empty() || hatch.pattern_lines.empty()) return;
    // 1. The rings' box in the hatch plane; any non-finite point draws nothing.
    SceneExtents box;
    std::uint64_t ring_edges = 0;
    for (const BoundaryRing& ring : rings) {
        for (const Point2& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            box.grow(p.x, p.y);
        }
        ring_edges += ring.size() - 1;
    }
    if (!box.all_finite()) return;
    // 2. Each pattern line family while segments remain.
    PatternState state{scene, map, work};
    std::vector<double> parameters;
    for (const HatchPatternLine& line : hatch.pattern_lines) {
        if (!state.more()) break;
        if (!emit_pattern_line(state, line, rings, box, ring_edges, parameters)) return;
    }
}

}  // namespace

SceneTransform hatch_plane_transform(const SceneTransform& transform, const Hatch& hatch) {
    return scene_transform_after(transform, conic_frame_new(hatch.normal, hatch.elevation));
}

std::vector<Point2> hatch_ring_simplify(std::span<const Point2> points, double tolerance, HatchWork& work) {
    const std::size_t n = points.size();
    if (n <= 2) return {points.begin(), points.end()};
    const double limit = tolerance * tolerance;
    std::vector<std::uint8_t> keep(n, 0);
    keep.front() = 1;
    keep.back() = 1;
    // Spans still to split, on an explicit stack: a ring may hold millions of points.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [i, j] = spans.back();
        spans.pop_back();
        if (j <= i + 1) continue;
        if (!work.spend(j - i - 1)) return {};
        std::size_t farthest = i + 1;
        double farthest_distance = -1.0;
        for (std::size_t k = i + 1; k < j; ++k) {
            const double d = segment_distance_squared(points[k], points[i], points[j]);
            if (d > farthest_distance) {
                farthest_distance = d;
                farthest = k;
            }
        }
        if (farthest_distance > limit) {
            keep[farthest] = 1;
            spans.push_back({farthest, j});
            spans.push_back({i, farthest});
        }
    }
    std::vector<Point2> result;
    for (std::size_t k = 0; k < n; ++k)
        if (keep[k] != 0) result.push_back(points[k]);
    return result;
}

std::vector<Point2> hatch_long_ring_simplify(std::span<const Point2> points, HatchWork& work) {
    if (points.empty()) return {};
    // 1. The diagonal of the points' box.
    SceneExtents box;
    for (const Point2& p : points)
        box.grow(p.x, p.y);
    const double diagonal = std::hypot(box.max_x - box.min_x, box.max_y - box.min_y);
    // 2. A degenerate ring keeps its ends.
    if (!std::isfinite(diagonal) || diagonal <= 1e-12) return {points.front(), points.back()};
    // 3. Raise the tolerance until the ring is short enough or the limit is reached.
    double tolerance = std::max(diagonal * 1e-9, 1e-10);
    const double limit = diagonal * 1e-4;
    for (;;) {
        std::vector<Point2> result = hatch_ring_simplify(points, tolerance, work);
        if (work.stopped) return {};
        if (result.size() <= HATCH_FILL_RING_POINTS || tolerance >= limit) return result;
        tolerance = std::min(4.0 * tolerance, limit);
    }
}

void emit_hatch_fill(DisplayScene& scene, const SceneTransform& transform, const Hatch& hatch) {
    // Later hatches are skipped once the walk's hatch work is spent.
    if (scene.hatch_work_left == 0) return;
    HatchWork work;
    work.left = scene.hatch_work_left;
    // 1. The hatch-plane mapping; 2. the rings.
    const SceneTransform map = hatch_plane_transform(transform, hatch);
    if (scene.keep_curves) {
        const std::optional<SceneFillCurve> curve = hatch_fill_curve(hatch);
        if (curve && emit_scene_fill_curve(scene, map, *curve)) return;
    }
    const std::vector<BoundaryRing> rings = tessellate_hatch_boundaries(hatch.boundary_paths, work);
    // A ring point that maps out of range leaves the whole hatch out: an area without that point
    // would have another shape.
    if (!work.stopped && !rings_in_range(map, rings)) {
        ++scene.losses.fills_out_of_range;
    } else if (!work.stopped) {
        if (hatch.solid_fill)
            emit_solid(scene, map, rings, hatch_fill_rule(hatch), work);
        else
            emit_pattern(scene, map, hatch, rings, work);
    }
    scene.hatch_work_left = work.left;
}

std::optional<SceneFillCurve> hatch_fill_curve(const Hatch& hatch) {
    if (!hatch.solid_fill || hatch.boundary_paths.size() != 1) return std::nullopt;
    const std::vector<HatchEdge>& edges = hatch.boundary_paths.front().edges;
    if (edges.size() != 1) return std::nullopt;
    // Whole as the boundary's tessellation takes it: an end one turn past the start.
    const auto whole = [](double start, double end) {
        return std::fabs((end - start) - SCENE_CURVE_FULL_TURN) <= 1e-9 * SCENE_CURVE_FULL_TURN;
    };
    SceneFillCurve curve{};
    if (const auto* arc = std::get_if<HatchArcEdge>(&edges.front())) {
        if (!whole(arc->start_angle, arc->end_angle) || !(arc->radius > 0.0)) return std::nullopt;
        curve = {arc->center.x, arc->center.y, arc->radius, 0.0, 0.0, arc->radius, 0.0};
    } else if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edges.front())) {
        if (!whole(ellipse->start_angle, ellipse->end_angle) || !(ellipse->ratio > 0.0)) return std::nullopt;
        const Point2 major = ellipse->major_axis;
        curve = {ellipse->center.x,         ellipse->center.y,        major.x, major.y,
                 ellipse->ratio * -major.y, ellipse->ratio * major.x, 0.0};
    } else {
        return std::nullopt;
    }
    return curve;
}

std::uint32_t hatch_fill_rule(const Hatch& hatch) {
    return (hatch.hatch_style == 2 || hatch.boundary_paths.size() < 2) ? FILL_RULE_NONZERO
                                                                       : FILL_RULE_EVEN_ODD;
}

void emit_solid_fill_rings(DisplayScene& scene, const SceneTransform& map,
                           std::span<const BoundaryRing> rings, std::uint32_t fill_rule,
                           const SceneExtents* rings_box) {
    if (scene.hatch_work_left == 0) return;
    if (!rings_in_range(map, rings, rings_box)) {
        ++scene.losses.fills_out_of_range;
        return;
    }
    HatchWork work;
    work.left = scene.hatch_work_left;
    emit_solid(scene, map, rings, fill_rule, work);
    scene.hatch_work_left = work.left;
}

}  // namespace cad
