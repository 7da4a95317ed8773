#include "core/dxf/pending_sections.h"

#include "core/dxf/entities/block_reader.h"
#include "core/dxf/entities/entities_section.h"

namespace cad {

namespace {

Result<void> skip_to_endsec(DxfPairReader& reader) {
    for (;;) {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (!next->has_value()) return {};
        if ((*next)->code == 0 && (*next)->text == "ENDSEC") return {};
    }
}

}  // namespace

Result<void> dxf_read_entities_section(DxfSectionContext& context, Document& document) {
    return dxf_read_entities(context.reader, document, context.items, context.diagnostics);
}

// PENDING: the OBJECTS reader replaces this stand-in.
Result<void> dxf_read_objects_section(DxfSectionContext& context, Document&) {
    return skip_to_endsec(context.reader);
}

Result<bool> dxf_read_block_definition(DxfPairReader& reader, Document& document,
                                       ReaderDiagnostics* diagnostics) {
    return dxf_read_block(reader, document, diagnostics);
}

// PENDING: filled with the OBJECTS reader.
void dxf_pending_dictionary_passes(Document&) {}
// PENDING: filled with the entity readers of hatches and MTEXT.
void dxf_pending_hatch_gradient_xdata(Document&) {}
void dxf_pending_mtext_background_xdata(Document&) {}

}  // namespace cad
