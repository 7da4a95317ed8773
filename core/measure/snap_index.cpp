#include "core/measure/snap_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/measure/measure.h"
#include "core/platform/page_memory.h"
#include "core/preview/scene/scene_curves.h"

namespace cad {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TURN = 2.0 * PI;
// Levels are this many times coarser than the one below.
constexpr double LEVEL_STEP = 4.0;
// The finest level has about one cell per this many records.
constexpr double RECORDS_PER_CELL = 8.0;
// Cells of the finest level at most, so that a cell's number fits a record's place.
constexpr double MOST_CELLS = 33554432.0;
// Columns or rows of the finest level at most, whatever the drawing's shape.
constexpr double MOST_COLUMNS = 65536.0;
// The most levels, and how a record's place packs its level and its cell in that level.
constexpr std::size_t LEVEL_LIMIT = 24;
constexpr std::uint32_t PLACE_LEVEL_SHIFT = 27;
constexpr std::uint32_t PLACE_CELL_MASK = (std::uint32_t{1} << PLACE_LEVEL_SHIFT) - 1;
constexpr std::uint32_t NO_PLACE = 0xFFFFFFFFu;
// Samples of an ellipse's parameter before its nearest point is refined.
constexpr int ELLIPSE_SAMPLES = 16;
// Halvings of the step around the best sample: 2^-30 of a sixteenth of the sweep.
constexpr int ELLIPSE_REFINEMENTS = 30;

struct Vec {
    double x;
    double y;
};

double point_gap(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// The parameter of the point of segment a-b nearest p, in [0, 1].
double segment_parameter(const SceneSegment& s, double px, double py) {
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0)) return 0.0;
    return std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / length2, 0.0, 1.0);
}

Vec curve_point(const SceneCurve& c, double t) {
    const double cosine = std::cos(t);
    const double sine = std::sin(t);
    return {scene_curve_x(c, cosine, sine), scene_curve_y(c, cosine, sine)};
}

// Whether parameter t lies on the curve's sweep.
bool on_sweep(const SceneCurve& c, double t) {
    if (c.sweep >= TURN - 1e-12) return true;
    double offset = std::fmod(t - c.start, TURN);
    if (offset < 0.0) offset += TURN;
    const double slack = 1e-9;
    return offset <= c.sweep + slack || offset >= TURN - slack;
}

// A circle (or arc): u and v of one length and at right angles.
bool is_round(const SceneCurve& c) {
    const double u = std::hypot(c.ux, c.uy);
    const double v = std::hypot(c.vx, c.vy);
    return u > 0.0 && std::fabs(u - v) <= 1e-9 * u && std::fabs(c.ux * c.vx + c.uy * c.vy) <= 1e-9 * u * v;
}

// The parameter of the point of a round curve in the direction (dx, dy) from its centre.
double round_parameter(const SceneCurve& c, double dx, double dy) {
    return std::atan2(dx * c.vx + dy * c.vy, dx * c.ux + dy * c.uy);
}

// The parameter of the curve's point nearest p.
double curve_nearest_parameter(const SceneCurve& c, double px, double py) {
    const auto at = [&](double t) {
        const Vec q = curve_point(c, t);
        return point_gap(q.x, q.y, px, py);
    };
    const double end = c.start + c.sweep;
    double best = c.start;
    double best_distance = at(c.start);
    if (at(end) < best_distance) {
        best = end;
        best_distance = at(end);
    }
    if (is_round(c)) {
        const double t = round_parameter(c, px - c.cx, py - c.cy);
        if (on_sweep(c, t) && at(t) < best_distance) best = t;
        return best;
    }
    double step = c.sweep / ELLIPSE_SAMPLES;
    for (int i = 1; i < ELLIPSE_SAMPLES; ++i) {
        const double t = c.start + step * i;
        const double d = at(t);
        if (d < best_distance) {
            best = t;
            best_distance = d;
        }
    }
    for (int i = 0; i < ELLIPSE_REFINEMENTS; ++i) {
        step /= 2.0;
        for (const double t : {best - step, best + step}) {
            if (t < c.start || t > end) continue;
            const double d = at(t);
            if (d < best_distance) {
                best = t;
                best_distance = d;
            }
        }
    }
    return best;
}

// The parameters of the quadrant points: where a round curve points along the axes; an ellipse's
// axis ends.
std::vector<double> quadrant_parameters(const SceneCurve& c) {
    std::vector<double> out;
    if (is_round(c)) {
        for (const Vec d : {Vec{1, 0}, Vec{0, 1}, Vec{-1, 0}, Vec{0, -1}})
            out.push_back(round_parameter(c, d.x, d.y));
    } else {
        const double uu = c.ux * c.ux + c.uy * c.uy;
        const double vv = c.vx * c.vx + c.vy * c.vy;
        const double uv = c.ux * c.vx + c.uy * c.vy;
        const double t0 = 0.5 * std::atan2(2.0 * uv, uu - vv);
        for (int k = 0; k < 4; ++k)
            out.push_back(t0 + k * PI / 2.0);
    }
    return out;
}

bool hidden_row(const SnapQuery& q, std::uint32_t row) {
    return row < q.hidden.size() && q.hidden[row] != 0;
}

}  // namespace

double segment_distance(const SceneSegment& s, double x, double y) {
    const double t = segment_parameter(s, x, y);
    return point_gap(s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1), x, y);
}

double curve_distance(const SceneCurve& c, double x, double y) {
    const Vec n = curve_point(c, curve_nearest_parameter(c, x, y));
    return point_gap(n.x, n.y, x, y);
}

SnapIndex::SnapIndex(const PreviewSnapshot& snapshot, std::vector<SnapPoint> points)
    : snapshot_(snapshot), points_(std::move(points)) {
    const std::vector<SceneTextAnchor>& anchors = snapshot.text_anchors;
    // The lines of one text follow each other with one anchor; a layout's paper texts and those its
    // viewports show are numbered by walks of their own, so the point is compared too.
    const SceneTextAnchor* last = nullptr;
    for (std::size_t i = 0; i < snapshot.texts.size() && i < anchors.size(); ++i) {
        const SceneTextAnchor& a = anchors[i];
        if (a.entity_handle == 0 || !std::isfinite(a.anchor_x) || !std::isfinite(a.anchor_y)) continue;
        if (last != nullptr && last->ordinal == a.ordinal && last->entity_handle == a.entity_handle &&
            last->anchor_x == a.anchor_x && last->anchor_y == a.anchor_y)
            continue;
        last = &a;
        anchored_texts_.push_back(static_cast<std::uint32_t>(i));
    }
    const std::uint64_t total = static_cast<std::uint64_t>(snapshot.segments.size()) +
                                snapshot.curves.size() + anchored_texts_.size() + points_.size();
    if (total >= std::numeric_limits<std::uint32_t>::max()) return;
    record_count_ = static_cast<std::size_t>(total);
    const auto ids = static_cast<std::uint32_t>(total);

    // The box of everything: the snapshot's drawn extents and the points, which may lie beyond them.
    double x0 = snapshot.min_x;
    double y0 = snapshot.min_y;
    double x1 = snapshot.max_x;
    double y1 = snapshot.max_y;
    for (const SnapPoint& p : points_) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x0 > x1 ||
        y0 > y1)
        return;
    origin_x_ = x0;
    origin_y_ = y0;
    const double width = x1 - x0;
    const double height = y1 - y0;
    const double size = std::max(width, height);
    const double cells = std::clamp(static_cast<double>(ids) / RECORDS_PER_CELL, 1.0, MOST_CELLS);
    double cell = std::max(std::sqrt(width * height / cells), size / MOST_COLUMNS);
    if (!(cell > 0.0) || !std::isfinite(cell)) cell = size > 0.0 && std::isfinite(size) ? size : 1.0;
    for (;;) {
        Level level;
        level.cell = cell;
        level.columns = static_cast<std::uint32_t>(std::min(width / cell, MOST_COLUMNS)) + 1;
        level.rows = static_cast<std::uint32_t>(std::min(height / cell, MOST_COLUMNS)) + 1;
        levels_.push_back(std::move(level));
        if (cell >= size || levels_.size() >= LEVEL_LIMIT) break;
        cell *= LEVEL_STEP;
    }

    // Each record in the level whose cells are at least its size (the top level holds the rest), in
    // the cell of its lower corner: its place worked out once, then counted and placed by it. A
    // record beyond the box (the extents leave out nothing drawn, but a record outside them would)
    // lies in the border cells.
    const auto top = static_cast<std::uint32_t>(levels_.size() - 1);
    // Large arrays are filled on huge pages where the system gives them: a fault per 2 MiB, not 4 KiB.
    std::vector<std::uint32_t> places;
    places.reserve(ids);
    platform::advise_large_array(places.data(), places.capacity() * sizeof(std::uint32_t));
    places.assign(ids, NO_PLACE);
    const auto place = [&](std::uint32_t id, double bx0, double by0, double bx1, double by1) {
        if (!(bx0 <= bx1) || !(by0 <= by1) || !std::isfinite(bx1 - bx0) || !std::isfinite(by1 - by0)) return;
        const double extent = std::max(bx1 - bx0, by1 - by0);
        std::uint32_t k = 0;
        while (k < top && levels_[k].cell < extent)
            ++k;
        const Level& level = levels_[k];
        const double cx =
            std::clamp((bx0 - origin_x_) / level.cell, 0.0, static_cast<double>(level.columns - 1));
        const double cy =
            std::clamp((by0 - origin_y_) / level.cell, 0.0, static_cast<double>(level.rows - 1));
        places[id] = k << PLACE_LEVEL_SHIFT |
                     (static_cast<std::uint32_t>(cy) * level.columns + static_cast<std::uint32_t>(cx));
    };
    // The segments, the bulk of most scenes, straight from their array; the rest through their boxes.
    for (std::size_t i = 0; i < snapshot.segments.size(); ++i) {
        const SceneSegment& g = snapshot.segments[i];
        place(static_cast<std::uint32_t>(i), std::min(g.x1, g.x2), std::min(g.y1, g.y2), std::max(g.x1, g.x2),
              std::max(g.y1, g.y2));
    }
    for (auto id = static_cast<std::uint32_t>(snapshot.segments.size()); id < ids; ++id) {
        double bx0, by0, bx1, by1;
        if (box_of(id, bx0, by0, bx1, by1)) place(id, bx0, by0, bx1, by1);
    }
    for (Level& level : levels_)
        level.starts.assign(static_cast<std::size_t>(level.columns) * level.rows + 1, 0);
    for (const std::uint32_t place : places) {
        if (place != NO_PLACE) ++levels_[place >> PLACE_LEVEL_SHIFT].starts[(place & PLACE_CELL_MASK) + 1];
    }
    for (Level& level : levels_) {
        for (std::size_t i = 1; i < level.starts.size(); ++i)
            level.starts[i] += level.starts[i - 1];
        level.records.reserve(level.starts.back());
        platform::advise_large_array(level.records.data(), level.records.capacity() * sizeof(std::uint32_t));
        level.records.resize(level.starts.back());
    }
    // The counts become each cell's next free slot, then its end, which is the next cell's start.
    for (std::uint32_t id = 0; id < ids; ++id) {
        const std::uint32_t place = places[id];
        if (place == NO_PLACE) continue;
        Level& level = levels_[place >> PLACE_LEVEL_SHIFT];
        level.records[level.starts[place & PLACE_CELL_MASK]++] = id;
    }
    for (Level& level : levels_) {
        for (std::size_t i = level.starts.size() - 1; i > 0; --i)
            level.starts[i] = level.starts[i - 1];
        level.starts[0] = 0;
    }
}

bool SnapIndex::box_of(std::uint32_t id, double& x0, double& y0, double& x1, double& y1) const {
    const std::size_t segments = snapshot_.segments.size();
    const std::size_t curves = snapshot_.curves.size();
    if (id < segments) {
        const SceneSegment& s = snapshot_.segments[id];
        x0 = std::min(s.x1, s.x2);
        x1 = std::max(s.x1, s.x2);
        y0 = std::min(s.y1, s.y2);
        y1 = std::max(s.y1, s.y2);
    } else if (id - segments < curves) {
        const SceneExtents e = scene_curve_extents(snapshot_.curves[id - segments]);
        x0 = e.min_x;
        y0 = e.min_y;
        x1 = e.max_x;
        y1 = e.max_y;
    } else if (id - segments - curves < anchored_texts_.size()) {
        const SceneTextAnchor& a = snapshot_.text_anchors[anchored_texts_[id - segments - curves]];
        x0 = x1 = a.anchor_x;
        y0 = y1 = a.anchor_y;
    } else {
        const SnapPoint& p = points_[id - segments - curves - anchored_texts_.size()];
        x0 = x1 = p.x;
        y0 = y1 = p.y;
    }
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && x0 <= x1 &&
           y0 <= y1;
}

std::uint32_t SnapIndex::layer_of(std::uint32_t id) const {
    const std::size_t segments = snapshot_.segments.size();
    const std::size_t curves = snapshot_.curves.size();
    if (id < segments) return snapshot_.segments[id].layer;
    if (id - segments < curves) return snapshot_.curves[id - segments].layer;
    if (id - segments - curves < anchored_texts_.size())
        return snapshot_.texts[anchored_texts_[id - segments - curves]].layer;
    return points_[id - segments - curves - anchored_texts_.size()].layer;
}

std::uint64_t SnapIndex::bytes() const {
    std::uint64_t total = sizeof(*this) + points_.capacity() * sizeof(SnapPoint) +
                          anchored_texts_.capacity() * sizeof(std::uint32_t);
    for (const Level& level : levels_)
        total += (level.starts.capacity() + level.records.capacity()) * sizeof(std::uint32_t) + sizeof(Level);
    return total;
}

std::vector<SnapCandidate> SnapIndex::query(const SnapQuery& q) const {
    std::vector<SnapCandidate> out;
    if (levels_.empty() || !(q.aperture >= 0.0) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
        !std::isfinite(q.aperture))
        return out;
    const double r = q.aperture;
    const std::size_t segment_count = snapshot_.segments.size();
    const std::size_t curve_count = snapshot_.curves.size();
    const auto add = [&](std::uint32_t kind, double x, double y, SnapSource source, std::uint32_t record,
                         Handle handle) {
        if ((q.kinds & kind) == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
        const double d = point_gap(x, y, q.x, q.y);
        if (d <= r) out.push_back({x, y, d, kind, source, record, handle});
    };
    // Segments near the cursor, for crossings: (distance, index).
    std::vector<std::pair<double, std::uint32_t>> near_segments;

    const auto visit = [&](std::uint32_t id) {
        double bx0, by0, bx1, by1;
        if (!box_of(id, bx0, by0, bx1, by1)) return;
        if (bx0 > q.x + r || bx1 < q.x - r || by0 > q.y + r || by1 < q.y - r) return;
        if (hidden_row(q, layer_of(id))) return;
        if (id < segment_count) {
            const SceneSegment& s = snapshot_.segments[id];
            const double t = segment_parameter(s, q.x, q.y);
            const double nx = s.x1 + t * (s.x2 - s.x1);
            const double ny = s.y1 + t * (s.y2 - s.y1);
            const double d = point_gap(nx, ny, q.x, q.y);
            if (d > r) return;
            add(PREVIEW_SNAP_ENDPOINT, s.x1, s.y1, SnapSource::Segment, id, 0);
            add(PREVIEW_SNAP_ENDPOINT, s.x2, s.y2, SnapSource::Segment, id, 0);
            add(PREVIEW_SNAP_MIDPOINT, (s.x1 + s.x2) / 2.0, (s.y1 + s.y2) / 2.0, SnapSource::Segment, id, 0);
            add(PREVIEW_SNAP_NEAREST, nx, ny, SnapSource::Segment, id, 0);
            if (q.has_last) {
                const double dx = s.x2 - s.x1;
                const double dy = s.y2 - s.y1;
                const double length2 = dx * dx + dy * dy;
                if (length2 > 0.0) {
                    const double f = ((q.last_x - s.x1) * dx + (q.last_y - s.y1) * dy) / length2;
                    if (f >= 0.0 && f <= 1.0)
                        add(PREVIEW_SNAP_PERPENDICULAR, s.x1 + f * dx, s.y1 + f * dy, SnapSource::Segment, id,
                            0);
                }
            }
            near_segments.emplace_back(d, id);
        } else if (id - segment_count < curve_count) {
            const auto index = static_cast<std::uint32_t>(id - segment_count);
            const SceneCurve& c = snapshot_.curves[index];
            const double t = curve_nearest_parameter(c, q.x, q.y);
            const Vec n = curve_point(c, t);
            const bool near_curve = point_gap(n.x, n.y, q.x, q.y) <= r;
            // The centre shows when the cursor is on the curve, as well as at the centre itself.
            if ((q.kinds & PREVIEW_SNAP_CENTER) != 0 &&
                (near_curve || point_gap(c.cx, c.cy, q.x, q.y) <= r)) {
                out.push_back({c.cx, c.cy, point_gap(c.cx, c.cy, q.x, q.y), PREVIEW_SNAP_CENTER,
                               SnapSource::Curve, index, 0});
            }
            if (!near_curve) return;
            add(PREVIEW_SNAP_NEAREST, n.x, n.y, SnapSource::Curve, index, 0);
            if ((q.kinds & PREVIEW_SNAP_QUADRANT) != 0) {
                for (const double p : quadrant_parameters(c)) {
                    if (!on_sweep(c, p)) continue;
                    const Vec a = curve_point(c, p);
                    add(PREVIEW_SNAP_QUADRANT, a.x, a.y, SnapSource::Curve, index, 0);
                }
            }
            if (c.sweep < TURN - 1e-12) {
                const Vec a = curve_point(c, c.start);
                const Vec b = curve_point(c, c.start + c.sweep);
                const Vec m = curve_point(c, c.start + c.sweep / 2.0);
                add(PREVIEW_SNAP_ENDPOINT, a.x, a.y, SnapSource::Curve, index, 0);
                add(PREVIEW_SNAP_ENDPOINT, b.x, b.y, SnapSource::Curve, index, 0);
                add(PREVIEW_SNAP_MIDPOINT, m.x, m.y, SnapSource::Curve, index, 0);
            }
            if (q.has_last && is_round(c)) {
                const double dx = q.last_x - c.cx;
                const double dy = q.last_y - c.cy;
                if (dx != 0.0 || dy != 0.0) {
                    for (const double sign : {1.0, -1.0}) {
                        const double p = round_parameter(c, sign * dx, sign * dy);
                        if (!on_sweep(c, p)) continue;
                        const Vec a = curve_point(c, p);
                        add(PREVIEW_SNAP_PERPENDICULAR, a.x, a.y, SnapSource::Curve, index, 0);
                    }
                }
            }
        } else if (id - segment_count - curve_count < anchored_texts_.size()) {
            const std::uint32_t text = anchored_texts_[id - segment_count - curve_count];
            const SceneTextAnchor& a = snapshot_.text_anchors[text];
            add(PREVIEW_SNAP_INSERTION, a.anchor_x, a.anchor_y, SnapSource::Text, text, a.entity_handle);
        } else {
            const auto index =
                static_cast<std::uint32_t>(id - segment_count - curve_count - anchored_texts_.size());
            const SnapPoint& p = points_[index];
            add(p.source == SnapSource::Point ? PREVIEW_SNAP_NODE : PREVIEW_SNAP_INSERTION, p.x, p.y,
                p.source, index, p.handle);
        }
    };

    // Level by level, the coarsest first, each with its share of the records a query tests (and what
    // the levels before it left), the cells in rings around the cursor's cell, nearest first.
    std::uint64_t left = 0;
    for (std::size_t k = levels_.size(); k-- > 0;) {
        const Level& level = levels_[k];
        left += SNAP_QUERY_RECORDS / levels_.size();
        // A record lies in the cell of its lower corner and reaches at most one cell beyond it.
        const auto cell_of = [&](double value, double origin, std::uint32_t count) -> std::int64_t {
            const double c = std::floor((value - origin) / level.cell);
            return static_cast<std::int64_t>(std::clamp(c, -1.0, static_cast<double>(count)));
        };
        const std::int64_t cx0 =
            std::max<std::int64_t>(0, cell_of(q.x - r - level.cell, origin_x_, level.columns));
        const std::int64_t cx1 =
            std::min<std::int64_t>(level.columns - 1, cell_of(q.x + r, origin_x_, level.columns));
        const std::int64_t cy0 =
            std::max<std::int64_t>(0, cell_of(q.y - r - level.cell, origin_y_, level.rows));
        const std::int64_t cy1 =
            std::min<std::int64_t>(level.rows - 1, cell_of(q.y + r, origin_y_, level.rows));
        if (cx0 > cx1 || cy0 > cy1) continue;
        const std::int64_t mx = std::clamp<std::int64_t>(cell_of(q.x, origin_x_, level.columns), cx0, cx1);
        const std::int64_t my = std::clamp<std::int64_t>(cell_of(q.y, origin_y_, level.rows), cy0, cy1);
        std::uint64_t cells_read = 0;
        const auto read_cell = [&](std::int64_t column, std::int64_t row) {
            ++cells_read;
            const std::size_t at =
                static_cast<std::size_t>(row) * level.columns + static_cast<std::size_t>(column);
            for (std::uint32_t i = level.starts[at]; i < level.starts[at + 1] && left > 0; ++i, --left)
                visit(level.records[i]);
        };
        const std::int64_t rings = std::max(std::max(mx - cx0, cx1 - mx), std::max(my - cy0, cy1 - my));
        for (std::int64_t d = 0; d <= rings && left > 0 && cells_read < SNAP_QUERY_CELLS; ++d) {
            for (std::int64_t row = std::max(cy0, my - d); row <= std::min(cy1, my + d); ++row) {
                if (row == my - d || row == my + d) {
                    for (std::int64_t column = std::max(cx0, mx - d); column <= std::min(cx1, mx + d);
                         ++column)
                        read_cell(column, row);
                } else {
                    if (mx - d >= cx0) read_cell(mx - d, row);
                    if (mx + d <= cx1) read_cell(mx + d, row);
                }
            }
        }
    }

    // Crossings of the segments nearest the cursor.
    if ((q.kinds & PREVIEW_SNAP_INTERSECTION) != 0 && near_segments.size() >= 2) {
        if (near_segments.size() > SNAP_INTERSECTION_SEGMENTS) {
            std::nth_element(near_segments.begin(), near_segments.begin() + SNAP_INTERSECTION_SEGMENTS,
                             near_segments.end());
            near_segments.resize(SNAP_INTERSECTION_SEGMENTS);
        }
        for (std::size_t i = 0; i < near_segments.size(); ++i) {
            const SceneSegment& a = snapshot_.segments[near_segments[i].second];
            for (std::size_t j = i + 1; j < near_segments.size(); ++j) {
                const SceneSegment& b = snapshot_.segments[near_segments[j].second];
                const double rx = a.x2 - a.x1;
                const double ry = a.y2 - a.y1;
                const double sx = b.x2 - b.x1;
                const double sy = b.y2 - b.y1;
                const double cross = rx * sy - ry * sx;
                const double scale = std::hypot(rx, ry) * std::hypot(sx, sy);
                if (!(std::fabs(cross) > 1e-12 * scale)) continue;
                const double t = ((b.x1 - a.x1) * sy - (b.y1 - a.y1) * sx) / cross;
                const double u = ((b.x1 - a.x1) * ry - (b.y1 - a.y1) * rx) / cross;
                const double slack = 1e-9;
                if (t < -slack || t > 1.0 + slack || u < -slack || u > 1.0 + slack) continue;
                add(PREVIEW_SNAP_INTERSECTION, a.x1 + t * rx, a.y1 + t * ry, SnapSource::Segment,
                    near_segments[i].second, 0);
            }
        }
    }

    // Best first: the nearest, a nearest-point candidate after every other kind; one of each kind
    // at one place.
    const auto better = [](const SnapCandidate& a, const SnapCandidate& b) {
        const bool an = a.kind == PREVIEW_SNAP_NEAREST;
        const bool bn = b.kind == PREVIEW_SNAP_NEAREST;
        if (an != bn) return bn;
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    };
    const std::size_t kept = std::min(out.size(), SNAP_CANDIDATE_LIMIT);
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), better);
    out.resize(kept);
    std::vector<SnapCandidate> unique;
    unique.reserve(out.size());
    for (const SnapCandidate& c : out) {
        if (!unique.empty() && unique.back().kind == c.kind && unique.back().x == c.x &&
            unique.back().y == c.y)
            continue;
        unique.push_back(c);
    }
    return unique;
}

}  // namespace cad
