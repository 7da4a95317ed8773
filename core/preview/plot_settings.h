#pragma once
// The plot settings of a drawing's layout, as the flat interface hands them out.

#include "core/model/document.h"
#include "core/model/drawing_layouts.h"
#include "core/preview/preview.h"

namespace cad {

// Fills `out` from the LAYOUT object of `layout`; false when the layout has none.
bool plot_settings_of(const Document& document, const DrawingLayout& layout, PreviewPlotSettings& out);

}  // namespace cad
