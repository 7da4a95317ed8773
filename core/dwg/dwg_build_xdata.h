#pragma once
// The builder's extended data: each entity record's blocks decoded into its extended data as the
// record is decoded, and two short phases after the default dictionaries: text and dimension
// styles marked annotative from their "AcadAnnotative" extended data, and the ascending list of
// the modeler entities whose ACIS data lies in the data-storage section.

#include <optional>
#include <span>
#include <string>

#include "core/model/document.h"
#include "core/platform/handle_hash.h"

namespace cad {

// One raw extended-data block decoded against the drawing's application ids and layers: the
// application's name and its items. Nothing when the application handle has no name, when
// `existing` already holds an entry of that name (exact bytes), or when the block is malformed
// (an unknown code, or an item running past the end). `utf16` selects the string form of AC1021
// and later.
std::optional<XDataApplication> dwg_decode_object_xdata(const RawXDataBlock& block,
                                                        const HandleMap<std::string>& application_names,
                                                        const HandleMap<std::string>& layer_names, bool utf16,
                                                        const ExtendedData& existing);

// Text and dimension styles whose "AcadAnnotative" block walks cleanly and holds a 16-bit item
// take the last such item's value as their annotative flag; the others keep theirs.
void dwg_mark_annotative_styles(Document& document, bool utf16);

// What an entity's blocks are decoded against: the drawing's application ids and layers by
// handle, as the table pass leaves them, and the string form of the version.
struct DwgXDataNames {
    HandleMap<std::string> applications;
    HandleMap<std::string> layers;
    bool utf16 = false;
};

DwgXDataNames dwg_xdata_names(const Document& document, bool utf16);

// Appends the entries `blocks` yield to the extended data of `common`, in block order. Nothing is
// kept of the blocks themselves; without application ids, or on a fault, the extended data stays
// as it was.
void dwg_decode_entity_xdata(EntityCommon& common, std::span<const RawXDataBlock> blocks,
                             const DwgXDataNames& names);

// The handles of the modeler entities (3DSOLID, REGION, BODY, SURFACE) with the data-storage flag,
// ascending, into `acis_entity_handles`.
void dwg_list_acis_entities(Document& document);

}  // namespace cad
