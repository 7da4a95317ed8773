#pragma once
// The entity census of a document by DXF type name: what the corpus tests compare with the group
// scan of each file and what the drawing harness reports; and the census of the records kept
// unread, as unknown entities and unknown objects, which shows what the readers do not read yet.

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

// The records of a document kept as `UnknownEntity` and as `Unknown` objects, counted by their type
// name (the DXF name as read, or the class DXF name of a DWG record). Files of both formats give it.
struct UnknownRecordCounts {
    std::map<std::string, std::uint64_t> entities;
    std::map<std::string, std::uint64_t> objects;
};
UnknownRecordCounts unknown_record_counts(const Document& document);

// "NAME: count" items joined by ", ", in name order; "none" for an empty map. The form the corpus
// tests print.
std::string unknown_record_list(const std::map<std::string, std::uint64_t>& counts);

}  // namespace cad
