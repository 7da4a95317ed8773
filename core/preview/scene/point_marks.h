#pragma once
// POINT entities, drawn by the drawing's point style: $PDMODE picks the mark (0 a dot, 1 nothing,
// 2 a plus, 3 a cross, 4 a tick up; +32 adds a circle, +64 a square) and $PDSIZE its size.

#include <cstdint>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Segments of a circle frame around a point.
inline constexpr std::uint64_t POINT_CIRCLE_PIECES = 32;
// The share of the drawing's height a point takes when $PDSIZE is 0.
inline constexpr double POINT_DEFAULT_SHARE = 0.05;
// The drawing height taken when neither the header extents nor the limits give one.
inline constexpr double POINT_DEFAULT_DRAWING_HEIGHT = 10.0;

// The height that relative point sizes are a share of: the header extents' when valid, else the
// limits', else POINT_DEFAULT_DRAWING_HEIGHT.
double point_reference_height(const Document& document);

// The size of a point mark (its whole width): $PDSIZE when positive, else |$PDSIZE| percent of the
// reference height (5 percent when 0 or not a number).
double point_mark_size(const Document& document);

// The segments a point mark of mode `mode` makes (0 for mode 1 without frames).
std::uint64_t point_mark_segments(std::int32_t mode);

// One POINT: its mark, centred on its location and turned by its x-axis angle. A dot is a segment
// of the least length that keeps its two ends apart, which the front end draws as one pixel.
void emit_point_mark(DisplayScene& scene, const SceneTransform& transform, const Point& point);

}  // namespace cad
