#pragma once
// The seven class-defined surface records (SURFACE, PLANESURFACE, EXTRUDEDSURFACE, LOFTEDSURFACE,
// REVOLVEDSURFACE, SWEPTSURFACE, NURBSURFACE; type codes -5 to -11). Each opens with the modeler
// part of a 3DSOLID, read so that a second ACIS block may follow, then the two isoline counts and
// the kind's own data: sweep options, matrices, and profile and path curves stored as embedded
// entities (AC1018 and older) or referred to by handle (lofted surfaces from AC1021 on).

#include <cstdint>

#include "core/dwg/object_reader/entities/modeler_geometry.h"
#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/modeler.h"
#include "core/model/versions.h"

namespace cad {

// A decoded surface record.
struct SurfaceFields {
    SurfaceParameters data;
    ModelerGeometryFields modeler;
    std::int16_t format = 1;  // read for lofted, revolved and swept surfaces from AC1021 on
    std::uint16_t u_isolines = 0;
    std::uint16_t v_isolines = 0;
};

// `kind`: 0 SURFACE, 1 PLANESURFACE, 2 EXTRUDEDSURFACE, 3 LOFTEDSURFACE, 4 REVOLVEDSURFACE,
// 5 SWEPTSURFACE, 6 NURBSURFACE (the type code -5 minus the kind).
SurfaceFields decode_surface(DwgStreamSet& streams, DwgFormatFamily family, DwgVersion version,
                             bool data_storage, std::uint8_t kind);
// Sixteen BD, row by row.
Matrix4 read_matrix4(DwgStreamSet& streams);
SweepOptions decode_sweep_options(DwgStreamSet& streams);

Surface dwg_build_surface(SurfaceFields&& fields, std::uint8_t kind, EntityCommon&& common);

// The arm of type code -5 - `Kind`.
template <std::uint8_t Kind>
Result<Entity> dwg_surface_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context);

extern template Result<Entity> dwg_surface_arm<0>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<1>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<2>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<3>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<4>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<5>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);
extern template Result<Entity> dwg_surface_arm<6>(DwgStreamSet&, EntityCommon&&, const DwgEntityArmContext&);

}  // namespace cad
