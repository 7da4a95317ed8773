#pragma once
// Where measured points lie on a paper-space layout: points that all lie inside one of the layout's
// viewports are measured in model units, taken back through that viewport's scale, centre and twist;
// any other points are measured in paper units.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/preview/scene/layout_scene.h"

namespace cad {

// The units a measure is given in.
enum class MeasureSpace : std::uint8_t {
    Model = 0,     // model space shown as it is
    Paper = 1,     // a layout's paper
    Viewport = 2,  // model space seen through a layout viewport
};

// Points ready to measure, with the space they are in.
struct PlacedPoints {
    MeasureSpace space = MeasureSpace::Model;
    Handle viewport = 0;  // the VIEWPORT entity, for MeasureSpace::Viewport
    double scale = 1.0;   // paper units per model unit of that viewport
    std::vector<Point2> points;
};

// The model point a paper point shows through a viewport (the inverse of LayoutViewport's map).
Point2 viewport_model_point(const LayoutViewport& viewport, const Point2& paper);

// Whether the paper point lies inside the viewport's clip: its boundary polygon, or its rectangle.
bool viewport_holds(const LayoutViewport& viewport, const Point2& paper);

// The viewports of a layout block that are drawn (not the overall one, not off, not damaged), in
// block order.
std::vector<LayoutViewport> drawn_viewports(const Document& document, const BlockRecord& layout);

// The points of a layout: in model units when every point lies inside one viewport (the last one
// in block order among those that hold the first point, as it is drawn on top), else as given in
// paper units.
PlacedPoints place_layout_points(const Document& document, const BlockRecord& layout,
                                 std::span<const Point2> paper_points);

}  // namespace cad
