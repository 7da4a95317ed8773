/*
 * Turns the edges of each hatch boundary path into lists of points and joins those lists end to
 * end into rings. Within a path, a chain starts from one piece and grows by attaching the nearest
 * free piece end to either of its own ends. That nearest end comes from a linear scan or from a
 * k-d tree over the piece ends; both break ties alike, so they choose the same piece. The joiner's
 * list of remaining pieces and the tree must change together. One work budget is shared by all
 * paths, and running out discards the rings already built.
 */
#include "core/preview/scene/hatch_rings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <utility>

#include "core/geometry/bulge_arc.h"
#include "core/geometry/space/cubic_interpolation.h"
#include "core/geometry/space/nurbs.h"

namespace cad {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
// One step is 5.625 degrees, so a half turn takes 32 steps and a full turn 64.
constexpr double HATCH_ARC_STEP = std::numbers::pi / 32.0;
// End points nearer than this (squared) are joined while the chains are grown with tolerance.
constexpr double JOIN_TOLERANCE_SQUARED = 0.001;
// A piece's first (or last) point this close (squared) to the chain's end is not repeated.
constexpr double SAME_POINT_SQUARED = 1e-18;
// A plain distance, unlike the two squared limits above.
constexpr double RING_CLOSE_DISTANCE = 1e-7;
// Repeated additions of 2π that can still lift a negative sweep; beyond them the sweep is
// reduced with fmod, so that a huge negative sweep cannot loop without end.
constexpr int SWEEP_LIFT_LIMIT = 64;

bool finite_point(const Point2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double distance_squared(const Point2& query, const Point2& p) {
    const double dx = p.x - query.x;
    const double dy = p.y - query.y;
    return dx * dx + dy * dy;
}

// Steps of an arc edge or bulge segment: ceil(|sweep| / (π/32)) within 8 … 128; NaN gives 8.
std::size_t arc_pieces(double sweep) {
    const double n = std::ceil(std::fabs(sweep) / HATCH_ARC_STEP);
    // The negated comparison also catches NaN, for which n >= 8 is false, so it does not reach the
    // cast below. An infinite sweep is stopped by the upper limit. A quarter turn gives 16.
    if (!(n >= 8.0)) return 8;
    if (n > 128.0) return 128;
    return static_cast<std::size_t>(n);
}

// a₁ − a₀, lifted by whole turns until it is not negative.
double non_negative_sweep(double start, double end) {
    // From 350 to 10 degrees the difference is -340, and one added turn makes it 20. A positive
    // sweep of more than a full turn is left as it is.
    double sweep = end - start;
    for (int i = 0; i < SWEEP_LIFT_LIMIT && sweep < 0.0; ++i)
        sweep += TWO_PI;
    if (sweep < 0.0) {
        // fmod keeps the sign of the sweep, so the result lies above -2π and a single added turn
        // is enough. An infinite sweep becomes NaN here, which arc_pieces answers with 8 steps.
        sweep = std::fmod(sweep, TWO_PI);
        if (sweep < 0.0) sweep += TWO_PI;
    }
    return sweep;
}

// Samples n + 1 points at equal angle steps, both ends included; `point_at` turns an angle into a
// point, so circles and ellipses share this code.
template <class PointAt>
BoundaryPiece arc_piece(double start_angle, double end_angle, bool counter_clockwise, PointAt point_at) {
    // The angles of a clockwise edge are taken as mirrored: from 0 to 90 degrees it is sampled
    // from 270 up to 360. The angle still increases, so such a piece runs from the edge's end to
    // its start, which the joiner copes with because it can attach a piece reversed.
    const double start = counter_clockwise ? start_angle : TWO_PI - end_angle;
    const double sweep = non_negative_sweep(start_angle, end_angle);
    const std::size_t n = arc_pieces(sweep);
    BoundaryPiece piece;
    piece.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const double angle = start + static_cast<double>(i) * sweep / static_cast<double>(n);
        piece.push_back(point_at(angle));
    }
    return piece;
}

// A segment adds its points after the start, which the segment before it has already stored. A
// closed polyline has one segment per vertex, the last wrapping round to vertex 0, so three finite
// vertices without bulges give four points. An open polyline of one vertex gives an empty piece.
BoundaryPiece polyline_piece(const HatchPolylineEdge& edge) {
    BoundaryPiece piece;
    const std::size_t n = edge.vertices.size();
    if (n == 0) return piece;
    const std::size_t segments = edge.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const HatchPolylineVertex& from = edge.vertices[i];
        const HatchPolylineVertex& to = edge.vertices[(i + 1) % n];
        // A bad coordinate drops the segments on both sides of its vertex; a bad bulge drops just
        // the segment that starts there.
        if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
            !std::isfinite(to.y) || !std::isfinite(from.bulge)) {
            continue;
        }
        // Tested on the piece and not on i, because earlier segments may have been skipped and the
        // first one kept must still store its start point.
        const bool skip_first = !piece.empty();
        if (from.bulge == 0.0) {
            if (!skip_first) piece.push_back({from.x, from.y});
            piece.push_back({to.x, to.y});
            continue;
        }
        const std::optional<BulgeArc> arc = bulge_arc_from_points({from.x, from.y}, {to.x, to.y}, from.bulge);
        if (!arc) {
            // Equal end points: the one point.
            if (!skip_first) piece.push_back({from.x, from.y});
            continue;
        }
        // The bulge is the tangent of a quarter of the arc's angle. A bulge of 1 is a half circle
        // in 32 steps; a bulge of 0.1 sweeps about 0.4 radians, which would need 5 steps and is
        // raised to 8.
        const std::size_t k = arc_pieces(4.0 * std::atan(from.bulge));
        for (std::size_t j = skip_first ? 1 : 0; j <= k; ++j)
            piece.push_back(bulge_arc_point_at(*arc, static_cast<double>(j) / static_cast<double>(k)));
    }
    return piece;
}

BoundaryPiece spline_piece(const HatchSplineEdge& edge) {
    BoundaryPiece piece;
    const std::size_t count = edge.control_points.size();
    // A curve of this degree needs at least degree + 1 control points; with fewer, the fit points
    // are used instead. If the curve cannot be built from enough control points, the result is an
    // empty piece and the fit points are not tried.
    if (count > 1 && edge.degree > 0 && count > edge.degree) {
        std::vector<Point3> control_points;
        control_points.reserve(count);
        for (const HatchSplineControlPoint& p : edge.control_points)
            control_points.push_back({p.x, p.y, 0.0});
        std::optional<std::vector<double>> weights;
        if (edge.rational) {
            weights.emplace();
            weights->reserve(count);
            // A weight of nearly zero is replaced by 1, as if the point had no weight of its own;
            // negative weights pass through unchanged.
            for (const HatchSplineControlPoint& p : edge.control_points)
                weights->push_back(std::fabs(p.weight) < 1e-12 ? 1.0 : p.weight);
        }
        const std::optional<NurbsCurve> curve =
            nurbs_curve_new(edge.degree, std::move(control_points), edge.knots, std::move(weights));
        if (!curve) return piece;
        const std::vector<Point3> points = nurbs_sample_adaptive(*curve, NURBS_HATCH_EDGE_TOLERANCE);
        piece.reserve(points.size());
        for (const Point3& p : points)
            piece.push_back({p.x, p.y});
        return piece;
    }
    // Fit points alone: the cubic through them, sampled like the curve of control points.
    std::vector<Point3> fit_points;
    fit_points.reserve(edge.fit_points.size());
    for (const Point2& p : edge.fit_points)
        fit_points.push_back({p.x, p.y, 0.0});
    const std::optional<NurbsCurve> fitted =
        nurbs_interpolate_cubic(fit_points, {edge.start_tangent.x, edge.start_tangent.y, 0.0},
                                {edge.end_tangent.x, edge.end_tangent.y, 0.0}, edge.periodic);
    // Without a cubic, the fit points themselves serve as a polyline.
    if (!fitted) return edge.fit_points;
    const std::vector<Point3> points = nurbs_sample_adaptive(*fitted, NURBS_HATCH_EDGE_TOLERANCE);
    piece.reserve(points.size());
    for (const Point3& p : points)
        piece.push_back({p.x, p.y});
    return piece;
}

// Doubles in IEEE total order, as signed integers.
std::int64_t total_order_key(double value) {
    // Negative doubles grow in magnitude as their bits grow, so flipping the lower 63 bits
    // reverses their order. For example -0.0 becomes -1 and 0.0 stays 0, so the two zeros get
    // distinct keys.
    const std::int64_t bits = std::bit_cast<std::int64_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// One end of a piece as the tree is built: flag 0 is its front point, 1 its back point.
struct IndexItem {
    Point2 point;
    std::size_t piece = 0;
    std::uint8_t end_flag = 0;
};

// The tree splits by x at even depths and by y at odd ones.
double axis_of(const Point2& p, std::size_t depth) {
    return depth % 2 == 0 ? p.x : p.y;
}

// Squared distance from the query to the node's box, 0 inside it.
double box_distance_squared(const BoundaryIndexNode& node, const Point2& q) {
    // For a box from (0, 0) to (2, 2) and the query (5, 6) this gives 3² + 4² = 25. No point
    // inside the box can be nearer, which is what lets the search skip a subtree.
    double dx = 0.0;
    if (q.x < node.min_x)
        dx = node.min_x - q.x;
    else if (q.x > node.max_x)
        dx = q.x - node.max_x;
    double dy = 0.0;
    if (q.y < node.min_y)
        dy = node.min_y - q.y;
    else if (q.y > node.max_y)
        dy = q.y - node.max_y;
    return dx * dx + dy * dy;
}

// Builds the subtree over `items` at `depth`; its node number.
std::size_t boundary_index_split(BoundaryEdgeIndex& index, std::span<IndexItem> items, std::size_t depth,
                                 std::size_t parent) {
    if (items.empty()) return BOUNDARY_INDEX_NONE;
    // The median becomes the node and the two halves its subtrees, so the depth, and with it the
    // recursion, grows with the logarithm of the item count.
    const std::size_t middle = items.size() / 2;
    std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(middle), items.end(),
                     [depth](const IndexItem& a, const IndexItem& b) {
                         return total_order_key(axis_of(a.point, depth)) <
                                total_order_key(axis_of(b.point, depth));
                     });
    const IndexItem item = items[middle];
    const std::size_t number = index.nodes.size();
    BoundaryIndexNode node;
    node.min_x = node.max_x = item.point.x;
    node.min_y = node.max_y = item.point.y;
    node.parent = parent;
    // The value is the piece's position in the joiner's list of remaining pieces. It starts as the
    // piece number because that list starts with piece i at position i.
    node.value = item.piece;
    node.subtree_min = item.piece;
    node.point = item.point;
    node.end_flag = item.end_flag;
    index.nodes.push_back(node);
    // Remembers where both ends of a piece sit, so that boundary_index_mark_used can reach them
    // without a search.
    index.endpoint_nodes[item.piece][item.end_flag] = number;

    const std::size_t left = boundary_index_split(index, items.first(middle), depth + 1, number);
    const std::size_t right = boundary_index_split(index, items.subspan(middle + 1), depth + 1, number);
    // Taken after both recursive calls, since they append to the nodes and a reallocation would
    // leave an earlier reference dangling.
    BoundaryIndexNode& built = index.nodes[number];
    built.left = left;
    built.right = right;
    for (const std::size_t child : {left, right}) {
        if (child == BOUNDARY_INDEX_NONE) continue;
        const BoundaryIndexNode& c = index.nodes[child];
        built.min_x = std::min(built.min_x, c.min_x);
        built.min_y = std::min(built.min_y, c.min_y);
        built.max_x = std::max(built.max_x, c.max_x);
        built.max_y = std::max(built.max_y, c.max_y);
        built.subtree_min = std::min(built.subtree_min, c.subtree_min);
    }
    return number;
}

// A missing child counts like a taken piece. The minimum works because BOUNDARY_INDEX_NONE is
// expected to compare greater than a real position.
std::size_t child_min(const BoundaryEdgeIndex& index, std::size_t child) {
    return child == BOUNDARY_INDEX_NONE ? BOUNDARY_INDEX_NONE : index.nodes[child].subtree_min;
}

// The greedy joining of one path's pieces.
class PieceJoiner {
public:
    // Positions in `remaining_` identify the free pieces. There is no index when the work asks for
    // plain scans or when boundary_index_build declines, and best() then scans. The pieces must
    // not be empty, since their front and back points are read.
    PieceJoiner(std::span<const BoundaryPiece> pieces, HatchWork& work) : pieces_(pieces), work_(work) {
        remaining_.resize(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
            remaining_[i] = i;
        if (!work.plain_scan_only) index_ = boundary_index_build(pieces);
    }

    bool empty() const { return remaining_.empty(); }

    // Starts a chain with the piece at position 0.
    void start_chain(std::deque<Point2>& chain) {
        // Refers to the piece itself and not to the slot in the list, so it stays valid through
        // remove_at.
        const BoundaryPiece& piece = pieces_[remaining_[0]];
        remove_at(0);
        chain.assign(piece.begin(), piece.end());
    }

    // The best attachment to the chain; false when the work ran out.
    bool best(const std::deque<Point2>& chain, std::optional<BoundaryCandidate>& best) {
        // The kind tells which ends meet: 0 is chain back to piece front, 1 back to back, 2 chain
        // front to piece back, 3 front to front. The chain must hold a point.
        best.reset();
        const Point2 back = chain.back();
        const Point2 front = chain.front();
        if (index_) {
            // The second search starts with the best of the first, so it prunes against it and the
            // result covers both chain ends.
            return boundary_index_nearest(*index_, index_->root, back, 0, best, work_) &&
                   boundary_index_nearest(*index_, index_->root, front, 1, best, work_);
        }
        for (std::size_t position = 0; position < remaining_.size(); ++position) {
            if (!work_.spend()) return false;
            const BoundaryPiece& piece = pieces_[remaining_[position]];
            const double distances[4] = {
                distance_squared(back, piece.front()), distance_squared(back, piece.back()),
                distance_squared(front, piece.back()), distance_squared(front, piece.front())};
            for (std::uint8_t kind = 0; kind < 4; ++kind) {
                const double d = distances[kind];
                // A NaN stored as the first best could not be beaten by a later distance, because
                // comparisons with it are false.
                if (std::isnan(d)) continue;
                // The strict comparison keeps the earlier candidate on a tie: the lower position,
                // then the lower kind. The tree search follows the same order.
                if (!best || d < best->distance_squared) best = BoundaryCandidate{d, position, kind};
            }
        }
        return true;
    }

    // Takes the piece at `position` and attaches it as `kind` says.
    void attach(std::deque<Point2>& chain, std::size_t position, std::uint8_t kind) {
        // Looked up before remove_at, which puts another piece at this position.
        const BoundaryPiece& piece = pieces_[remaining_[position]];
        remove_at(position);
        const bool reversed = kind == 1 || kind == 3;
        if (kind < 2) {
            const Point2 first = reversed ? piece.back() : piece.front();
            // With chain A, B and piece C, B attached as kind 1, the piece is read backwards and
            // its B is skipped, giving A, B, C. Ends more than 1e-9 apart are both kept, so a
            // wider gap is bridged by a straight segment.
            const bool skip = distance_squared(chain.back(), first) <= SAME_POINT_SQUARED;
            if (reversed) {
                auto from = piece.rbegin() + (skip ? 1 : 0);
                chain.insert(chain.end(), from, piece.rend());
            } else {
                auto from = piece.begin() + (skip ? 1 : 0);
                chain.insert(chain.end(), from, piece.end());
            }
        } else {
            const Point2 last = reversed ? piece.front() : piece.back();
            const bool skip = distance_squared(chain.front(), last) <= SAME_POINT_SQUARED;
            if (reversed) {
                // Read backwards, the piece ends with its front point, the one that meets the
                // chain, so the shared point is left out at this end of the range.
                auto to = piece.rend() - (skip ? 1 : 0);
                chain.insert(chain.begin(), piece.rbegin(), to);
            } else {
                auto to = piece.end() - (skip ? 1 : 0);
                chain.insert(chain.begin(), piece.begin(), to);
            }
        }
    }

private:
    // Moves the last piece into the gap; the index learns both changes.
    void remove_at(std::size_t position) {
        // Removing position 1 from pieces 0, 1, 2, 3 leaves 0, 3, 2: piece 1 is marked as taken
        // and piece 3 gets the value 1. Without the second change the tree would return a position
        // that is stale.
        const std::size_t taken = remaining_[position];
        const std::size_t last = remaining_.size() - 1;
        remaining_[position] = remaining_[last];
        remaining_.pop_back();
        if (index_) {
            boundary_index_mark_used(*index_, taken, BOUNDARY_INDEX_NONE);
            // When the last piece itself is removed, the position lies past the end after the pop,
            // and no other piece has moved.
            if (position != last) boundary_index_mark_used(*index_, remaining_[position], position);
        }
    }

    std::span<const BoundaryPiece> pieces_;
    HatchWork& work_;
    std::vector<std::size_t> remaining_;
    std::optional<BoundaryEdgeIndex> index_;
};

// Step 7: a chain of three points or more becomes a ring, closed when its ends lie apart.
void store_ring(std::deque<Point2>& chain, std::vector<BoundaryRing>& rings) {
    // Two points or fewer enclose no area, so the chain is dropped without an error.
    if (chain.size() < 3) return;
    BoundaryRing ring(chain.begin(), chain.end());
    const Point2 first = ring.front();
    const Point2 last = ring.back();
    // A triangle of three separate corners gets a fourth point equal to its first; ends within the
    // limit are left as they are.
    if (std::hypot(last.x - first.x, last.y - first.y) > RING_CLOSE_DISTANCE) ring.push_back(first);
    rings.push_back(std::move(ring));
}

// Steps 4 to 7 for one path's pieces; false when the work ran out.
bool join_path(std::span<const BoundaryPiece> pieces, HatchWork& work, std::vector<BoundaryRing>& rings) {
    // start_chain reads the first remaining piece, so a path without pieces must leave here.
    if (pieces.empty()) return true;
    // 4. Chains joined within the tolerance.
    std::vector<std::deque<Point2>> chains;
    {
        PieceJoiner joiner(pieces, work);
        while (!joiner.empty()) {
            std::deque<Point2> chain;
            joiner.start_chain(chain);
            std::optional<BoundaryCandidate> best;
            while (!joiner.empty()) {
                if (!joiner.best(chain, best)) return false;
                // The squared limit 0.001 is a gap of about 0.032: ends 0.03 apart are joined,
                // while 0.04 ends this chain and the next one starts from the pieces left over.
                if (!best || best->distance_squared > JOIN_TOLERANCE_SQUARED) break;
                joiner.attach(chain, best->value, best->kind);
            }
            chains.push_back(std::move(chain));
        }
    }
    // 5. Three chains or more are the rings.
    if (chains.size() >= 3) {
        // The chains were counted before short ones are dropped, so three chains can yield fewer
        // than three rings.
        for (std::deque<Point2>& chain : chains)
            store_ring(chain, rings);
        return true;
    }
    // With one or two chains the joining starts over from the original pieces and spends work
    // again. Two separate loops thus end up in a single ring with straight links between them.
    chains.clear();
    // 6. Else one ring joined without a limit.
    PieceJoiner joiner(pieces, work);
    std::deque<Point2> chain;
    joiner.start_chain(chain);
    std::optional<BoundaryCandidate> best;
    while (!joiner.empty()) {
        if (!joiner.best(chain, best)) return false;
        // Finite points very far apart can overflow to an infinite squared distance, and NaN
        // points give no candidate at all. The first remaining piece is then appended unreversed,
        // so each pass uses up one piece and the loop ends.
        if (!best || !(best->distance_squared < std::numeric_limits<double>::max()))
            joiner.attach(chain, 0, 0);
        else
            joiner.attach(chain, best->value, best->kind);
    }
    store_ring(chain, rings);
    return true;
}

}  // namespace

BoundaryPiece tessellate_hatch_edge(const HatchEdge& edge) {
    if (const auto* line = std::get_if<HatchLineEdge>(&edge)) return {line->start, line->end};
    if (const auto* arc = std::get_if<HatchArcEdge>(&edge)) {
        return arc_piece(arc->start_angle, arc->end_angle, arc->counter_clockwise, [arc](double angle) {
            return Point2{arc->center.x + arc->radius * std::cos(angle),
                          arc->center.y + arc->radius * std::sin(angle)};
        });
    }
    if (const auto* ellipse = std::get_if<HatchEllipseEdge>(&edge)) {
        const Point2 major = ellipse->major_axis;
        // The minor axis is the major one turned by 90 degrees and scaled by the ratio: (4, 0)
        // with ratio 0.5 gives (0, 2). The angles are therefore ellipse parameters and not
        // directions from the centre.
        const Point2 minor{ellipse->ratio * -major.y, ellipse->ratio * major.x};
        return arc_piece(ellipse->start_angle, ellipse->end_angle, ellipse->counter_clockwise,
                         [ellipse, major, minor](double angle) {
                             const double c = std::cos(angle);
                             const double s = std::sin(angle);
                             return Point2{ellipse->center.x + c * major.x + s * minor.x,
                                           ellipse->center.y + c * major.y + s * minor.y};
                         });
    }
    if (const auto* polyline = std::get_if<HatchPolylineEdge>(&edge)) return polyline_piece(*polyline);
    return spline_piece(std::get<HatchSplineEdge>(edge));
}

std::optional<BoundaryEdgeIndex> boundary_index_build(std::span<const BoundaryPiece> pieces) {
    // No index is not a failure: the joiner falls back to its scan, which gives the same choices.
    if (pieces.size() < BOUNDARY_INDEX_MIN_PIECES) return std::nullopt;
    // 1. Two items per piece.
    std::vector<IndexItem> items;
    items.reserve(pieces.size() * 2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const BoundaryPiece& piece = pieces[i];
        // Non-finite ends would upset the box comparisons that pruning depends on, so such a path
        // is left to the scan, which skips NaN distances.
        if (piece.empty() || !finite_point(piece.front()) || !finite_point(piece.back())) return std::nullopt;
        items.push_back({piece.front(), i, 0});
        items.push_back({piece.back(), i, 1});
    }
    // 2. The tree.
    BoundaryEdgeIndex index;
    index.nodes.reserve(items.size());
    index.endpoint_nodes.assign(pieces.size(), {BOUNDARY_INDEX_NONE, BOUNDARY_INDEX_NONE});
    index.root = boundary_index_split(index, items, 0, BOUNDARY_INDEX_NONE);
    return index;
}

bool boundary_index_nearest(const BoundaryEdgeIndex& index, std::size_t number, const Point2& query,
                            std::uint8_t query_end, std::optional<BoundaryCandidate>& best, HatchWork& work) {
    if (number == BOUNDARY_INDEX_NONE) return true;
    // Work is charged for each existing node entered, even one rejected just below; false unwinds
    // the whole search.
    if (!work.spend()) return false;
    const BoundaryIndexNode& node = index.nodes[number];
    // 1. Every piece below is taken.
    if (node.subtree_min == BOUNDARY_INDEX_NONE) return true;
    // 2. Nothing below can beat the best.
    if (best) {
        // Boxes are not shrunk as pieces are taken, so this distance may be too small but not too
        // large, and no nearer free end is missed. On equal distance the subtree is still searched
        // unless its positions are all higher than the best one, since it could win the tie.
        const double b = box_distance_squared(node, query);
        if (b > best->distance_squared || (b == best->distance_squared && node.subtree_min > best->value))
            return true;
    }
    // 3. The node's own point.
    if (node.value != BOUNDARY_INDEX_NONE) {
        const double d = distance_squared(query, node.point);
        // Gives the same numbers as the scan: from the chain's back, piece front is 0 and piece
        // back is 1; from its front, piece back is 2 and piece front is 3.
        const auto kind = static_cast<std::uint8_t>((query_end ^ node.end_flag) + 2 * query_end);
        const bool better = !best || d < best->distance_squared ||
                            (d == best->distance_squared &&
                             (node.value < best->value || (node.value == best->value && kind < best->kind)));
        if (better) best = BoundaryCandidate{d, node.value, kind};
    }
    // 4. The nearer child first.
    std::size_t first = node.left;
    std::size_t second = node.right;
    // Visiting the nearer box first tends to tighten the best early, so that more of the other
    // subtree is pruned. The order affects the work spent, not the candidate found.
    if (first != BOUNDARY_INDEX_NONE && second != BOUNDARY_INDEX_NONE) {
        const double dl = box_distance_squared(index.nodes[first], query);
        const double dr = box_distance_squared(index.nodes[second], query);
        if (dr < dl || (dr == dl && index.nodes[second].subtree_min < index.nodes[first].subtree_min))
            std::swap(first, second);
    }
    return boundary_index_nearest(index, first, query, query_end, best, work) &&
           boundary_index_nearest(index, second, query, query_end, best, work);
}

// Serves both changes the joiner makes: BOUNDARY_INDEX_NONE for a taken piece, or the new position
// of a moved one. Both end nodes are updated, since either may be found by a search.
void boundary_index_mark_used(BoundaryEdgeIndex& index, std::size_t piece, std::size_t value) {
    for (const std::size_t start : index.endpoint_nodes[piece]) {
        index.nodes[start].value = value;
        std::size_t number = start;
        while (number != BOUNDARY_INDEX_NONE) {
            BoundaryIndexNode& node = index.nodes[number];
            const std::size_t minimum =
                std::min({node.value, child_min(index, node.left), child_min(index, node.right)});
            // Ancestors see this subtree through its minimum alone, so once that is unchanged
            // nothing above needs an update.
            if (minimum == node.subtree_min) break;
            node.subtree_min = minimum;
            number = node.parent;
        }
    }
}

std::vector<BoundaryRing> tessellate_hatch_boundaries(std::span<const HatchBoundaryPath> paths,
                                                      HatchWork& work) {
    // Rings of all paths go into one list in path order, with no record of which path a ring came
    // from. An empty result can mean that the work ran out as well as that there were no usable
    // edges.
    std::vector<BoundaryRing> rings;
    for (const HatchBoundaryPath& path : paths) {
        // 1. Text boxes and flag 32.
        if ((path.flags & 8U) != 0 || (path.flags & 32U) != 0) continue;
        // 2.-3. One piece per edge; empty pieces removed.
        std::vector<BoundaryPiece> pieces;
        for (const HatchEdge& edge : path.edges) {
            BoundaryPiece piece = tessellate_hatch_edge(edge);
            // The joiner reads the front and back of each piece, so empty ones, such as a spline
            // that could not be built, must not get through.
            if (!piece.empty()) pieces.push_back(std::move(piece));
        }
        // 4.-7. Joined into rings.
        if (!join_path(pieces, work, rings)) return {};
    }
    return rings;
}

}  // namespace cad
