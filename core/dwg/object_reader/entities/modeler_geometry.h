#pragma once
// REGION, 3DSOLID and BODY records, and the modeler part that opens every surface record: ACIS
// data as SAT text or SAB bytes, then an optional wireframe of isolines and silhouettes. The ACIS
// data is kept, not interpreted; the SAB parser runs only to find where the bytes end.
//
// From AC1027 on the record keeps no ACIS data of its own: a record with the data-storage bit has
// its SAB bytes in the drawing's data storage, which the reader attaches after the build.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/modeler.h"
#include "core/model/versions.h"

namespace cad {

// A SAT block size above this ends the block list.
inline constexpr std::uint32_t DWG_SAT_BLOCK_MAX = 50000000;
// The most wires, silhouettes or reference entries one record gives.
inline constexpr std::uint32_t DWG_MODELER_MAX_ITEMS = 100000;

// The decoded modeler part of a record.
struct ModelerGeometryFields {
    std::string sat_text;                 // up to its end line; empty for SAB or no data
    std::vector<std::uint8_t> sab_bytes;  // empty for SAT or no data
    std::vector<ModelerWire> wires;
    std::vector<ModelerSilhouette> silhouettes;
    std::vector<ModelerReference> references;  // AC1021 on, SAB only
    std::optional<AcisBody> second_body;       // surfaces only
    ModelerIdentifier identifier;              // AC1027 on
    std::uint32_t trailing_value = 0;          // AC1027 on
    Point3 point;
    std::uint32_t isoline_count = 0;
    // 1 SAT, other values SAB; 2 unread for data-storage records, 0 without data.
    std::uint16_t format_version = 0;
    bool identifier_present = false;
    bool data_empty = false;
    bool binary = false;
    bool wireframe_present = false;
    bool point_present = false;
    bool wires_present = false;
    bool trailing_empty = false;
};

// The modeler part of a record. `data_storage`: the data-storage bit of the record's common data
// (false for the solid-history readers); `surface`: read the second body a surface may carry.
ModelerGeometryFields decode_modeler_geometry(DwgStreamSet& streams, DwgFormatFamily family,
                                              DwgVersion version, bool data_storage, bool surface);

// One wire of the wireframe.
ModelerWire decode_solid_wire(DwgStreamSet& streams, DwgFormatFamily family);

// The colour of a wire's stored value: 0 ByBlock, 256 ByLayer, else the index of its low 8 bits.
EntityColor dwg_wire_color(std::uint32_t value);

// Moves the ACIS data and the values stored around it into `body` (format version 2 for SAB, 1
// otherwise; the second body boxed).
void dwg_fill_acis_body(ModelerGeometryFields& fields, AcisBody& body);

// The entity of a REGION (type code 37), 3DSOLID (38) or BODY (39) record, the history handle
// read by the record's own rule.
ModelerGeometry dwg_build_modeler_geometry(ModelerGeometryFields&& fields, EntityCommon&& common);

Result<Entity> dwg_region_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_solid3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context);
Result<Entity> dwg_body_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);

}  // namespace cad
