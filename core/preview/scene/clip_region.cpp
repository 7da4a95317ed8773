/*
 * Cuts segments, curves and fill rings to a boundary polygon, and tells whether a filled curve
 * lies inside it, outside it or across it. Construction settles the bounding box, the convex flag
 * and the point order, and the cutting methods rely on them. Except for rectangles, a segment is
 * cut like a curve: the parameters where edges are met go into crossings_, are sorted, and
 * contains() decides each part by its midpoint. crossings_ is scratch space that const methods
 * overwrite, so two threads must not cut with the same region at once. Rings are instead trimmed
 * edge by edge.
 */
#include "core/preview/scene/clip_region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/platform/native_thread.h"

namespace cad {

namespace {

// The side values sp and sq must have opposite signs or one of them be zero, but not both, or the
// division fails. With sp = -1 and sq = 3, t is -1 / -4 = 0.25, a quarter of the way from p to q.
Point2 crossing(const Point2& p, const Point2& q, double sp, double sq) {
    const double t = sp / (sp - sq);
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
}

// Shoelace sum: positive for counter-clockwise points, negative for clockwise ones. For no points
// the index j wraps around, but the loop body never runs and the result is 0.
double signed_area(const std::vector<Point2>& points) {
    double area = 0.0;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        area += points[j].x * points[i].y - points[i].x * points[j].y;
    return area / 2.0;
}

// Compares the turn direction at successive corners and fails at the first that turns the other
// way. Straight corners have no say, and points all on one line give false because no turn sets
// the sign.
bool is_convex(const std::vector<Point2>& points) {
    int sign = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = points[i];
        const Point2& b = points[(i + 1) % n];
        const Point2& c = points[(i + 2) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (cross == 0.0) continue;
        const int s = cross > 0.0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return sign != 0;
}

}  // namespace

ClipRegion::ClipRegion(std::vector<Point2> polygon) : polygon_(std::move(polygon)) {
    // The box starts inverted so that the first point sets all four sides. Without points it stays
    // inverted and contains() rejects everything. fmin and fmax pass over a NaN coordinate.
    min_x_ = min_y_ = std::numeric_limits<double>::infinity();
    max_x_ = max_y_ = -std::numeric_limits<double>::infinity();
    for (const Point2& p : polygon_) {
        min_x_ = std::fmin(min_x_, p.x);
        min_y_ = std::fmin(min_y_, p.y);
        max_x_ = std::fmax(max_x_, p.x);
        max_y_ = std::fmax(max_y_, p.y);
    }
    convex_ = is_convex(polygon_);
    // A convex polygon is clipped against counter-clockwise.
    if (convex_ && signed_area(polygon_) < 0.0) std::reverse(polygon_.begin(), polygon_.end());
}

ClipRegion ClipRegion::rectangle(double min_x, double min_y, double max_x, double max_y) {
    ClipRegion region;
    region.min_x_ = min_x;
    region.min_y_ = min_y;
    region.max_x_ = max_x;
    region.max_y_ = max_y;
    // Listed counter-clockwise when min is below max, the order clip_ring needs, since this path
    // skips the reversal in the public constructor.
    region.polygon_ = {{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}};
    region.convex_ = true;
    region.rectangle_ = true;
    return region;
}

bool ClipRegion::contains(double x, double y) const {
    // Written as a negated conjunction so that a NaN coordinate is rejected too.
    if (!(x >= min_x_ && x <= max_x_ && y >= min_y_ && y <= max_y_)) return false;
    if (rectangle_) return true;
    // Even-odd rule.
    bool inside = false;
    for (std::size_t i = 0, j = polygon_.size() - 1; i < polygon_.size(); j = i++) {
        const Point2& a = polygon_[i];
        const Point2& b = polygon_[j];
        // The strict test on one end and not the other counts a corner shared by two edges once,
        // and leaves out horizontal edges, so the division by b.y - a.y is never by zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

ClipRegion::Side ClipRegion::side_of(const SceneFillCurve& curve) const {
    // A corner within the outer curve: the border enters the area (or its hole).
    SceneFillCurve outer = curve;
    // With the hole closed, a corner lying in the hole also counts as held. The outline alone
    // would not show that case.
    outer.inner = 0.0;
    for (const Point2& corner : polygon_) {
        if (scene_fill_curve_holds(outer, corner.x, corner.y)) return Side::Across;
    }
    const SceneCurve outline = scene_fill_curve_outline(curve);
    std::vector<std::pair<double, double>> pieces;
    clip_curve(outline, pieces);
    if (pieces.empty()) return Side::Outside;
    double inside = 0.0;
    for (const auto& [s0, s1] : pieces)
        inside += s1 - s0;
    // The small relative slack absorbs rounding in the summed piece lengths, which could otherwise
    // turn a fully inside curve into one that crosses.
    return inside >= outline.sweep * (1.0 - 1e-12) ? Side::Inside : Side::Across;
}

void ClipRegion::clip_segment(Point2 p, Point2 q, std::vector<std::pair<double, double>>& pieces) const {
    pieces.clear();
    if (rectangle_) {
        double t0 = 0.0;
        double t1 = 1.0;
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        const double ps[4] = {-dx, dx, -dy, dy};
        const double qs[4] = {p.x - min_x_, max_x_ - p.x, p.y - min_y_, max_y_ - p.y};
        // Each side either raises the entry t0 or lowers the exit t1. In a box from 0 to 10, a
        // segment from (-5, 5) to (15, 5) enters at 5/20 = 0.25 and leaves at 15/20 = 0.75.
        for (int i = 0; i < 4; ++i) {
            if (ps[i] == 0.0) {
                if (qs[i] < 0.0) return;
                continue;
            }
            const double t = qs[i] / ps[i];
            if (ps[i] < 0.0) {
                t0 = std::fmax(t0, t);
            } else {
                t1 = std::fmin(t1, t);
            }
        }
        // A segment that merely touches a corner has t0 == t1 and is dropped, while a zero-length
        // segment inside the box is kept as (0, 1).
        if (t0 < t1 || (t0 == t1 && dx == 0.0 && dy == 0.0)) pieces.emplace_back(t0, t1);
        return;
    }
    // Every crossing with an edge splits the segment; each part lies wholly inside or outside.
    crossings_.assign({0.0, 1.0});
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    for (std::size_t i = 0, j = polygon_.size() - 1; i < polygon_.size(); j = i++) {
        const Point2& a = polygon_[j];
        const Point2& b = polygon_[i];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double denominator = dx * ey - dy * ex;
        if (denominator == 0.0) continue;
        // t is the position along the segment and u the position along the edge, both from solving
        // p + t·d = a + u·e.
        const double t = ((a.x - p.x) * ey - (a.y - p.y) * ex) / denominator;
        const double u = ((a.x - p.x) * dy - (a.y - p.y) * dx) / denominator;
        if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) crossings_.push_back(t);
    }
    std::sort(crossings_.begin(), crossings_.end());
    for (std::size_t i = 0; i + 1 < crossings_.size(); ++i) {
        const double t0 = crossings_[i];
        const double t1 = crossings_[i + 1];
        if (!(t1 > t0) && !(dx == 0.0 && dy == 0.0)) continue;
        const double mid = (t0 + t1) / 2.0;
        if (!contains(p.x + dx * mid, p.y + dy * mid)) continue;
        // Joins neighbouring parts that are both inside, as after a crossing that does not leave
        // the region. Exact equality works because both values come from the same crossing.
        if (!pieces.empty() && pieces.back().second == t0) {
            pieces.back().second = t1;
        } else {
            pieces.emplace_back(t0, t1);
        }
    }
}

void ClipRegion::clip_curve(const SceneCurve& c, std::vector<std::pair<double, double>>& pieces) const {
    constexpr double TURN = 6.283185307179586;
    pieces.clear();
    crossings_.assign({0.0, c.sweep});
    for (std::size_t i = 0, j = polygon_.size() - 1; i < polygon_.size(); j = i++) {
        const Point2& a = polygon_[j];
        const Point2& b = polygon_[i];
        const double nx = a.y - b.y;
        const double ny = b.x - a.x;
        const double along = nx * nx + ny * ny;
        if (!(along > 0.0)) continue;
        // On the edge's line k·cos t + l·sin t = d, which equals reach·cos(t - phi) = d, hence t =
        // phi ± acos(d / reach). For a unit circle at the origin and the edge from (0.5, -1) to
        // (0.5, 1), k = -2, l = 0 and d = -1, giving t = π ± 2π/3, where x is 0.5.
        const double k = nx * c.ux + ny * c.uy;
        const double l = nx * c.vx + ny * c.vy;
        const double d = nx * (a.x - c.cx) + ny * (a.y - c.cy);
        const double reach = std::hypot(k, l);
        if (!(reach > 0.0) || std::fabs(d) > reach) continue;
        const double phi = std::atan2(l, k);
        const double spread = std::acos(std::clamp(d / reach, -1.0, 1.0));
        for (const double t : {phi + spread, phi - spread}) {
            const double x = c.cx + c.ux * std::cos(t) + c.vx * std::sin(t);
            const double y = c.cy + c.uy * std::cos(t) + c.vy * std::sin(t);
            const double u = ((x - a.x) * ny - (y - a.y) * nx) / along;
            // The slack keeps a meeting at a corner from being missed by both edges. A meeting
            // found twice does no harm, as empty parts are skipped below.
            if (!(u >= -1e-12 && u <= 1.0 + 1e-12)) continue;
            // fmod keeps the sign of its dividend, so a negative offset is moved up one turn to
            // measure forward from the curve's start.
            double s = std::fmod(t - c.start, TURN);
            if (s < 0.0) s += TURN;
            if (s > 0.0 && s < c.sweep) crossings_.push_back(s);
        }
    }
    std::sort(crossings_.begin(), crossings_.end());
    for (std::size_t i = 0; i + 1 < crossings_.size(); ++i) {
        const double s0 = crossings_[i];
        const double s1 = crossings_[i + 1];
        if (!(s1 > s0)) continue;
        const double mid = c.start + (s0 + s1) / 2.0;
        if (!contains(c.cx + c.ux * std::cos(mid) + c.vx * std::sin(mid),
                      c.cy + c.uy * std::cos(mid) + c.vy * std::sin(mid)))
            continue;
        if (!pieces.empty() && pieces.back().second == s0) {
            pieces.back().second = s1;
        } else {
            pieces.emplace_back(s0, s1);
        }
    }
}

void ClipRegion::clip_ring(const std::vector<Point2>& ring, std::vector<Point2>& out) const {
    // Kept per thread: a thread_local would be freed before its array on Windows (see PerThread).
    static platform::PerThread<std::vector<Point2>> inputs;
    std::vector<Point2>& input = inputs.get();
    out = ring;
    const std::vector<Point2> rectangle = {
        {min_x_, min_y_}, {max_x_, min_y_}, {max_x_, max_y_}, {min_x_, max_y_}};
    const std::vector<Point2>& clip = convex_ ? polygon_ : rectangle;
    for (std::size_t i = 0; i < clip.size() && !out.empty(); ++i) {
        const Point2 a = clip[i];
        const Point2 b = clip[(i + 1) % clip.size()];
        const auto side = [&](const Point2& p) {
            return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        };
        // The last result becomes the input of this edge, and swapping reuses both buffers.
        input.swap(out);
        out.clear();
        for (std::size_t k = 0; k < input.size(); ++k) {
            const Point2& cur = input[k];
            const Point2& prev = input[(k + input.size() - 1) % input.size()];
            const double sc = side(cur);
            const double sp = side(prev);
            // Points on the edge's line count as inside. The inside is on the left of a to b,
            // which is why the clip polygon must run counter-clockwise.
            if (sc >= 0.0) {
                if (sp < 0.0) out.push_back(crossing(prev, cur, sp, sc));
                out.push_back(cur);
            } else if (sp >= 0.0) {
                out.push_back(crossing(prev, cur, sp, sc));
            }
        }
    }
}

// Walks the gaps between pieces: (0.25, 0.5) with end 1 leaves (0, 0.25) and (0.5, 1). No pieces
// at all leave the whole of (0, end).
void complement_pieces(std::vector<std::pair<double, double>>& pieces, double end) {
    std::vector<std::pair<double, double>> outside;
    double from = 0.0;
    for (const auto& [t0, t1] : pieces) {
        if (t0 > from) outside.emplace_back(from, t0);
        from = std::fmax(from, t1);
    }
    if (end > from) outside.emplace_back(from, end);
    pieces = std::move(outside);
}

}  // namespace cad
