#pragma once
// The readers of 3DSOLID, BODY and REGION: the "AcDbModelerGeometry" part (SAT text lines, decoded
// when the modeler format version is 1, cut at the end marker) with the common entity codes.

#include <string>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// What one modeler entity record holds besides the payload defaults.
struct DxfModelerData {
    EntityCommon common;
    std::string identifier;  // code 2
    std::string sat_text;    // lines ended by LF, without the end-marker line
};

// Reads the record after its (0, name) pair, up to the next code-0 pair (pushed back).
Result<DxfModelerData> dxf_read_modeler_data(DxfPairReader& reader);

// 3DSOLID: keeps the code-2 identifier.
Result<Solid3D> dxf_read_entity_3dsolid(DxfPairReader& reader);
// BODY (`region` false) and REGION (`region` true): the identifier is dropped.
Result<Entity> dxf_read_entity_modeler_geometry(DxfPairReader& reader, bool region);

}  // namespace cad
