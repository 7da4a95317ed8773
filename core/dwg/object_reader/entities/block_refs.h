#pragma once
// The block references: INSERT and MINSERT, placed by their block header handle. Their ATTRIB
// records and SEQEND are separate records that the builder joins to them after decoding.

#include <cstdint>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/block_refs.h"
#include "core/model/read_error.h"

namespace cad {

struct DecodedInsert {
    Point3 insertion;
    double scale_x = 1.0;
    double scale_y = 1.0;
    double scale_z = 1.0;
    double rotation = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
    bool has_attributes = false;
    Handle block_header = 0;
};

struct DecodedMInsert {
    DecodedInsert insert;
    // From AC1018 on, with attributes: the owned-object count as stored (BL), between the
    // has-attributes flag and the column count; 0 otherwise.
    std::int32_t owned_count = 0;
    std::uint16_t column_count = 0;
    std::uint16_t row_count = 0;
    double column_spacing = 0.0;
    double row_spacing = 0.0;
};

// `ac1015_or_later`: the file is not of the R13R14 family. `ac1018_or_later`: the file is of
// AC1018 or later, where a MINSERT with attributes stores its owned-object count.
Result<DecodedInsert> decode_insert(DwgStreamSet& streams, bool ac1015_or_later);
Result<DecodedMInsert> decode_minsert(DwgStreamSet& streams, bool ac1015_or_later, bool ac1018_or_later);

// The scale an `Insert` keeps: a value whose magnitude is below 1e-12 becomes 1e-12.
double dwg_insert_scale(double value);

Result<Entity> dwg_insert_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_minsert_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context);

// The arms that also read, behind the block header handle, the records a reference with attributes
// names (`owned` stays empty without). A reference of the view-representation class names none:
// its record places its own handle there.
Result<Entity> dwg_insert_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context, DwgOwnedHandles& owned);
Result<Entity> dwg_minsert_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context, DwgOwnedHandles& owned);

}  // namespace cad
