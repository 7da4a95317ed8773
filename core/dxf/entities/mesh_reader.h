#pragma once
// The MESH reader: the vertices, faces, edges and edge creases of a subdivision mesh.

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entities/polylines.h"

namespace cad {

Result<Mesh> dxf_read_entity_mesh(DxfPairReader& reader);

}  // namespace cad
