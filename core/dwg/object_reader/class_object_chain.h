#pragma once
// The class-based object chain: an object record of a class without a fixed arm, its common data
// read and filed, is offered by its upper-cased DXF name to the class readers in a fixed order; the
// first that takes the name makes the object. Context-data records are read here, a few classes
// are noted in the fragment's side records, and a record no reader takes is kept as an unknown
// object with its bytes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/objects/linetype_component.h"

namespace cad {

// Decodes the record behind its common data into the fragment. `common` holds the record's handle,
// owner, reactors and extension dictionary.
void dwg_decode_class_object(const DwgChunkContext& context, const DwgRecordCatalogEntry& entry,
                             DwgStreamSet& streams, const ObjectCommon& common,
                             DwgDocumentFragment& fragment);

// The handle lists of view representations hold at most this many handles.
inline constexpr std::uint32_t DWG_VIEW_REPRESENTATION_HANDLES = 20;

}  // namespace cad
