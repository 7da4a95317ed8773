#pragma once
// The routing table of entity names: which reader reads a name, in the ENTITIES section and in a
// block definition, and the call of that reader.

#include <cstdint>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/model/versions.h"

namespace cad {

enum class DxfEntityRoute : std::uint8_t {
    Unrouted,  // not in the table: the add-on or unknown fallback
    Line,
    Point,
    Circle,
    Arc,
    Ellipse,
    Ray,
    XLine,
    Spline,
    Helix,
    Solid,
    Trace,
    Face3D,
    LwPolyline,
    Polyline,
    Text,
    MText,
    AttDef,
    AttRib,
    Insert,
    Seqend,       // skipped with its pairs
    EndBlk,       // blocks only: ends the block
    SectionLine,  // blocks only
    DrawingView,  // blocks only
    Hatch,
    MPolygon,
    Dimension,
    ArcDimension,  // also LARGE_RADIAL_DIMENSION
    Leader,
    MultiLeader,
    Shape,
    Tolerance,
    Viewport,
    Image,
    Wipeout,
    Underlay,  // PDF, DWF and DGN
    Mesh,
    MLine,
    Solid3D,  // 3DSOLID
    Region,
    Body,
    Table,    // ACAD_TABLE and TABLE
    Light,    // ENTITIES section only; a silent unknown in blocks
    Special,  // the entities kept as `ExtendedEntity`
    Ole2Frame,
    Surface,  // the seven surface names; ENTITIES section only, a silent unknown in blocks
};

enum class DxfEntityContext : std::uint8_t { EntitiesSection, BlockDefinition };

// The route of a name, compared byte for byte: by length first, then whole names.
DxfEntityRoute dxf_route_entity_name(std::string_view name, DxfEntityContext context);

// Runs the reader of `route` (not Unrouted, Seqend or EndBlk) after the (0, name) pair; `version` is
// the drawing's.
DxfEntityRead dxf_read_routed_entity(DxfPairReader& reader, DxfEntityRoute route, std::string_view name,
                                     DwgVersion version = DwgVersion::AC1032);

}  // namespace cad
