#pragma once
// The ATTDEF and ATTRIB readers and the embedded multi-line text after their code 101.

#include <string>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<AttributeDefinition> dxf_read_entity_attdef(DxfPairReader& reader);
Result<Attribute> dxf_read_entity_attrib(DxfPairReader& reader);

// The joined texts of codes 1 and 3 of the embedded object after a code-101 pair; the object ends
// at a code-0 pair or a code of 1000 or more (pushed back) or the end of the stream.
Result<std::string> dxf_read_embedded_mtext(DxfPairReader& reader);

}  // namespace cad
