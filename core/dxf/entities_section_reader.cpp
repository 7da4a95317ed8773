/*
 * Forwards the whole ENTITIES section to the parallel entity reader and hands its result back
 * unchanged.
 */
#include "core/dxf/entities_section_reader.h"

#include "core/dxf/entities/entities_section.h"
#include "core/dxf/parallel_entities.h"

namespace cad {

Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document) {
    return dxf_read_entities_parallel(context, document);
}

}  // namespace cad
