#pragma once
// The ENTITIES section reader the document reader calls, once per ENTITIES section.

#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Consumes the section up to and including (0, "ENDSEC") or to the end of the stream.
Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document);

}  // namespace cad
