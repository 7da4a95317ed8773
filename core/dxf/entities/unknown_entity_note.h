#pragma once
// What is said of an entity record of no known kind in the ENTITIES section or a block definition.
// A well-formed name is a kind this reader does not support: an informational note. A name that
// holds bytes no record name uses (anything but A-Z, 0-9, '_', '$', '*' and '-'), and that no class
// of the drawing declares, is a damaged record: a failure notification and a diagnostic that name
// the record. Either way the record is kept as an unknown entity. The sub-records that an entity's
// reader takes in itself by a loosely matched name (an INSERT's ATTRIBs and SEQEND) are judged by
// the same rule and told the same way.

#include <optional>
#include <string_view>

#include "core/dxf/dxf_pair_reader.h"
#include "core/dxf/entities/entity_frame.h"
#include "core/model/document.h"
#include "core/model/dxf_location.h"
#include "core/model/notifications.h"

namespace cad {

// True when `name` holds a byte that no record name uses, is no add-on entity name in any letter
// case, and no class of `document` declares it byte for byte.
bool dxf_entity_name_is_damaged(const Document& document, std::string_view name);

// Called with the record's (0, name) pair just read: notes a well-formed name as not supported
// and returns nothing; for a damaged name returns where its name pair lies, for
// `dxf_report_damaged_entity_name` once the record is read.
std::optional<DxfLocation> dxf_note_unknown_entity(const DxfPairReader& reader, Document& document,
                                                   std::string_view name);

// Reports the record of a damaged name read from `at`: "Damaged entity name '{name}' at {place}
// (handle {h}): kept as an unknown entity" as a failure notification and an
// "entity-name-damaged" diagnostic (when `diagnostics` is given). The handle is the one `read`
// carries, when it has one; bytes outside printable ASCII are shown as \xHH.
void dxf_report_damaged_entity_name(Document& document, ReaderDiagnostics* diagnostics, const DxfLocation& at,
                                    std::string_view name, const DxfEntityRead& read);

// Takes the loosely matched sub-record names that `reader` noted while it read one entity record
// and reports each that `dxf_entity_name_is_damaged` finds damaged as above, ending "read as
// {what it was read as}".
void dxf_report_loose_record_names(DxfPairReader& reader, Document& document, ReaderDiagnostics* diagnostics);

}  // namespace cad
