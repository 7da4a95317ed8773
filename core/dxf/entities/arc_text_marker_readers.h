#pragma once
// Readers of two extended entities with text: ARCALIGNEDTEXT, a text laid along an arc, and the
// geographic position marker (POSITIONMARKER, GEOPOSITIONMARKER) with the multi-line text it may
// carry. Each reads the entity after its (0, name) pair; the special-entity dispatcher calls them.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// ARCALIGNEDTEXT. Every 330 pair names the arc, so that the entity's owner is never read.
Result<ExtendedEntity> dxf_read_entity_arc_aligned_text(DxfPairReader& reader);

// POSITIONMARKER and GEOPOSITIONMARKER. The marker's fields count only under its own subclass
// marker; an "AcDbMTextObjectEmbedded" part makes the embedded text, which its pairs fill.
Result<ExtendedEntity> dxf_read_entity_geo_position_marker(DxfPairReader& reader);

}  // namespace cad
