#pragma once
// Object snaps on a display snapshot: the points a measure may pick near the cursor (endpoints and
// midpoints of segments, centres, quadrants and ends of curves, intersections, the foot of a
// perpendicular from the last point, insertion points, nodes, the nearest point of a line). The
// records are found through a grid of a few levels built once per snapshot: each record sits in the
// level whose cells are about its size, in the cell of its box's lower corner, so that a query reads
// a handful of cells per level whatever the zoom. A query's work is bounded: past its budget of
// cells and records it answers with what it found (zoomed far out, fewer kinds).

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/document.h"
#include "core/preview/preview_snapshot.h"

namespace cad {

// What a snap found a point on (PREVIEW_SNAP_SOURCE_*).
enum class SnapSource : std::uint8_t { Segment = 1, Curve = 2, Text = 3, Reference = 4, Point = 5 };

// A point that no record of the scene carries: a block reference's insertion point or a POINT
// entity's node, in the snapshot's coordinates, with the layer row it is drawn on (SNAP_NO_LAYER
// when the scene has no row of its layer).
struct SnapPoint {
    double x = 0.0;
    double y = 0.0;
    Handle handle = 0;
    std::uint32_t layer = 0;
    SnapSource source = SnapSource::Reference;
};
inline constexpr std::uint32_t SNAP_NO_LAYER = 0xFFFFFFFFu;

// One snap point found: its kind (PREVIEW_SNAP_* bit), where, how far from the cursor, and the
// record it lies on (the index in its array: segments, curves, texts or the index's points).
struct SnapCandidate {
    double x = 0.0;
    double y = 0.0;
    double distance = 0.0;
    std::uint32_t kind = 0;
    SnapSource source = SnapSource::Segment;
    std::uint32_t record = 0;
    Handle handle = 0;
};

struct SnapQuery {
    double x = 0.0;
    double y = 0.0;
    double aperture = 0.0;    // drawing units of the view
    std::uint32_t kinds = 0;  // PREVIEW_SNAP_* bits
    bool has_last = false;
    double last_x = 0.0;
    double last_y = 0.0;
    // Layer rows the viewer hides: row r is hidden when r < size and hidden[r] is not 0.
    std::span<const std::uint8_t> hidden;
};

// The cells one query reads per level, and the records it tests in all, at most: zoomed far out, the
// cells nearest the cursor.
inline constexpr std::uint64_t SNAP_QUERY_CELLS = 1024;
inline constexpr std::uint64_t SNAP_QUERY_RECORDS = 1536;
// The segments nearest the cursor whose crossings are tried.
inline constexpr std::size_t SNAP_INTERSECTION_SEGMENTS = 48;
// The best candidates one query returns at most.
inline constexpr std::size_t SNAP_CANDIDATE_LIMIT = 256;

class SnapIndex {
public:
    // Indexes the segments, curves and text anchors of `snapshot` and the given points. The snapshot
    // is read, never copied: it must outlive the index.
    SnapIndex(const PreviewSnapshot& snapshot, std::vector<SnapPoint> points);

    // Every candidate within the aperture of the enabled kinds, best first: the nearest to the
    // cursor, a nearest-point candidate only after every other kind.
    std::vector<SnapCandidate> query(const SnapQuery& query) const;

    // Bytes held by the index (its grid and points), for the figures.
    std::uint64_t bytes() const;
    std::size_t record_count() const { return record_count_; }

private:
    struct Level {
        double cell = 0.0;
        std::uint32_t columns = 0;
        std::uint32_t rows = 0;
        std::vector<std::uint32_t> starts;  // columns * rows + 1
        std::vector<std::uint32_t> records;
    };
    // Record ids: segments first, then curves, text anchors, points.
    bool box_of(std::uint32_t id, double& x0, double& y0, double& x1, double& y1) const;
    std::uint32_t layer_of(std::uint32_t id) const;

    const PreviewSnapshot& snapshot_;
    std::vector<SnapPoint> points_;
    // The texts whose anchor is the first of its entity (an MTEXT's lines share one).
    std::vector<std::uint32_t> anchored_texts_;
    std::vector<Level> levels_;
    double origin_x_ = 0.0;
    double origin_y_ = 0.0;
    std::size_t record_count_ = 0;
};

// How far a point lies from a segment, and from a curve (within its sweep).
double segment_distance(const SceneSegment& segment, double x, double y);
double curve_distance(const SceneCurve& curve, double x, double y);

// The insertion points of the block references and the nodes of the POINT entities that the
// snapshot shows, in its coordinates: model space, or a layout's paper space and model space seen
// through each of its viewports (inside the viewport's clip, without its frozen layers). Points
// inside block references are taken through their copies, up to `limit` points and entity visits.
std::vector<SnapPoint> snapshot_snap_points(const PreviewSnapshot& snapshot, std::uint64_t limit);

}  // namespace cad
