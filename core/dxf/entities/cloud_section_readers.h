#pragma once
// Readers of the extended entities with layouts of their own: point clouds (POINTCLOUD and
// POINTCLOUDEX with their clipping boundaries), SECTIONOBJECT with its two vertex lists, and the
// angular constraint parameter entity of dynamic blocks. Each reads the entity after its (0, name)
// pair; the special-entity dispatcher calls them.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// POINTCLOUD and ACDBPOINTCLOUD.
Result<ExtendedEntity> dxf_read_entity_point_cloud(DxfPairReader& reader);

// POINTCLOUDEX and ACDBPOINTCLOUDEX. A boundary still open when the stream ends is dropped.
Result<ExtendedEntity> dxf_read_entity_point_cloud_ex(DxfPairReader& reader);

// SECTIONOBJECT. A vertex still pending when the stream ends is dropped.
Result<ExtendedEntity> dxf_read_entity_section_object(DxfPairReader& reader);

// BLOCKANGULARCONSTRAINTPARAMETERENTITY: its six subclass parts.
Result<ExtendedEntity> dxf_read_entity_angular_constraint_parameter(DxfPairReader& reader);

}  // namespace cad
