#pragma once
// The TABLES section reader: table framing, the table header and the dispatch to the record readers.

#include "core/dxf/section_context.h"
#include "core/model/document.h"

namespace cad {

// Reads the section after (0, "SECTION") (2, "TABLES") up to and including (0, "ENDSEC") or to the
// end of the stream.
Result<void> dxf_read_tables_section(DxfSectionContext& context, Document& document);

}  // namespace cad
