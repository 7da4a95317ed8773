#pragma once
// The OBJECTS section: every object of the section read into the document's object map, then each
// layout linked to the viewports of its block record.

#include <variant>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Empties the object map, reads the objects up to (0, "ENDSEC") or the end of the stream and
// stores each under its handle (the last object of a handle wins), adding the map's growth to the
// context's item counter. An error of the pair reader ends the section with that error; the
// objects stored before it stay and the layouts are not linked.
Result<void> dxf_read_objects_section(DxfSectionContext& context, Document& document);

// Reads one object named `name` (a code-0 text other than "ENDSEC") and stores it.
Result<void> dxf_read_one_object(DxfPairReader& reader, Document& document, std::string_view name);

// What the dynamic-block reader gives for one object: a visibility parameter, or the object whole.
using DxfDynamicBlockRead = std::variant<DynamicBlockObject, BlockVisibilityParameter>;

// Stores a dynamic-block reader's result. A visibility parameter goes, one copy each, into the
// document's visibility-parameter map and into the object map under its handle; any other result
// goes whole into the object map under its handle. Either replaces what was held under the handle.
void dxf_store_dynamic_block_result(Document& document, DxfDynamicBlockRead read);

}  // namespace cad
