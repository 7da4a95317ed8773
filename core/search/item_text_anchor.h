#pragma once
// Where a search item's text stands in the drawing, used to link the item to the scene texts that
// show it.

#include <cstdint>

#include "core/model/handle.h"

namespace cad {

struct ItemTextAnchor {
    bool present = false;  // clear for items without a text anchor
    double x = 0.0;
    double y = 0.0;
    Handle handle = 0;       // the item's text entity
    Handle root_handle = 0;  // its top-level model-space entity
};

}  // namespace cad
