#pragma once
// The ACDSDATA section: solid-modeler data kept apart from its entities, attached at the section's
// end to the 3DSOLID, REGION, BODY and SURFACE entities whose handles the records name.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/document.h"

namespace cad {

// The data-source byte of modeler data that came from the ACDSDATA section.
inline constexpr std::uint8_t ACIS_SOURCE_ACDSDATA = 2;

// Reads the section after (0, "SECTION") (2, "ACDSDATA") up to and including (0, "ENDSEC") or to
// the end of the stream (or, without its ENDSEC, to (0, "SECTION") or (0, "EOF"), pushed back),
// then attaches the collected records. With `lenient` a damaged record is dropped alone.
Result<void> dxf_read_acdsdata_section(DxfPairReader& reader, Document& document, bool lenient = false);

}  // namespace cad
