#pragma once
// The LIGHT reader: the light part, and after a group 295 the photometric part, in which several
// groups mean something else.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/modeler.h"

namespace cad {

Result<Light> dxf_read_entity_light(DxfPairReader& reader);

}  // namespace cad
