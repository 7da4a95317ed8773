#pragma once
// The entity arms: for each entity kind the registry decodes, the function that reads an entity
// record's own fields behind the common entity data and builds the model's entity.
//
// The arm contract
// ----------------
// 1. The dispatcher reads the common entity data, assembles the record's `EntityCommon` (owner by
//    the entity mode, layer and linetype names, line weight) and hands it to the arm with the
//    streams positioned behind the common data.
// 2. The arm calls the kind's decoder (a plain decoded record, see the family files in
//    entities/), builds the entity with the model's constructor, replaces the constructor's
//    `EntityCommon` by the one given, copies the decoded fields in and resolves the names the
//    record stores as handles (text style, block, dimension style) through `context.names`.
// 3. It returns the entity or the `ReadError` that abandons the record; it never touches the
//    fragment or the document, so an abandoned record leaves nothing behind. The dispatcher files
//    the entity: most kinds into the fragment's entity list, ATTRIB, VERTEX, SEQEND and POLYLINE
//    headers by their own rules.
// 4. Malformed data gives zeros, defaults or clamped counts, not an error, unless the kind's
//    layout names a failure.

#include <string_view>
#include <vector>

#include "core/dwg/dwg_document_builder.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entity.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// What an arm reads beside the record's streams; shared by the decoding workers and only read.
struct DwgEntityArmContext {
    DwgFormatFamily family = DwgFormatFamily::R2000;
    DwgVersion version = DwgVersion::AC1015;
    // The drawing's names by handle; null in tests that resolve no names (the fallbacks apply).
    const DwgNameIndex* names = nullptr;
    // The DXF name the class records give the record's stored type; empty for fixed type numbers.
    std::string_view class_dxf_name;
    // The drawing's LIGHTINGUNITS say photometric lighting.
    bool photometric_lighting = false;
};

using DwgEntityArm = Result<Entity> (*)(DwgStreamSet& streams, EntityCommon&& common,
                                        const DwgEntityArmContext& context);

// The records an entity names as its own, which the builder joins to it whatever those records say
// of their owner: a POLYLINE's VERTEX records or a block reference's ATTRIBs, before AC1018 the
// first and the last of their run, from AC1018 on each of them; then the SEQEND that closes them.
struct DwgOwnedHandles {
    std::vector<Handle> members;
    // `members` holds the first and the last of a run, not each one.
    bool run = false;
    Handle seqend = 0;
};

}  // namespace cad
