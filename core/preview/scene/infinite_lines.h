#pragma once
// XLINE and RAY: met during the walk, kept aside, and drawn once the walk knows the extents of
// everything else, as segments clipped to those extents, so that they never widen them.

#include <optional>

#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The half-size of the box around the base points that infinite lines are clipped to when nothing
// else was drawn: at least this, or the spread of the base points, or a millionth of their
// magnitude, whichever is largest.
inline constexpr double INFINITE_LINE_LONE_REACH = 50.0;

// Keeps an XLINE (`ray` false) or a RAY for the end of the walk, mapped to world coordinates, with
// the scene's current colour, layer row and line weight and the place its segment takes in draw
// order. A line whose base point or direction is not finite (or beyond the coordinate limit) is left
// out and counted with the segments out of range; one whose direction seen from above vanishes is
// left out.
void keep_infinite_line(DisplayScene& scene, const SceneTransform& transform, const RayLine& line, bool ray);

// A segment of the line through (x, y) along (dx, dy) clipped to the box (the half-line from
// (x, y) when `ray`), its ends inside the box; none when it misses the box or only touches it.
struct ClippedLine {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};
std::optional<ClippedLine> clip_infinite_line(double x, double y, double dx, double dy, bool ray,
                                              const SceneExtents& box);

// Draws the kept lines clipped to the drawn extents (or, when nothing else was drawn, to a box around
// their base points), each at its place in draw order, culled by the walk's clip box; then forgets
// them.
void emit_kept_infinite_lines(DisplayScene& scene);

}  // namespace cad
