#pragma once
// The entities kept as `ExtendedEntity`: one dispatcher by name (ASCII letter case folded) over the
// readers of cameras, coordination models, OLEFRAME, LAYOUTPRINTCONFIG, FORMAT, the legacy records,
// the dynamic-block parameter and grip entities, point clouds, section objects, arc-aligned texts,
// RTEXT, position markers and proxy entities.

#include <optional>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// Whether `dxf_read_entity_special` reads the name (ASCII letters in any case).
bool dxf_is_special_entity_name(std::string_view name);

// Reads the entity after its (0, name) pair. A name the dispatcher does not know reads nothing and
// gives no entity.
Result<std::optional<ExtendedEntity>> dxf_read_entity_special(DxfPairReader& reader, std::string_view name);

// ACAD_PROXY_ENTITY: its graphics, its data blocks and its object references.
Result<ExtendedEntity> dxf_read_entity_proxy(DxfPairReader& reader);

// The DXF name an extended entity is read from: the name of its kind (CAMERA, ACAD_PROXY_ENTITY,
// ...); the first of the names of a kind that has several; the payload's name for registered
// classes; empty for kinds no DXF name makes.
std::string_view dxf_extended_entity_name(const ExtendedEntity& entity);

}  // namespace cad
