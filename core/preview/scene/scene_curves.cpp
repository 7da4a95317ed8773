#include "core/preview/scene/scene_curves.h"

#include <algorithm>
#include <cmath>

namespace cad {

namespace {

constexpr double HALF_PI_VALUE = 1.5707963267948966;
constexpr double PI_VALUE = 3.141592653589793;

bool curve_fields_finite(const SceneCurve& c) {
    return std::isfinite(c.cx) && std::isfinite(c.cy) && std::isfinite(c.ux) && std::isfinite(c.uy) &&
           std::isfinite(c.vx) && std::isfinite(c.vy) && std::isfinite(c.start) && std::isfinite(c.sweep);
}

// Whether the angle `at` lies on the sweep from `start` (both taken modulo a turn).
bool angle_on_sweep(double at, double start, double sweep) {
    double d = std::fmod(at - start, SCENE_CURVE_FULL_TURN);
    if (d < 0.0) d += SCENE_CURVE_FULL_TURN;
    return d <= sweep;
}

}  // namespace

SceneCurve scene_curve_mapped(const SceneCurve& c, const SceneTransform& t) {
    SceneCurve mapped = c;
    mapped.cx = t.map_x(c.cx, c.cy);
    mapped.cy = t.map_y(c.cx, c.cy);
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
    if (c.sweep >= SCENE_CURVE_FULL_TURN) {
        box.grow(c.cx - reach_x, c.cy - reach_y);
        box.grow(c.cx + reach_x, c.cy + reach_y);
        return box;
    }
    const double end = c.start + c.sweep;
    box.grow(scene_curve_x(c, std::cos(c.start), std::sin(c.start)),
             scene_curve_y(c, std::cos(c.start), std::sin(c.start)));
    box.grow(scene_curve_x(c, std::cos(end), std::sin(end)), scene_curve_y(c, std::cos(end), std::sin(end)));
    const double at_x = std::atan2(c.vx, c.ux);
    const double at_y = std::atan2(c.vy, c.uy);
    if (angle_on_sweep(at_x, c.start, c.sweep)) box.grow(c.cx + reach_x, box.min_y);
    if (angle_on_sweep(at_x + PI_VALUE, c.start, c.sweep)) box.grow(c.cx - reach_x, box.min_y);
    if (angle_on_sweep(at_y, c.start, c.sweep)) box.grow(box.min_x, c.cy + reach_y);
    if (angle_on_sweep(at_y + PI_VALUE, c.start, c.sweep)) box.grow(box.min_x, c.cy - reach_y);
    return box;
}

double scene_curve_largest_radius(const SceneCurve& c) {
    // For the matrix [a b; c d] (columns u and v) the singular values are q + r and |q − r|.
    const double q = std::hypot((c.ux + c.vy) / 2.0, (c.uy - c.vx) / 2.0);
    const double r = std::hypot((c.ux - c.vy) / 2.0, (c.uy + c.vx) / 2.0);
    return q + r;
}

std::uint32_t scene_curve_pieces(const SceneCurve& curve, double chord_error, std::uint32_t most) {
    if (!curve_fields_finite(curve) || !(chord_error > 0.0) || !std::isfinite(chord_error)) return 0;
    most = std::max<std::uint32_t>(most, 1);
    const double sweep = std::min(std::fabs(curve.sweep), SCENE_CURVE_FULL_TURN);
    // 1 − cos(Δ/2) = 2 sin²(Δ/4) ≤ e / R gives the step Δ = 4 asin(√(e / 2R)), at most a quarter turn.
    const double radius = scene_curve_largest_radius(curve);
    double step = HALF_PI_VALUE;
    if (radius > 0.0 && chord_error < radius)
        step = std::min(step, 4.0 * std::asin(std::sqrt(chord_error / (2.0 * radius))));
    if (!(step > 0.0)) return most;
    const double pieces = std::ceil(sweep / step);
    if (!(pieces < static_cast<double>(most))) return most;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(pieces));
}

bool emit_scene_curve(DisplayScene& scene, const SceneTransform& t, double cx, double cy, double ux,
                      double uy, double vx, double vy, double start, double sweep) {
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
    const SceneExtents box = scene_curve_extents(curve);
    if (!box.all_finite() || !scene_point_in_range(box.min_x, box.min_y) ||
        !scene_point_in_range(box.max_x, box.max_y))
        return false;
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

void emit_mapped_curves(DisplayScene& scene, const SceneTransform& t, std::span<const SceneCurve> from) {
    if (from.empty()) return;
    const std::uint64_t held = scene_bytes_held(scene);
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
            ++scene.losses.segments_out_of_range;
            continue;
        }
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
    if (emitted == 0) return;
    grow_scene_extents(scene, box);
    // The largest room test the curves one at a time would have made.
    scene.room_peak = std::max(scene.room_peak, held + emitted * sizeof(SceneCurve));
}

}  // namespace cad
