/*
 * Builds hatch test input by value, from single edges up to whole boundary paths. Line, arc and
 * polyline edges share the HatchEdge type, so boundary_path can take any mix of them, and the
 * rectangle and circle builders end in it. Angles, radii and coordinates are stored unchecked,
 * which lets a test pass degenerate shapes. Pattern lines and the work allowance are built
 * separately from the boundaries.
 */
#pragma once
// Builders of hatch boundaries and pattern lines for the hatch tests.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "core/model/entities/area_kinds.h"
#include "core/preview/scene/hatch_rings.h"

namespace cad::testing_preview {

inline HatchEdge line_edge(double x1, double y1, double x2, double y2) {
    return HatchLineEdge{{x1, y1}, {x2, y2}};
}

inline HatchEdge arc_edge(double cx, double cy, double radius, double start, double end,
                          bool counter_clockwise = true) {
    HatchArcEdge arc;
    arc.center = {cx, cy};
    arc.radius = radius;
    arc.start_angle = start;
    arc.end_angle = end;
    arc.counter_clockwise = counter_clockwise;
    return arc;
}

inline HatchEdge polyline_edge(std::vector<HatchPolylineVertex> vertices, bool closed) {
    HatchPolylineEdge edge;
    edge.vertices = std::move(vertices);
    edge.closed = closed;
    return edge;
}

inline HatchBoundaryPath boundary_path(std::vector<HatchEdge> edges, std::uint32_t flags = 1) {
    HatchBoundaryPath path;
    path.flags = flags;
    path.edges = std::move(edges);
    return path;
}

// The four line edges of an axis-aligned rectangle, counter-clockwise from (x0, y0).
inline std::vector<HatchEdge> rectangle_edges(double x0, double y0, double x1, double y1) {
    // Each edge starts exactly where the one before it ends and the last returns to (x0, y0), so
    // the loop closes without a tolerance.
    return {line_edge(x0, y0, x1, y0), line_edge(x1, y0, x1, y1), line_edge(x1, y1, x0, y1),
            line_edge(x0, y1, x0, y0)};
}

inline HatchBoundaryPath rectangle_path(double x0, double y0, double x1, double y1) {
    return boundary_path(rectangle_edges(x0, y0, x1, y1));
}

// A closed polyline path through `count` points of a circle.
inline HatchBoundaryPath circle_polyline_path(std::size_t count, double radius) {
    std::vector<HatchPolylineVertex> vertices;
    vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Dividing by count, not count - 1, keeps the last point off the first: 4 points lie at 0,
        // 90, 180 and 270 degrees, and the closed flag supplies the final side.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
        vertices.push_back({radius * std::cos(angle), radius * std::sin(angle), 0.0});
    }
    return boundary_path({polyline_edge(std::move(vertices), true)}, 2);
}

inline HatchPatternLine pattern_line(double angle, double base_x, double base_y, double offset_x,
                                     double offset_y, std::vector<double> dashes = {}) {
    HatchPatternLine line;
    line.angle = angle;
    line.base_point = {base_x, base_y};
    line.offset = {offset_x, offset_y};
    line.dash_lengths = std::move(dashes);
    return line;
}

inline HatchWork full_work() {
    HatchWork work;
    // The shift is done in 64 bits and gives 1,073,741,824.
    work.left = std::uint64_t{1} << 30;
    return work;
}

}  // namespace cad::testing_preview
