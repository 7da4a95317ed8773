#pragma once
// The OBJECTS section: every object of the section read into the document's object map, then each
// layout linked to the viewports of its block record.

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

}  // namespace cad
