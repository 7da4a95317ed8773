#pragma once
// Corpus records cut short: each record of chosen kinds, framed alone in an objects section of its
// own with only the first bytes of its data, as a damaged file hands it to the decoders.

#include <cstddef>
#include <functional>
#include <span>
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

// Objects sections holding one record's data alone, cut short: a frame prefix (the size and, from
// R2010 on, the handle-stream bits), the first `cut` bytes of the data and two zero bytes where the
// check value stands. One reader is reframed for each cut, rewriting only the prefix and the bytes
// that differ from the cut before, so a loop over every cut of a long record costs no copy of the
// record and no allocation per cut. The bytes past the section end stay unaddressable under the
// address sanitizer, as in a buffer of the section's own size.
class DwgCutFrames {
public:
    // Frames prefixes of `data` (which must outlive this) for `file`'s version and code page.
    DwgCutFrames(const DwgObjectReader& file, std::span<const std::uint8_t> data);
    DwgCutFrames(const DwgCutFrames&) = delete;
    DwgCutFrames& operator=(const DwgCutFrames&) = delete;
    ~DwgCutFrames();

    // The section of `prefix`, the first `cut` bytes of the data and two zero bytes; the same
    // reader each call, valid until the next.
    const DwgObjectReader& frame(std::span<const std::uint8_t> prefix, std::size_t cut);

private:
    void poison_tail();
    void unpoison_all();

    std::span<const std::uint8_t> data_;
    DwgObjectReader reader_;
    std::size_t prefix_size_ = 0;
    // Bytes of the data in place after the prefix.
    std::size_t data_in_place_ = 0;
};

// The cuts of one corpus record: its size prefix states the cut, its handle-stream bits (R2010 on)
// the record's own.
class DwgRecordCuts {
public:
    DwgRecordCuts(const DwgObjectReader& file, const DwgCorpusRecord& record);

    // An objects section holding the record alone, cut after `cut` bytes of its main data and
    // followed by two zero bytes where its check value stands; valid until the next call.
    const DwgObjectReader& at(std::size_t cut);

private:
    DwgCutFrames frames_;
    std::uint64_t handle_stream_bits_ = 0;
    bool handle_bits_in_prefix_ = false;
};

// The record at the start of `cut_reader` decoded through the record dispatcher as a chunk decodes
// it, with no names and no class records.
DwgDocumentFragment dwg_decode_cut_record(const DwgObjectReader& cut_reader, const DwgCatalogFound& found);

}  // namespace cad::test
