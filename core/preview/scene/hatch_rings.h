#pragma once
// Hatch boundary rings: each boundary path's edges become point pieces, joined greedily by their
// nearest end points into closed rings. Paths of many pieces find the nearest end point through a
// `BoundaryEdgeIndex`, a 2D tree over the pieces' end points whose taken pieces are switched off.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"

namespace cad {

// The work one scene walk may spend on hatches. Every plain-scan test, index node visit, crossing
// test, dash step and simplification distance spends one unit; once a unit is needed and none is
// left, the hatch in progress adds nothing more and later hatches are skipped.
struct HatchWork {
    std::uint64_t left = 0;
    bool stopped = false;
    // Test hook: join every path by the plain scan, whatever its piece count.
    bool plain_scan_only = false;

    bool spend(std::uint64_t units = 1) {
        if (stopped || units > left) {
            left = 0;
            stopped = true;
            return false;
        }
        left -= units;
        return true;
    }
};

// The points of one edge.
using BoundaryPiece = std::vector<Point2>;
// A closed ring: at least three points, the last equal to the first or within 1e-7 of it.
using BoundaryRing = std::vector<Point2>;

// Node numbers, piece values and subtree minima use all bits set for "none" or "taken".
inline constexpr std::size_t BOUNDARY_INDEX_NONE = static_cast<std::size_t>(-1);

// Paths with more pieces than this are joined through the index.
inline constexpr std::size_t BOUNDARY_INDEX_MIN_PIECES = 128;

struct BoundaryIndexNode {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    std::size_t parent = BOUNDARY_INDEX_NONE;
    std::size_t left = BOUNDARY_INDEX_NONE;
    std::size_t right = BOUNDARY_INDEX_NONE;
    // The piece's position in the remaining list, or none once it is taken.
    std::size_t value = BOUNDARY_INDEX_NONE;
    // The least value in the subtree; none when every piece in it is taken.
    std::size_t subtree_min = BOUNDARY_INDEX_NONE;
    Point2 point;
    std::uint8_t end_flag = 0;  // 0 the piece's first point, 1 its last
};

struct BoundaryEdgeIndex {
    std::vector<BoundaryIndexNode> nodes;
    // Per piece: the node of its first point, then the node of its last point.
    std::vector<std::array<std::size_t, 2>> endpoint_nodes;
    std::size_t root = BOUNDARY_INDEX_NONE;
};

// The nearest attachment found so far. `kind` orders the four ways of attaching a piece:
// 0 at the back unreversed, 1 at the back reversed, 2 at the front unreversed, 3 at the front
// reversed (reverse flag + 2 x query end flag).
struct BoundaryCandidate {
    double distance_squared = 0.0;
    std::size_t value = 0;
    std::uint8_t kind = 0;
};

// One piece per edge; empty when the edge cannot be tessellated.
BoundaryPiece tessellate_hatch_edge(const HatchEdge& edge);

// The index over the pieces' end points; none for 127 pieces or fewer, or when a first or last
// point is not finite. Every piece holds at least one point.
std::optional<BoundaryEdgeIndex> boundary_index_build(std::span<const BoundaryPiece> pieces);

// Updates `best` with the nearest live end point under `node` to `query`; `query_end` is 0 for the
// chain's back, 1 for its front. False when the work ran out.
bool boundary_index_nearest(const BoundaryEdgeIndex& index, std::size_t node, const Point2& query,
                            std::uint8_t query_end, std::optional<BoundaryCandidate>& best, HatchWork& work);

// Gives both end nodes of `piece` the value and brings the subtree minima up to date.
void boundary_index_mark_used(BoundaryEdgeIndex& index, std::size_t piece, std::size_t value);

// The rings of all paths, in path order; empty when the work ran out.
std::vector<BoundaryRing> tessellate_hatch_boundaries(std::span<const HatchBoundaryPath> paths,
                                                      HatchWork& work);

}  // namespace cad
