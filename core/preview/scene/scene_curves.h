#pragma once
// Circles, arcs and ellipses kept as curve records (SceneCurve) instead of the segments of one fixed
// tessellation: their true extent, the pieces that draw them within a chord error, and their
// emission into a scene, on their own or mapped as the copies of a block's geometry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// --- Filled curves (SceneFillCurve) -------------------------------------------------------------

// The pieces a filled curve is cut into where an area of rings must stand for it (a cut against a
// clip boundary): as many as a hatch's circular edge takes.
inline constexpr std::uint32_t SCENE_FILL_CURVE_RING_PIECES = 64;

// The whole curve (sweep 2π) around a filled curve, in the given colour and layer.
SceneCurve scene_fill_curve_outline(const SceneFillCurve& curve, std::uint32_t colour = 0,
                                    std::uint32_t layer = 0);

// The filled curve that `fill` (whose vertices begin at `vertices`) records: true with it in `out`
// when the fill is one (fill rule PREVIEW_FILL_CURVE, PREVIEW_FILL_CURVE_VERTICES vertices, values
// finite and the hole's share in [0, 1)).
bool scene_fill_curve_of(const SceneFill& fill, const SceneFillVertex* vertices, SceneFillCurve& out);

// The filled curve `curve`, given in its own plane and mapped by `transform`, appended as a fill in
// the scene's colour and layer, both extents grown by its true extent. False, with nothing appended,
// when it cannot be kept as a record (a value not finite, the curve beyond the coordinate limit, a
// hole's share outside [0, 1)): the caller fills its rings. True also when the scene budget refused it.
bool emit_scene_fill_curve(DisplayScene& scene, const SceneTransform& transform, const SceneFillCurve& curve);

// The rings of a filled curve in `pieces` equal steps (the outer one, then the hole's when it has
// one), each closed and followed by a NaN separator, appended to `out`: filled even-odd they cover
// the area the curve fills, within the chord error of the pieces.
void append_fill_curve_rings(const SceneFillCurve& curve, std::uint32_t pieces,
                             std::vector<SceneFillVertex>& out);
// The vertices those rings take (pieces taken as at least 3), and the rings written to `out`, which
// has room for that many.
std::size_t fill_curve_ring_vertices(const SceneFillCurve& curve, std::uint32_t pieces);
void write_fill_curve_rings(const SceneFillCurve& curve, std::uint32_t pieces, SceneFillVertex* out);

// Whether a point lies in the area of a filled curve (its edge included).
bool scene_fill_curve_holds(const SceneFillCurve& curve, double x, double y);

// The vertices of a filled curve's fill record (see SceneFillCurve).
std::array<SceneFillVertex, PREVIEW_FILL_CURVE_VERTICES> scene_fill_curve_vertices(
    const SceneFillCurve& curve);

// Grows `box` by the area of `fill`, whose vertices are in `vertices` (the whole array): a filled
// curve by its true extent, rings by their points.
void grow_by_fill_area(SceneExtents& box, const SceneFill& fill, std::span<const SceneFillVertex> vertices);

}  // namespace cad
