#pragma once
// The section readers the document reader calls: ENTITIES and block definitions read entities,
// OBJECTS reads objects; the extended-data passes that follow handle normalisation are still
// stand-ins.

#include "core/dxf/objects/objects_section.h"
#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Consumes the section up to and including (0, "ENDSEC") or to the end of the stream.
Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document);

// Consumes one block definition after its (0, "BLOCK") pair, through (0, "ENDBLK"). The result
// tells whether the block ran to its end; a (0, "ENDSEC"), (0, "SECTION") or (0, "EOF") before it
// is pushed back. `lenient` as for `dxf_read_block`.
Result<bool> dxf_read_block_definition(DxfPairReader& reader, Document& document,
                                       ReaderDiagnostics* diagnostics,
                                       DxfEntityFaultHook entity_fault_hook = nullptr, bool lenient = false);

}  // namespace cad
