/*
 * Passes both calls on unchanged: a whole ENTITIES section goes to the chunked parallel reader, a
 * single block definition to the block reader, and the result of either, error included, goes
 * straight back.
 */
#include "core/dxf/pending_sections.h"

#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/entities_section.h"
#include "core/dxf/parallel_entities.h"

namespace cad {

Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document) {
    return dxf_read_entities_parallel(context, document);
}

Result<bool> dxf_read_block_definition(DxfPairReader& reader, Document& document,
                                       ReaderDiagnostics* diagnostics, DxfEntityFaultHook entity_fault_hook,
                                       bool lenient) {
    return dxf_read_block(reader, document, diagnostics, entity_fault_hook, lenient);
}

}  // namespace cad
