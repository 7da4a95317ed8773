#include "core/preview/scene/modeler_edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/embedded/acis/acis_edges.h"
#include "core/model/entities/acis_body_data.h"
#include "core/preview/scene/line_work.h"

namespace cad {

namespace {

// Points sampled on one range of a B-spline edge beyond those of each knot span.
constexpr std::size_t MODELER_SPLINE_EXTRA_POINTS = 1024;

// A segment of the projected edge; none when both ends project onto one point.
void modeler_segment(DisplayScene& scene, const SceneTransform& t, const Point3& a, const Point3& b) {
    if (a.x == b.x && a.y == b.y) return;
    emit_scene_segment(scene, t, a.x, a.y, b.x, b.y, 0.0);
}

void emit_arc_edge(DisplayScene& scene, const SceneTransform& t, const AcisArcEdge& arc) {
    const double cx = arc.centre.x;
    const double cy = arc.centre.y;
    const double mx = arc.major.x;
    const double my = arc.major.y;
    const double nx = arc.minor.x;
    const double ny = arc.minor.y;
    const std::uint64_t steps = arc_step_count(arc.sweep);
    const double area = std::fabs(mx * ny - my * nx);
    const double scale = mx * mx + my * my + nx * nx + ny * ny;
    if (area > 1e-12 * scale) {
        emit_ellipse(scene, t, arc.start, arc.sweep, steps, cx, cy, mx, my, nx, ny);
        return;
    }
    // An arc in a plane seen edge-on is a straight piece: its two farthest points along the line.
    const bool major_longer = mx * mx + my * my >= nx * nx + ny * ny;
    const double dx = major_longer ? mx : nx;
    const double dy = major_longer ? my : ny;
    double low = 0.0;
    double high = 0.0;
    Point3 low_point{};
    Point3 high_point{};
    bool first = true;
    const std::uint64_t n = std::clamp<std::uint64_t>(steps, 4, 192);
    for (std::uint64_t i = 0; i <= n; ++i) {
        const double angle = arc.start + arc.sweep * static_cast<double>(i) / static_cast<double>(n);
        const Point3 p{cx + mx * std::cos(angle) + nx * std::sin(angle),
                       cy + my * std::cos(angle) + ny * std::sin(angle), 0.0};
        const double along = (p.x - cx) * dx + (p.y - cy) * dy;
        if (first || along < low) {
            low = along;
            low_point = p;
        }
        if (first || along > high) {
            high = along;
            high_point = p;
        }
        first = false;
    }
    modeler_segment(scene, t, low_point, high_point);
}

// A B-spline edge: each range split at the knots inside it, each piece sampled as the kernel
// samples a whole curve. False, with nothing drawn, when the walk's spline work does not cover it.
bool emit_spline_edge(DisplayScene& scene, const SceneTransform& t, const AcisSplineEdge& spline) {
    const NurbsCurve& curve = spline.curve;
    const std::uint64_t order = curve.degree + 1;
    std::vector<double> breaks;
    std::vector<Point3> points;
    for (std::uint32_t r = 0; r < spline.range_count; ++r) {
        const auto [a, b] = spline.ranges[r];
        breaks.assign(1, a);
        for (const double knot : curve.knots)
            if (a < knot && knot < b && knot != breaks.back()) breaks.push_back(knot);
        breaks.push_back(b);
        const std::uint64_t spans = breaks.size() - 1;
        std::size_t extra = static_cast<std::size_t>(16 * spans + MODELER_SPLINE_EXTRA_POINTS);
        // Each point costs its evaluation and, for the two spans it ends at most, the nine tangent
        // probes (two evaluations each) that decide a split: the most the range may cost must be left;
        // what it did cost is spent.
        const std::uint64_t point_work = 40 * order * order;
        if ((1 + 4 * spans + extra) * point_work > scene.data_kinds.spline_work) return false;
        points.clear();
        points.push_back(nurbs_point_at(curve, a));
        for (std::size_t i = 0; i + 1 < breaks.size(); ++i)
            nurbs_sample_span(curve, breaks[i], breaks[i + 1], NURBS_SPLINE_TOLERANCE, 0, points, &extra);
        scene.data_kinds.spline_work -=
            std::min<std::uint64_t>(points.size() * point_work, scene.data_kinds.spline_work);
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            modeler_segment(scene, t, points[i], points[i + 1]);
    }
    return true;
}

// Marks a recording for the walk to draw again, so that the walk's own notifications count it.
void note_modeler_loss(DisplayScene& scene) {
    if (scene.base_layer_index != nullptr) scene.data_kinds.walk_only = true;
}

}  // namespace

const AcisBody* modeler_body_of(const Entity& entity) {
    switch (entity.kind()) {
        case EntityKind::Solid3D:
            return &std::get<Solid3D>(entity).acis;
        case EntityKind::Region:
            return &std::get<Region>(entity).acis;
        case EntityKind::Body:
            return &std::get<Body>(entity).acis;
        case EntityKind::Surface:
            return &std::get<Surface>(entity).acis;
        default:
            return nullptr;
    }
}

std::uint64_t modeler_data_bytes(const AcisBody& body) {
    return body.is_binary ? body.sab_bytes.value().size() : body.sat_text.value().size();
}

void emit_modeler_edges(DisplayScene& scene, const SceneTransform& t, const AcisBody& body,
                        std::uint64_t depth) {
    // 1. A body without data draws nothing.
    const std::uint64_t bytes = modeler_data_bytes(body);
    if (bytes == 0) return;
    // 2. A block's copy spends the expansion budget by its size.
    if (depth > 0) {
        const std::uint64_t units = std::max<std::uint64_t>(1, bytes / MODELER_BYTES_PER_EXPANSION_UNIT);
        scene.expansion_budget -= std::min(units, scene.expansion_budget);
    }
    // 3. The data within the limit, read.
    if (bytes > MODELER_DRAW_BYTES_LIMIT) {
        ++scene.data_kinds.bodies_too_large;
        note_modeler_loss(scene);
        return;
    }
    const std::optional<AcisModel> model = acis_parse_data(acis_data_of(body));
    if (!model) {
        ++scene.data_kinds.bodies_not_read;
        note_modeler_loss(scene);
        return;
    }
    // 4. Each edge, until the scene's budget is spent. A scene that records part of a walk leaves
    // bodies with B-spline edges to the walk, whose spline work is one for all of them.
    const bool recording = scene.base_layer_index != nullptr;
    std::uint64_t splines_left_out = 0;
    const AcisEdgeCounts counts = acis_for_each_edge(
        *model,
        [&](const AcisEdge& edge) {
            if (const auto* line = std::get_if<AcisLineEdge>(&edge)) {
                modeler_segment(scene, t, line->start, line->end);
            } else if (const auto* arc = std::get_if<AcisArcEdge>(&edge)) {
                emit_arc_edge(scene, t, *arc);
            } else if (recording) {
                scene.data_kinds.walk_only = true;
                return false;
            } else if (!emit_spline_edge(scene, t, std::get<AcisSplineEdge>(edge))) {
                ++splines_left_out;
            }
            return !scene.losses.budget_spent;
        },
        scene.data_kinds.spline_work);
    if (counts.not_read + splines_left_out > 0) {
        scene.data_kinds.edges_not_drawn += counts.not_read + splines_left_out;
        note_modeler_loss(scene);
    }
}

}  // namespace cad
