/*
 * Works on ellipses held as a centre and two axis vectors u and v, either stroked over a sweep or
 * filled with an optional hole. The emitting functions share one path: map the record by the
 * transform, take the exact box of the result, refuse it when the box leaves the coordinate range,
 * ask the scene for room, then append and grow the extents. A filled curve is stored among
 * ordinary fill vertices, so the function that packs it and the one that unpacks it must agree on
 * vertex order. For boxes and finiteness tests it is turned into a full-sweep outline, which lets
 * both forms use the same arithmetic.
 */
#include "core/preview/scene/scene_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cad {

namespace {

constexpr double HALF_PI_VALUE = 1.5707963267948966;
constexpr double PI_VALUE = 3.141592653589793;

// Looks only at the geometry; colour, layer, weight and pattern play no part.
bool curve_fields_finite(const SceneCurve& c) {
    return std::isfinite(c.cx) && std::isfinite(c.cy) && std::isfinite(c.ux) && std::isfinite(c.uy) &&
           std::isfinite(c.vx) && std::isfinite(c.vy) && std::isfinite(c.start) && std::isfinite(c.sweep);
}

// Whether the angle `at` lies on the sweep from `start` (both taken modulo a turn).
bool angle_on_sweep(double at, double start, double sweep) {
    // fmod keeps the sign of its first operand, so a negative difference is lifted by a turn. For
    // at = -π/2 and start = π the difference -3π/2 becomes π/2, which lies on any sweep of at
    // least a quarter turn.
    double d = std::fmod(at - start, SCENE_CURVE_FULL_TURN);
    if (d < 0.0) d += SCENE_CURVE_FULL_TURN;
    return d <= sweep;
}

}  // namespace

SceneCurve scene_curve_mapped(const SceneCurve& c, const SceneTransform& t) {
    SceneCurve mapped = c;
    mapped.cx = t.map_x(c.cx, c.cy);
    mapped.cy = t.map_y(c.cx, c.cy);
    // The axes are directions, so the translation must not be added to them. Start and sweep stay
    // as copied even under a mirror: with u = (1,0) and v = (0,1) flipped in x, u becomes (-1,0)
    // and the same parameters trace the mirrored arc.
    mapped.ux = t.a * c.ux + t.c * c.uy;
    mapped.uy = t.b * c.ux + t.d * c.uy;
    mapped.vx = t.a * c.vx + t.c * c.vy;
    mapped.vy = t.b * c.vx + t.d * c.vy;
    return mapped;
}

SceneExtents scene_curve_extents(const SceneCurve& c) {
    SceneExtents box;
    if (!curve_fields_finite(c)) return box;
    // Along x the curve is cx + ux cos t + vx sin t, whose largest value hypot(ux, vx) is taken at
    // t = atan2(vx, ux) and its least half a turn on; along y the same with uy and vy.
    const double reach_x = std::hypot(c.ux, c.vx);
    const double reach_y = std::hypot(c.uy, c.vy);
    // Over a whole turn both extremes of each axis are reached wherever the curve starts, so no
    // angle needs testing.
    if (c.sweep >= SCENE_CURVE_FULL_TURN) {
        box.grow(c.cx - reach_x, c.cy - reach_y);
        box.grow(c.cx + reach_x, c.cy + reach_y);
        return box;
    }
    // The end points go in first because the extreme tests below borrow box.min_x and box.min_y,
    // which must already hold real values.
    const double end = c.start + c.sweep;
    box.grow(scene_curve_x(c, std::cos(c.start), std::sin(c.start)),
             scene_curve_y(c, std::cos(c.start), std::sin(c.start)));
    box.grow(scene_curve_x(c, std::cos(end), std::sin(end)), scene_curve_y(c, std::cos(end), std::sin(end)));
    const double at_x = std::atan2(c.vx, c.ux);
    const double at_y = std::atan2(c.vy, c.uy);
    // Each extreme widens one axis only; the other coordinate is one the box already has. A half
    // circle of radius 2 about the origin from 0 over π has ends (2,0) and (-2,0); only the top at
    // π/2 adds anything, giving x from -2 to 2 and y from 0 to 2.
    if (angle_on_sweep(at_x, c.start, c.sweep)) box.grow(c.cx + reach_x, box.min_y);
    if (angle_on_sweep(at_x + PI_VALUE, c.start, c.sweep)) box.grow(c.cx - reach_x, box.min_y);
    if (angle_on_sweep(at_y, c.start, c.sweep)) box.grow(box.min_x, c.cy + reach_y);
    if (angle_on_sweep(at_y + PI_VALUE, c.start, c.sweep)) box.grow(box.min_x, c.cy - reach_y);
    return box;
}

// The longer of u and v is not enough when they are skewed: for u = v = (1,0) both have length 1,
// yet q and r are each about 0.707 and the reach is 1.414. For u = (3,0), v = (0,1) it is 2 + 1 =
// 3.
double scene_curve_largest_radius(const SceneCurve& c) {
    // For the matrix [a b; c d] (columns u and v) the singular values are q + r and |q − r|.
    const double q = std::hypot((c.ux + c.vy) / 2.0, (c.uy - c.vx) / 2.0);
    const double r = std::hypot((c.ux - c.vy) / 2.0, (c.uy + c.vx) / 2.0);
    return q + r;
}

std::uint32_t scene_curve_pieces(const SceneCurve& curve, double chord_error, std::uint32_t most) {
    // The negated comparison also turns away a NaN chord error.
    if (!curve_fields_finite(curve) || !(chord_error > 0.0) || !std::isfinite(chord_error)) return 0;
    most = std::max<std::uint32_t>(most, 1);
    const double sweep = std::min(std::fabs(curve.sweep), SCENE_CURVE_FULL_TURN);
    // 1 − cos(Δ/2) = 2 sin²(Δ/4) ≤ e / R gives the step Δ = 4 asin(√(e / 2R)), at most a quarter turn.
    const double radius = scene_curve_largest_radius(curve);
    // The quarter turn stands when the radius is zero or the error is at least the radius; that
    // test also keeps the asin argument in its domain. For radius 100 and error 0.01 the step is
    // about 0.02828, so a full turn takes 223 pieces.
    double step = HALF_PI_VALUE;
    if (radius > 0.0 && chord_error < radius)
        step = std::min(step, 4.0 * std::asin(std::sqrt(chord_error / (2.0 * radius))));
    // The step can come out as zero when the radius is so large that the quotient vanishes;
    // dividing by it must be avoided.
    if (!(step > 0.0)) return most;
    const double pieces = std::ceil(sweep / step);
    // The limit is tested in double before the cast, since converting a value too large for the
    // integer type is undefined. A zero sweep still gives one piece.
    if (!(pieces < static_cast<double>(most))) return most;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(pieces));
}

bool emit_scene_curve(DisplayScene& scene, const SceneTransform& t, double cx, double cy, double ux,
                      double uy, double vx, double vy, double start, double sweep) {
    // Written so that a NaN sweep fails too. Negative sweeps are refused here, not turned round.
    if (!(sweep > 0.0 && sweep <= SCENE_CURVE_FULL_TURN) || !std::isfinite(start)) return false;
    SceneCurve own{};
    own.cx = cx;
    own.cy = cy;
    own.ux = ux;
    own.uy = uy;
    own.vx = vx;
    own.vy = vy;
    own.start = start;
    own.sweep = sweep;
    SceneCurve curve = scene_curve_mapped(own, t);
    // A field that is not finite leaves this box empty with infinite bounds, so the all_finite
    // test below covers the centre and axes as well.
    const SceneExtents box = scene_curve_extents(curve);
    if (!box.all_finite() || !scene_point_in_range(box.min_x, box.min_y) ||
        !scene_point_in_range(box.max_x, box.max_y))
        return false;
    // Answering false here would make the caller draw as segments what the budget has just
    // refused.
    if (!scene_has_room(scene, sizeof(SceneCurve))) return true;
    curve.colour = scene.colour;
    curve.layer = scene.layer;
    curve.line_weight = scene.line_weight;
    curve.pattern = scene.patterns.current;
    grow_scene_array(scene.curves, scene.budget_bytes);
    scene.curves.push_back(curve);
    grow_scene_extents(scene, box);
    return true;
}

// Works in one of two ways: a batch that fits the remaining budget whole is reserved once and its
// extents are merged at the end, otherwise room is asked for curve by curve. The span must not
// view scene.curves itself, because appending can move that array during the loop.
void emit_mapped_curves(DisplayScene& scene, const SceneTransform& t, std::span<const SceneCurve> from) {
    if (from.empty()) return;
    const std::uint64_t held = scene_bytes_held(scene);
    // Testing held first keeps the unsigned subtraction from wrapping, and dividing avoids a
    // product that could overflow. With 600 bytes left and records of 100 bytes, up to six curves
    // take the single test.
    const bool one_test =
        held <= scene.budget_bytes && from.size() <= (scene.budget_bytes - held) / sizeof(SceneCurve);
    if (one_test) reserve_scene_append(scene.curves, from.size(), scene.budget_bytes);
    SceneExtents box;
    std::size_t emitted = 0;
    for (const SceneCurve& s : from) {
        SceneCurve curve = scene_curve_mapped(s, t);
        const SceneExtents own = scene_curve_extents(curve);
        if (!own.all_finite() || !scene_point_in_range(own.min_x, own.min_y) ||
            !scene_point_in_range(own.max_x, own.max_y)) {
            // A curve out of range is skipped without ending the batch, so later ones still get
            // their chance.
            ++scene.losses.segments_out_of_range;
            continue;
        }
        // Stopping here leaves nothing to undo: in this mode each curve appended so far has
        // already grown the extents.
        if (!one_test && !scene_has_room(scene, sizeof(SceneCurve))) return;
        curve.colour = scene.colour;
        curve.layer = scene.layer;
        curve.line_weight = scene.line_weight;
        curve.pattern = scene.patterns.current;
        if (!one_test) grow_scene_array(scene.curves, scene.budget_bytes);
        scene.curves.push_back(curve);
        if (one_test) {
            box.take(own);
            ++emitted;
        } else {
            grow_scene_extents(scene, own);
        }
    }
    // When every curve was skipped the local box is still empty and must not be merged.
    if (emitted == 0) return;
    grow_scene_extents(scene, box);
    // The largest room test the curves one at a time would have made.
    scene.room_peak = std::max(scene.room_peak, held + emitted * sizeof(SceneCurve));
}

// The hole is not carried over, so callers that need it read `inner` from the filled curve.
SceneCurve scene_fill_curve_outline(const SceneFillCurve& f, std::uint32_t colour, std::uint32_t layer) {
    SceneCurve curve{};
    curve.cx = f.cx;
    curve.cy = f.cy;
    curve.ux = f.ux;
    curve.uy = f.uy;
    curve.vx = f.vx;
    curve.vy = f.vy;
    curve.start = 0.0;
    curve.sweep = SCENE_CURVE_FULL_TURN;
    curve.colour = colour;
    curve.layer = layer;
    return curve;
}

bool scene_fill_curve_of(const SceneFill& fill, const SceneFillVertex* v, SceneFillCurve& out) {
    if (fill.fill_rule != PREVIEW_FILL_CURVE || fill.vertex_count != PREVIEW_FILL_CURVE_VERTICES ||
        v == nullptr)
        return false;
    // The corners are c+u+v, c-u+v, c-u-v and c+u-v.
    SceneFillCurve curve{};
    // Opposite corners average to the centre, and neighbouring ones differ by twice an axis.
    // Corners (5,4), (1,4), (1,2), (5,2) give centre (3,3), u = (2,0) and v = (0,1).
    curve.cx = (v[0].x + v[2].x) / 2.0;
    curve.cy = (v[0].y + v[2].y) / 2.0;
    curve.ux = (v[0].x - v[1].x) / 2.0;
    curve.uy = (v[0].y - v[1].y) / 2.0;
    curve.vx = (v[0].x - v[3].x) / 2.0;
    curve.vy = (v[0].y - v[3].y) / 2.0;
    curve.inner = v[4].y;
    if (!curve_fields_finite(scene_fill_curve_outline(curve)) || !(curve.inner >= 0.0 && curve.inner < 1.0))
        return false;
    // Written only on success; a refused fill leaves the caller's value untouched.
    out = curve;
    return true;
}

bool emit_scene_fill_curve(DisplayScene& scene, const SceneTransform& t, const SceneFillCurve& own) {
    if (!(own.inner >= 0.0 && own.inner < 1.0)) return false;
    const SceneCurve curve = scene_curve_mapped(scene_fill_curve_outline(own), t);
    const SceneExtents box = scene_curve_extents(curve);
    if (!box.all_finite() || !scene_point_in_range(box.min_x, box.min_y) ||
        !scene_point_in_range(box.max_x, box.max_y))
        return false;
    // The hole's share passes through unmapped: it is a fraction of both axes, which an affine map
    // preserves.
    const auto vertices = scene_fill_curve_vertices(
        SceneFillCurve{curve.cx, curve.cy, curve.ux, curve.uy, curve.vx, curve.vy, own.inner});
    // The parallelogram's corners lie up to √2 times as far out as the box's: they must be kept too.
    for (std::size_t i = 0; i < 4; ++i) {
        if (!scene_point_in_range(vertices[i].x, vertices[i].y)) return false;
    }
    // Room for the vertices and the fill is asked for together, so neither is appended without the
    // other.
    if (!scene_has_room(scene, sizeof(vertices) + sizeof(SceneFill))) return true;
    // Taken before the insertion, while the size is still the index of the first new vertex.
    const std::size_t first_vertex = scene.fill_vertices.size();
    reserve_scene_append(scene.fill_vertices, vertices.size(), scene.budget_bytes);
    scene.fill_vertices.insert(scene.fill_vertices.end(), vertices.begin(), vertices.end());
    push_scene_fill(scene, first_vertex, PREVIEW_FILL_CURVE, scene.colour);
    grow_scene_extents(scene, box);
    return true;
}

// The corners are those of the parallelogram around the curve, not points on it. The fifth vertex
// carries the hole's share in y behind a NaN x, the mark that ring separators also use.
std::array<SceneFillVertex, PREVIEW_FILL_CURVE_VERTICES> scene_fill_curve_vertices(const SceneFillCurve& f) {
    return {SceneFillVertex{f.cx + f.ux + f.vx, f.cy + f.uy + f.vy},
            SceneFillVertex{f.cx - f.ux + f.vx, f.cy - f.uy + f.vy},
            SceneFillVertex{f.cx - f.ux - f.vx, f.cy - f.uy - f.vy},
            SceneFillVertex{f.cx + f.ux - f.vx, f.cy + f.uy - f.vy},
            SceneFillVertex{std::numeric_limits<double>::quiet_NaN(), f.inner}};
}

void grow_by_fill_area(SceneExtents& box, const SceneFill& fill, std::span<const SceneFillVertex> vertices) {
    // Both ends are clamped to the array, so a fill that starts past it yields an empty range.
    const std::size_t first = std::min<std::size_t>(fill.first_vertex, vertices.size());
    const std::size_t end = std::min<std::size_t>(vertices.size(), first + fill.vertex_count);
    SceneFillCurve curve{};
    // The clamped count is checked as well as the fill's own, because unpacking reads the fifth
    // vertex.
    if (end - first == PREVIEW_FILL_CURVE_VERTICES &&
        scene_fill_curve_of(fill, vertices.data() + first, curve)) {
        box.take(scene_curve_extents(scene_fill_curve_outline(curve)));
        return;
    }
    for (std::size_t i = first; i < end; ++i) {
        // A NaN x marks a separator between rings, not a point.
        if (!std::isnan(vertices[i].x)) box.grow(vertices[i].x, vertices[i].y);
    }
}

std::size_t fill_curve_ring_vertices(const SceneFillCurve& f, std::uint32_t pieces) {
    // One point per piece, the repeated closing point and the separator: 64 pieces take 66
    // vertices, or 132 with a hole.
    const std::size_t ring = std::size_t{std::max<std::uint32_t>(pieces, 3)} + 2;
    return f.inner > 0.0 ? 2 * ring : ring;
}

void write_fill_curve_rings(const SceneFillCurve& f, std::uint32_t pieces, SceneFillVertex* out) {
    // The same minimum as in fill_curve_ring_vertices; if the two differed, the writes would not
    // match the room reserved.
    pieces = std::max<std::uint32_t>(pieces, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SceneCurve outline = scene_fill_curve_outline(f);
    const int rings = f.inner > 0.0 ? 2 : 1;
    for (int ring = 0; ring < rings; ++ring) {
        // Scaling cosine and sine by the share shrinks the ring towards the centre along both
        // axes.
        const double share = ring == 0 ? 1.0 : f.inner;
        for (std::uint32_t i = 0; i <= pieces; ++i) {
            // The last point is the first, taken again so that the ring closes exactly.
            const double t =
                SCENE_CURVE_FULL_TURN * static_cast<double>(i % pieces) / static_cast<double>(pieces);
            const double c = share * std::cos(t);
            const double s = share * std::sin(t);
            *out++ = {scene_curve_x(outline, c, s), scene_curve_y(outline, c, s)};
        }
        *out++ = {nan, nan};
    }
}

void append_fill_curve_rings(const SceneFillCurve& f, std::uint32_t pieces,
                             std::vector<SceneFillVertex>& out) {
    const std::size_t at = out.size();
    // The write pointer is taken from out.data() only after this resize, which may move the
    // storage.
    out.resize(at + fill_curve_ring_vertices(f, pieces));
    write_fill_curve_rings(f, pieces, out.data() + at);
}

bool scene_fill_curve_holds(const SceneFillCurve& f, double x, double y) {
    // The point's coordinates along u and v: solve c + a u + b v = p; inside when a² + b² ≤ 1 and,
    // with a hole, at least inner².
    const double det = f.ux * f.vy - f.uy * f.vx;
    // Parallel or zero axes enclose no area and would divide by zero; a NaN determinant fails here
    // too.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    const double dx = x - f.cx;
    const double dy = y - f.cy;
    // With centre (0,0), u = (2,0), v = (0,1) and inner 0.5, the point (1,0) gives a = 0.5, b = 0
    // and r = 0.25, equal to inner², so it counts as held.
    const double a = (dx * f.vy - dy * f.vx) / det;
    const double b = (f.ux * dy - f.uy * dx) / det;
    const double r = a * a + b * b;
    return r <= 1.0 && r >= f.inner * f.inner;
}

}  // namespace cad
