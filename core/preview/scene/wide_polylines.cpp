#include "core/preview/scene/wide_polylines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace cad {

namespace {

constexpr std::uint32_t FILL_RULE_NONZERO = 1;

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// The four corners of one piece's band: left and right of its direction, at its start and its end.
struct Band {
    Point2 left_start;
    Point2 left_end;
    Point2 right_end;
    Point2 right_start;
    // The piece's unit direction and its half widths.
    double ux = 0.0;
    double uy = 0.0;
    double start_half = 0.0;
    double end_half = 0.0;
    bool drawn = false;
};

Band square_band(const WidePiece& piece) {
    Band band;
    const double dx = piece.end.x - piece.start.x;
    const double dy = piece.end.y - piece.start.y;
    const double length = std::hypot(dx, dy);
    band.start_half = std::fabs(piece.start_width) / 2.0;
    band.end_half = std::fabs(piece.end_width) / 2.0;
    if (!std::isfinite(band.start_half)) band.start_half = 0.0;
    if (!std::isfinite(band.end_half)) band.end_half = 0.0;
    if (!(length > 0.0) || !std::isfinite(length)) return band;
    band.ux = dx / length;
    band.uy = dy / length;
    // The left of the direction: the direction turned a quarter counter-clockwise.
    const double nx = -band.uy;
    const double ny = band.ux;
    band.left_start = {piece.start.x + nx * band.start_half, piece.start.y + ny * band.start_half};
    band.right_start = {piece.start.x - nx * band.start_half, piece.start.y - ny * band.start_half};
    band.left_end = {piece.end.x + nx * band.end_half, piece.end.y + ny * band.end_half};
    band.right_end = {piece.end.x - nx * band.end_half, piece.end.y - ny * band.end_half};
    band.drawn = band.start_half > 0.0 || band.end_half > 0.0;
    return band;
}

// Where the edge from a1 to a2, carried on, crosses the edge from b1 to b2, carried back; none when
// they are (nearly) parallel.
std::optional<Point2> edge_crossing(const Point2& a1, const Point2& a2, const Point2& b1, const Point2& b2) {
    const double ax = a2.x - a1.x;
    const double ay = a2.y - a1.y;
    const double bx = b2.x - b1.x;
    const double by = b2.y - b1.y;
    const double denominator = cross(ax, ay, bx, by);
    const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
    if (!(std::fabs(denominator) > 1e-9 * scale)) return std::nullopt;
    const double s = cross(b1.x - a1.x, b1.y - a1.y, bx, by) / denominator;
    const Point2 at{a1.x + s * ax, a1.y + s * ay};
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    return at;
}

// Mitres the join of `before` and `after` at `vertex` when both are wide there and their edges cross
// within the mitre limit; otherwise both keep their square ends.
void mitre(Band& before, Band& after, const Point2& vertex) {
    if (!before.drawn || !after.drawn || !(before.end_half > 0.0) || !(after.start_half > 0.0)) return;
    // Going straight on, the square ends already meet.
    if (std::fabs(cross(before.ux, before.uy, after.ux, after.uy)) < 1e-12) return;
    const std::optional<Point2> left =
        edge_crossing(before.left_start, before.left_end, after.left_start, after.left_end);
    const std::optional<Point2> right =
        edge_crossing(before.right_start, before.right_end, after.right_start, after.right_end);
    if (!left || !right) return;
    const double limit = WIDE_MITRE_LIMIT * std::max(before.end_half, after.start_half);
    if (!(std::hypot(left->x - vertex.x, left->y - vertex.y) <= limit) ||
        !(std::hypot(right->x - vertex.x, right->y - vertex.y) <= limit)) {
        return;
    }
    before.left_end = after.left_start = *left;
    before.right_end = after.right_start = *right;
}

// Whether a band's mitres turned an edge back against the piece's direction (a short piece between
// sharp joins, or the inside of a tight wide arc): its outline then crosses itself, and it is filled on
// its own so that the winding of its parts cannot cancel that of its neighbours.
bool band_turned(const Band& band) {
    const auto along = [&](const Point2& from, const Point2& to) {
        return (to.x - from.x) * band.ux + (to.y - from.y) * band.uy;
    };
    return along(band.left_start, band.left_end) < 0.0 || along(band.right_start, band.right_end) < 0.0;
}

}  // namespace

void emit_wide_outline(DisplayScene& scene, const SceneTransform& t, std::span<const WidePiece> pieces,
                       bool closed) {
    if (pieces.empty()) return;
    // 1. Square bands, then the mitres where pieces meet.
    std::vector<Band> bands;
    bands.reserve(pieces.size());
    bool any = false;
    for (const WidePiece& piece : pieces) {
        bands.push_back(square_band(piece));
        any = any || bands.back().drawn;
    }
    if (!any) return;
    for (std::size_t i = 0; i + 1 < bands.size(); ++i)
        mitre(bands[i], bands[i + 1], pieces[i].end);
    if (closed && bands.size() > 1 && pieces.back().end == pieces.front().start)
        mitre(bands.back(), bands.front(), pieces.front().start);
    // 2. The outlines, mapped: one area of every band whose outline stays simple, and one of each other.
    const std::size_t drawn = static_cast<std::size_t>(
        std::count_if(bands.begin(), bands.end(), [](const Band& band) { return band.drawn; }));
    if (!scene_has_room(scene, drawn * (5 * sizeof(SceneFillVertex) + sizeof(SceneFill)))) return;
    for (const Band& band : bands) {
        if (!band.drawn) continue;
        for (const Point2& p : {band.left_start, band.left_end, band.right_end, band.right_start}) {
            if (!scene_point_in_range(t.map_x(p.x, p.y), t.map_y(p.x, p.y))) {
                ++scene.losses.fills_out_of_range;
                return;
            }
        }
    }
    reserve_scene_append(scene.fill_vertices, drawn * 5, scene.budget_bytes);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SceneExtents box;
    const auto append_band = [&](const Band& band) {
        for (const Point2& p : {band.left_start, band.left_end, band.right_end, band.right_start}) {
            const SceneFillVertex vertex{t.map_x(p.x, p.y), t.map_y(p.x, p.y)};
            scene.fill_vertices.push_back(vertex);
            box.grow_in_range(vertex.x, vertex.y);
        }
        scene.fill_vertices.push_back({nan, nan});
    };
    const std::size_t first_vertex = scene.fill_vertices.size();
    for (const Band& band : bands) {
        if (band.drawn && !band_turned(band)) append_band(band);
    }
    if (scene.fill_vertices.size() > first_vertex)
        push_scene_fill(scene, first_vertex, FILL_RULE_NONZERO, scene.colour);
    for (const Band& band : bands) {
        if (!band.drawn || !band_turned(band)) continue;
        const std::size_t first = scene.fill_vertices.size();
        append_band(band);
        push_scene_fill(scene, first, FILL_RULE_NONZERO, scene.colour);
    }
    grow_scene_extents(scene, box);
}

}  // namespace cad
