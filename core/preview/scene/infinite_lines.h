#pragma once
// XLINE and RAY: kept as lines of their own in the snapshot, in world coordinates, which the front
// end draws to the edges of whatever view shows them; they never widen the extents.

#include <optional>

#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The half-size of the box around the base points that makes the extents of a walk that drew
// nothing but infinite lines: at least this, or the spread of the base points, or a millionth of
// their magnitude, whichever is largest.
inline constexpr double INFINITE_LINE_LONE_REACH = 50.0;

// Keeps an XLINE (`ray` false) or a RAY as a line of the scene, mapped to world coordinates, with
// the scene's current colour, layer row, line weight and line pattern. A line whose base point or
// direction is not finite (or beyond the coordinate limit) is left out and counted with the segments
// out of range; one whose direction seen from above vanishes is left out.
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

// When the walk drew nothing but infinite lines, grows its drawn and content extents to the box
// around their base points, so that a view fitted to the extents shows them.
void fit_lone_infinite_lines(DisplayScene& scene);

}  // namespace cad
