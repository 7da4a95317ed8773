#pragma once
// Line work: segments and the tessellation of curves and polylines into segments.

#include <cstdint>
#include <span>

#include "core/geometry/matrix.h"
#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Appends at most one segment (none when a mapped end is not finite); grows both extents.
void emit_scene_segment(DisplayScene& scene, const SceneTransform& transform, double x1, double y1, double x2,
                        double y2, double width);

// Segments drawn before (their colour, layer and line weight aside) mapped by `transform`, each as
// `emit_scene_segment` would append it from its ends; hairlines only (a width is not carried over).
void emit_mapped_segments(DisplayScene& scene, const SceneTransform& transform,
                          std::span<const SceneSegment> segments);
// The same with the portable loop whatever the machine offers: what the loop on the machine's vector
// instructions, where there is one, must equal record for record (the tests compare them).
void emit_mapped_segments_portable(DisplayScene& scene, const SceneTransform& transform,
                                   std::span<const SceneSegment> segments);

// The pieces of a polyline of `vertices` vertices: one from each vertex to the next, and one from the
// last back to the first when it is closed.
constexpr std::size_t polyline_piece_count(std::size_t vertices, bool closed) {
    return closed ? vertices : (vertices == 0 ? 0 : vertices - 1);
}

// One straight segment for bulge 0, else the pieces of the arc.
void emit_bulge_arc(DisplayScene& scene, const SceneTransform& transform, double x1, double y1, double x2,
                    double y2, double bulge, double width);

// The transform from object coordinates of `normal` (at `elevation`) to world x and y.
SceneTransform conic_frame_new(const Vector3& normal, double elevation);

// Steps for a sweep: ceil(sweep / (2π / 48)), at least 4 (NaN and negatives give 4).
std::uint64_t arc_step_count(double sweep);

// The sweep an ARC is drawn over: end angle minus start angle, a turn added when that is negative.
double arc_sweep(const Arc& arc);
// The sweep an ELLIPSE is drawn over: end parameter minus start parameter, a turn added when the
// start lies past the end.
double ellipse_sweep(const Ellipse& ellipse);
// The pieces an arc or an ellipse of `sweep` is drawn in: `arc_step_count`, at most 192.
std::uint64_t curve_piece_count(double sweep);

void emit_circle(DisplayScene& scene, const SceneTransform& transform, const Circle& circle);
void emit_arc(DisplayScene& scene, const SceneTransform& transform, double start, double sweep,
              std::uint64_t steps, double cx, double cy, double radius);
void emit_ellipse(DisplayScene& scene, const SceneTransform& transform, double start, double sweep,
                  std::uint64_t steps, double cx, double cy, double mx, double my, double nx, double ny);
void emit_spline(DisplayScene& scene, const SceneTransform& transform, const Spline& spline);

// A curve record in its own coordinates drawn as segments mapped by `transform`: a whole turn in 96
// steps as a circle is drawn, a part of one in `curve_piece_count` steps.
void emit_curve_as_segments(DisplayScene& scene, const SceneTransform& transform, const SceneCurve& curve);

// The line work of LINE, CIRCLE, ARC, ELLIPSE, the POLYLINE kinds, LWPOLYLINE, SPLINE, SOLID and
// 3DFACE; false for any other kind.
bool emit_line_work(DisplayScene& scene, const SceneTransform& transform, const Entity& entity);

}  // namespace cad
