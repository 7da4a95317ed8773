/*
 * Decides in which units points on a sheet are measured, and converts them when a viewport shows
 * model space beneath them. place_layout_points collects the drawn viewports, tests the points
 * against their clips from the last viewport to the first, and maps all points through the first
 * one that holds them all. Without such a viewport the paper points come back unchanged.
 */
#include "core/measure/layout_measure.h"

#include <cmath>
#include <variant>

#include "core/measure/plane_measure.h"

namespace cad {

// Undoes the map from the outside in: centre and scale first, then the twist by the transposed
// rotation, then the target. With scale 0.5, centre x 10, view centre x 100, no twist and target
// 0, paper x 12 gives (12 - 10) / 0.5 + 100 = 104. The scale must not be zero.
Point2 viewport_model_point(const LayoutViewport& viewport, const Point2& paper) {
    // paper = centre + scale (R(twist) (model - target) - view centre), solved for model.
    const double qx = (paper.x - viewport.center_x) / viewport.scale + viewport.view_center_x;
    const double qy = (paper.y - viewport.center_y) / viewport.scale + viewport.view_center_y;
    const double c = std::cos(viewport.twist);
    const double s = std::sin(viewport.twist);
    return {viewport.target_x + c * qx + s * qy, viewport.target_y - s * qx + c * qy};
}

bool viewport_holds(const LayoutViewport& viewport, const Point2& paper) {
    // Fewer than three corners make no polygon, so the rectangle decides, with its edges counted
    // as inside.
    if (viewport.boundary.size() < 3) {
        return std::fabs(paper.x - viewport.center_x) <= viewport.width / 2.0 &&
               std::fabs(paper.y - viewport.center_y) <= viewport.height / 2.0;
    }
    return ring_holds(viewport.boundary, paper);
}

std::vector<LayoutViewport> drawn_viewports(const Document& document, const BlockRecord& layout) {
    std::vector<LayoutViewport> drawn;
    const std::vector<Handle> handles = block_viewports(document, layout);
    const std::optional<Handle> overall = overall_viewport_of(document, handles);
    for (const Handle handle : handles) {
        const Entity* entity = entity_by_handle(document, handle);
        const auto* viewport = entity != nullptr ? std::get_if<Viewport>(&entity->as_variant()) : nullptr;
        if (viewport == nullptr) continue;
        ViewportVerdict verdict = layout_viewport_of(document, *viewport, handle, overall == handle);
        if (verdict.skip == ViewportSkip::None) drawn.push_back(std::move(verdict.viewport));
    }
    return drawn;
}

PlacedPoints place_layout_points(const Document& document, const BlockRecord& layout,
                                 std::span<const Point2> paper_points) {
    PlacedPoints placed;
    placed.space = MeasureSpace::Paper;
    placed.points.assign(paper_points.begin(), paper_points.end());
    // An empty set would pass the holds-all test of any viewport and be reported as seen through
    // it.
    if (paper_points.empty()) return placed;
    const std::vector<LayoutViewport> viewports = drawn_viewports(document, layout);
    for (auto it = viewports.rbegin(); it != viewports.rend(); ++it) {
        bool holds_all = true;
        for (const Point2& p : paper_points) {
            if (!viewport_holds(*it, p)) {
                holds_all = false;
                break;
            }
        }
        if (!holds_all) continue;
        placed.space = MeasureSpace::Viewport;
        placed.viewport = it->handle;
        placed.scale = it->scale;
        for (Point2& p : placed.points)
            p = viewport_model_point(*it, p);
        return placed;
    }
    return placed;
}

}  // namespace cad
