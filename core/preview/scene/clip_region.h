#pragma once
// A region that scene records are cut to: a rectangle or a polygon (a layout viewport's boundary, a
// block reference's clip boundary). Segments and curves are cut exactly, at the points where they
// meet its edges; fill rings are clipped to it.

#include <cstddef>
#include <utility>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_curves.h"

namespace cad {

class ClipRegion {
public:
    // A polygon, closed implicitly (at least three points).
    explicit ClipRegion(std::vector<Point2> polygon);
    static ClipRegion rectangle(double min_x, double min_y, double max_x, double max_y);

    std::size_t edge_count() const { return polygon_.size(); }
    // The region's bounding box.
    SceneExtents box() const { return SceneExtents{min_x_, min_y_, max_x_, max_y_}; }
    // Whether the ring clipping of `clip_ring` is exact: the region is convex.
    bool convex() const { return convex_; }

    // Inside or on the border (the even-odd rule for a polygon).
    bool contains(double x, double y) const;

    // The pieces of the segment from p to q inside the region, as parameter intervals of [0, 1].
    void clip_segment(Point2 p, Point2 q, std::vector<std::pair<double, double>>& pieces) const;

    // The parts of a curve inside the region, as intervals of its parameter from its start (0 to its
    // sweep): each edge is met where the curve's A cos t + B sin t reaches the edge's line, and each
    // part between two meetings lies wholly inside or outside.
    void clip_curve(const SceneCurve& c, std::vector<std::pair<double, double>>& pieces) const;

    // Where a filled curve's area lies: wholly inside the region, wholly outside it, or across its
    // border (no edge meets the curve and no corner of the region lies within it, or else across).
    enum class Side { Inside, Outside, Across };
    Side side_of(const SceneFillCurve& curve) const;

    // One ring clipped to the region (Sutherland–Hodgman against the convex polygon, or against
    // the boundary's rectangle when the boundary is not convex).
    void clip_ring(const std::vector<Point2>& ring, std::vector<Point2>& out) const;

private:
    ClipRegion() = default;

    std::vector<Point2> polygon_;
    double min_x_ = 0.0;
    double min_y_ = 0.0;
    double max_x_ = 0.0;
    double max_y_ = 0.0;
    bool convex_ = false;
    bool rectangle_ = false;
    mutable std::vector<double> crossings_;
};

// The intervals of [0, end] that `pieces` (ascending, apart) leave out, into `pieces`.
void complement_pieces(std::vector<std::pair<double, double>>& pieces, double end);

}  // namespace cad
