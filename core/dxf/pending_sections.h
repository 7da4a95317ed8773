#pragma once
// The section readers the document reader calls: ENTITIES reads entities, OBJECTS reads objects;
// the extended-data passes that follow handle normalisation are still stand-ins.

#include "core/dxf/objects/objects_section.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Consumes the section up to and including (0, "ENDSEC") or to the end of the stream.
Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document);

}  // namespace cad
