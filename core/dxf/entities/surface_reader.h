#pragma once
// The reader of the seven surface entities (SURFACE, PLANESURFACE, EXTRUDEDSURFACE, LOFTEDSURFACE,
// REVOLVEDSURFACE, SWEPTSURFACE, NURBSURFACE): the modeler data as SAT text, the isolines, and the
// fields of each surface type with their embedded curves.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/document.h"
#include "core/model/entities/embedded_entity.h"
#include "core/model/entity.h"
#include "core/model/versions.h"

namespace cad {

// `version` is the drawing's: it decides how a SWEPTSURFACE reads its first 90.
// The profile and path curves stay in their unsupported form (DWG type code, size in bits and the
// bytes) until `dxf_decode_surface_curves` gives them to a decoder.
Result<Surface> dxf_read_entity_surface(DxfPairReader& reader, std::string_view name, DwgVersion version);

// Every curve a surface holds in the unsupported form, decoded by `decoder` for a drawing of
// `version`: the readers of DWG-encoded entities belong to the DWG side, which the DXF reader cannot
// reach, so the caller of the read hands it in (`DxfReadOptions::embedded_entity_decoder`).
void dxf_decode_surface_curves(Surface& surface, EmbeddedEntityDecoder decoder, DwgVersion version);
// The same for every surface of the document.
void dxf_decode_document_surface_curves(Document& document, EmbeddedEntityDecoder decoder);

}  // namespace cad
