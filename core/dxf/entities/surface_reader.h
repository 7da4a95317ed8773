#pragma once
// The reader of the seven surface entities (SURFACE, PLANESURFACE, EXTRUDEDSURFACE, LOFTEDSURFACE,
// REVOLVEDSURFACE, SWEPTSURFACE, NURBSURFACE): the modeler data as SAT text, the isolines, and the
// fields of each surface type with their embedded curves.

#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"
#include "core/model/versions.h"

namespace cad {

// `version` is the drawing's: it decides how a SWEPTSURFACE reads its first 90.
Result<Surface> dxf_read_entity_surface(DxfPairReader& reader, std::string_view name, DwgVersion version);

}  // namespace cad
