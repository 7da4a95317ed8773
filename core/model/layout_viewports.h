#pragma once
// Links each layout to the VIEWPORT entities of its block record.

#include "core/model/document.h"

namespace cad {

// For every block record, the handles of its entities that are stored VIEWPORT entities, in
// order; each layout whose block record is among them gets a copy of that list (possibly empty),
// other layouts keep theirs. Nothing happens when no block record exists. At most as many handles
// as the document has entities are copied in all: past that the remaining layouts keep their
// lists and one failure notification is added.
void link_layout_viewports(Document& document);

}  // namespace cad
