#pragma once
// Circles, arcs and ellipses kept as curve records (SceneCurve) instead of the segments of one fixed
// tessellation: their true extent, the pieces that draw them within a chord error, and their
// emission into a scene, on their own or mapped as the copies of a block's geometry.

#include <cstdint>
#include <span>

#include "core/preview/scene/display_snapshot.h"

namespace cad {

inline constexpr double SCENE_CURVE_FULL_TURN = 6.283185307179586;

// The point of a curve at parameter t.
inline double scene_curve_x(const SceneCurve& curve, double cosine, double sine) {
    return curve.cx + curve.ux * cosine + curve.vx * sine;
}
inline double scene_curve_y(const SceneCurve& curve, double cosine, double sine) {
    return curve.cy + curve.uy * cosine + curve.vy * sine;
}

// The curve placed by `transform`: its centre mapped, its axes by the transform's linear part (any
// affine map takes the curve to the curve of the mapped axes, at the same parameters).
SceneCurve scene_curve_mapped(const SceneCurve& curve, const SceneTransform& transform);

// The smallest box around the curve's points; empty (+inf, +inf, -inf, -inf) when a field is not
// finite.
SceneExtents scene_curve_extents(const SceneCurve& curve);

// The largest distance from the centre to a point of the whole ellipse of u and v (the larger
// singular value of the matrix whose columns are u and v).
double scene_curve_largest_radius(const SceneCurve& curve);

// The pieces of equal steps of t that keep every chord within `chord_error` of the curve: a step Δ
// of the unit circle leaves its chords at most 1 − cos(Δ/2) from it along the radius, and the map
// of u and v stretches no distance more than the largest radius. At least one piece per quarter
// turn, at most `most` (taken as at least 1); 0 when a field is not finite or the error is not
// positive.
std::uint32_t scene_curve_pieces(const SceneCurve& curve, double chord_error, std::uint32_t most);

// Appends the curve record of the points (cx, cy) + (ux, uy) cos t + (vx, vy) sin t, t from `start`
// over `sweep`, given in the curve's own plane and mapped by `transform`, in the scene's colour,
// layer, line weight and pattern (its first point starts the pattern), and grows both extents by its
// true extent. False, with nothing appended, when the curve cannot be kept as a record (a value not
// finite or beyond the coordinate limit, a sweep outside (0, 2π]): the caller draws it as segments.
// True also when the scene budget refused it (noted in the scene's losses).
bool emit_scene_curve(DisplayScene& scene, const SceneTransform& transform, double cx, double cy, double ux,
                      double uy, double vx, double vy, double start, double sweep);

// Curves recorded before (their colour, layer, line weight and pattern aside) mapped by
// `transform`, each in the scene's colour, layer, line weight and pattern; those that the map takes
// out of range are left out and counted as segments out of range.
void emit_mapped_curves(DisplayScene& scene, const SceneTransform& transform,
                        std::span<const SceneCurve> curves);

}  // namespace cad
