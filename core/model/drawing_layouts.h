#pragma once
// The layouts of a drawing as its tabs show them: model space first, then the paper-space layouts
// in tab order.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace cad {

struct DrawingLayout {
    std::string name;                // as the file gives it; "Model" for model space
    Handle layout_handle = 0;        // the LAYOUT object; 0 when model space has none
    Handle block_record_handle = 0;  // the block record the layout draws; 0 when it names none
    std::int16_t tab_order = 0;
};

// Model space first, named by its LAYOUT object when one names the "*Model_Space" block record
// (else "Model"); then every other LAYOUT object of the drawing's layout dictionary (all LAYOUT
// objects when the dictionary cannot be found), by tab order, equal tab orders by the object's
// handle. A layout that names the same block record as one listed before it is left out. A layout
// whose block record does not exist is listed with block record handle 0: opening it is an error of
// its own, the other layouts are not affected; one named "Model" (in any case of A-Z) is left out
// then, as model space's tab is listed first.
std::vector<DrawingLayout> drawing_layouts(const Document& document);

// The block record of a layout, found by handle; null when it does not exist.
const BlockRecord* layout_block_record(const Document& document, Handle block_record_handle);

}  // namespace cad
