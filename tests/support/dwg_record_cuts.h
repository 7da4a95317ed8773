#pragma once
// Corpus records cut short: each record of chosen kinds, framed alone in an objects section of its
// own with only the first bytes of its data, as a damaged file hands it to the decoders.

#include <cstddef>
#include <functional>
#include <vector>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/record_dispatch.h"
#include "core/model/classes.h"

namespace cad::test {

// A record of a drawing: where the catalogue finds it and its whole data as read. The streams view
// the drawing's objects section, which must outlive the record.
struct DwgCorpusRecord {
    DwgCatalogFound found;
    DwgObjectRecord whole;
};

// The records of `reader` whose dispatch code `wanted` accepts, in object-map order; a record the
// catalogue finds but cannot read fails the calling test.
std::vector<DwgCorpusRecord> dwg_records_of_codes(const DwgObjectReader& reader, const ClassRegistry& classes,
                                                  const std::function<bool(DwgTypeCode)>& wanted);

// An objects section holding `record` alone, cut after `cut` bytes of its main data and followed by
// two zero bytes where its check value stands.
DwgObjectReader dwg_cut_record_reader(const DwgObjectReader& file, const DwgCorpusRecord& record,
                                      std::size_t cut);

// The record at the start of `cut_reader` decoded through the record dispatcher as a chunk decodes
// it, with no names and no class records.
DwgDocumentFragment dwg_decode_cut_record(const DwgObjectReader& cut_reader, const DwgCatalogFound& found);

}  // namespace cad::test
