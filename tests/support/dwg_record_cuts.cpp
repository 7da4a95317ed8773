/*
 * Collects records of chosen codes from a drawing and reframes one record's data at changing
 * lengths, so that it can be decoded as if the section ended there. DwgRecordCuts::at makes the
 * prefix for a cut, DwgCutFrames::frame puts prefix, data and closing zeros into the one section
 * its reader keeps, and dwg_decode_cut_record runs the dispatcher on the result. The section's
 * spare capacity stays poisoned between calls and has to be opened before the buffer is written or
 * released.
 */
#include "tests/support/dwg_record_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "tests/support/dwg_bit_writer.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace cad::test {

std::vector<DwgCorpusRecord> dwg_records_of_codes(const DwgObjectReader& reader, const ClassRegistry& classes,
                                                  const std::function<bool(DwgTypeCode)>& wanted) {
    const DwgClassCodeMap class_codes = dwg_class_code_map(classes);
    std::vector<DwgCorpusRecord> records;
    for (const Handle handle : dwg_object_map_handles(reader)) {
        const DwgCatalogLookup lookup = dwg_catalog_entry_for(reader, class_codes, handle);
        const auto* found = std::get_if<DwgCatalogFound>(&lookup);
        if (!found || !wanted(found->code)) continue;
        auto whole = dwg_read_object_record(reader, static_cast<std::uint64_t>(found->offset));
        EXPECT_TRUE(whole) << std::hex << handle;
        if (whole) records.push_back({*found, std::move(*whole)});
    }
    return records;
}

DwgCutFrames::DwgCutFrames(const DwgObjectReader& file, std::span<const std::uint8_t> data)
    : data_(data),
      reader_(dwg_object_reader_new(DwgSectionBytes{}, file.version, {}, file.text_encoding).value()) {}

DwgCutFrames::~DwgCutFrames() {
    // The body runs before reader_ is destroyed, so the buffer is released with no poison left on
    // it.
    unpoison_all();
}

void DwgCutFrames::poison_tail() {
    DwgSectionBytes& section = reader_.section;
    ASAN_POISON_MEMORY_REGION(section.data() + section.size(), section.capacity() - section.size());
}

void DwgCutFrames::unpoison_all() {
    DwgSectionBytes& section = reader_.section;
    ASAN_UNPOISON_MEMORY_REGION(section.data(), section.capacity());
}

const DwgObjectReader& DwgCutFrames::frame(std::span<const std::uint8_t> prefix, std::size_t cut) {
    DwgSectionBytes& section = reader_.section;
    unpoison_all();
    // A prefix of another length moves the place where the data starts, so no byte from the cut
    // before can be reused.
    if (prefix.size() != prefix_size_) {
        prefix_size_ = prefix.size();
        data_in_place_ = 0;
    }
    // After a cut of 10, a cut of 13 copies only bytes 10 to 12, over the old zeros. A cut of 8
    // copies nothing, but its zeros overwrite bytes 8 and 9, so data_in_place_ drops to 8 and a
    // later, longer cut copies from there. `cut` must not exceed the size of the data.
    const std::size_t kept = std::min(data_in_place_, cut);
    section.resize(prefix_size_ + cut + 2);
    std::copy(prefix.begin(), prefix.end(), section.begin());
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(kept),
              data_.begin() + static_cast<std::ptrdiff_t>(cut),
              section.begin() + static_cast<std::ptrdiff_t>(prefix_size_ + kept));
    section[prefix_size_ + cut] = 0;
    section[prefix_size_ + cut + 1] = 0;
    data_in_place_ = cut;
    // This comes last because the resize may have changed both the size and the capacity that
    // bound the spare bytes.
    poison_tail();
    return reader_;
}

DwgRecordCuts::DwgRecordCuts(const DwgObjectReader& file, const DwgCorpusRecord& record)
    : frames_(file,
              {record.whole.streams.main.bytes, static_cast<std::size_t>(record.whole.streams.main.length)}),
      handle_stream_bits_(record.whole.streams.header.handle_stream_bits),
      handle_bits_in_prefix_(file.family == DwgFormatFamily::R2010Plus) {}

const DwgObjectReader& DwgRecordCuts::at(std::size_t cut) {
    Bytes prefix = dwg_modular_short(cut);
    if (handle_bits_in_prefix_) {
        const Bytes bits = dwg_modular_char(handle_stream_bits_);
        prefix.insert(prefix.end(), bits.begin(), bits.end());
    }
    return frames_.frame(prefix, cut);
}

DwgDocumentFragment dwg_decode_cut_record(const DwgObjectReader& cut_reader, const DwgCatalogFound& found) {
    // The context holds pointers to these empty tables, so they are static: built once and valid
    // beyond each call.
    static const DwgNameIndex names;
    static const std::unordered_set<std::uint16_t> entity_classes;
    static const std::unordered_map<std::uint16_t, std::string> class_names;
    DwgChunkContext context;
    context.reader = &cut_reader;
    context.version = cut_reader.version;
    context.names = &names;
    context.entity_class_numbers = &entity_classes;
    context.class_names = &class_names;
    context.class_dxf_names = &class_names;
    DwgDocumentFragment fragment;
    // The offset is 0 because the record opens its own section; its offset in the drawing does not
    // apply here.
    dwg_decode_record_contained(context, DwgRecordCatalogEntry{found.handle, 0, found.raw_type, found.code},
                                fragment);
    return fragment;
}

}  // namespace cad::test
