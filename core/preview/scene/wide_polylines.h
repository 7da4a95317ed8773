#pragma once
// Wide polylines: the area a polyline of widths covers, as filled outlines in world units. Each piece
// is a band across its centre line, its width going from the start width to the end width (a tapered
// piece tapers); the band ends square, exactly at the vertex, and where two wide pieces meet their
// edges are carried on to the point where they cross (a mitred join). The renderer fills these
// outlines as any other area, so the screen, a headless render and a printed page agree.

#include <cstddef>
#include <span>

#include "core/geometry/matrix.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// One straight piece of a wide polyline in its own coordinates, with the full width at each end.
struct WidePiece {
    Point2 start;
    Point2 end;
    double start_width = 0.0;
    double end_width = 0.0;
};

// A mitre whose point lies further from the vertex than this many half widths is not drawn: the two
// pieces end square there instead (a turn of nearly a half turn would otherwise draw a long spike).
inline constexpr double WIDE_MITRE_LIMIT = 10.0;

// The outline of `pieces` (consecutive pieces join where one ends and the next starts; with `closed`
// the last joins the first) mapped by `transform`, appended as filled areas in the scene's colour and
// layer row; pieces of no width at either end add nothing. Grows the drawn and content extents.
void emit_wide_outline(DisplayScene& scene, const SceneTransform& transform,
                       std::span<const WidePiece> pieces, bool closed);

}  // namespace cad
