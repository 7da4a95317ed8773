#pragma once
// The post-read passes of drawings of AC1015 and earlier: the gradient of a HATCH and the
// background fill of an MTEXT, kept by those versions in extended data and extension-dictionary
// records, moved into the entities' fields. Both readers run them, hatches first.

#include "core/model/document.h"

namespace cad {

void apply_hatch_gradient_xdata(Document& document);
void apply_mtext_background_xdata(Document& document);

}  // namespace cad
