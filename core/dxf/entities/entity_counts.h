#pragma once
// The entity census of a document by DXF type name: what the corpus tests compare with the group
// scan of each file and what the drawing harness reports.

#include <cstdint>
#include <map>
#include <string>

#include "core/model/document.h"

namespace cad {

// Counts the stored entities by type name. Dimensions other than arc and large-radial count as
// "DIMENSION", a solid with the trace flag as "TRACE", a hatch read from an MPOLYGON as "MPOLYGON", every
// insert as "INSERT", unknown entities and add-on records by their name as read; each attribute of an insert
// adds an "ATTRIB", each vertex and face of a POLYLINE kind a "VERTEX"; "SEQEND" counts the POLYLINE entities
// and the inserts holding attributes.
std::map<std::string, std::uint64_t> dxf_entity_counts(const Document& document);

}  // namespace cad
