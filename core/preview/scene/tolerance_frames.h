#pragma once
// TOLERANCE (feature control frames): rows of boxes, one box around each field of the tolerance
// text, with the field's text inside.
//
// The text holds the rows separated by "^J" and each row's fields separated by "%%v"; a field may
// switch to the GDT font ("{\Fgdt;j}"), whose letters stand for the characteristic and material
// symbols. The text height is its dimension style's DIMTXT × DIMSCALE; each row is two text heights
// high; the insertion point is the middle of the first row's left side, and the rows run along the
// x-axis direction and downward from it. A field of one character sits in a square box; a longer one
// in a box wide enough for its text with half a text height on each side. Empty fields draw nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The shown rows of a tolerance text: each row's fields, GDT letters turned into their symbols and
// format codes resolved; empty fields kept (they take no box), rows without a field left out.
std::vector<std::vector<std::string>> tolerance_rows(std::string_view text);

// The dimension style of a tolerance: the one of its style handle (as a DWG file gives it), else the
// one of its style name; null when the drawing has neither.
const DimStyleRecord* tolerance_dimension_style(DisplayScene& scene, const Tolerance& tolerance);

// The text height of a tolerance of dimension style `style` (null: none): DIMTXT × DIMSCALE of that
// style, else of the header (a DIMSCALE that is not positive counts as 1).
double tolerance_text_height(const Document& document, const DimStyleRecord* style);

// One TOLERANCE. At block level (`depth` above 0) the length of its x-axis direction is the scale of
// the placement (see `place_scene_kind`); in model space the direction is a direction only.
void emit_tolerance_frame(DisplayScene& scene, const SceneTransform& transform, const Tolerance& tolerance,
                          std::uint64_t depth);

}  // namespace cad
