#include "tests/support/dwg_record_cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "tests/support/dwg_bit_writer.h"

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

DwgObjectReader dwg_cut_record_reader(const DwgObjectReader& file, const DwgCorpusRecord& record,
                                      std::size_t cut) {
    Bytes section = dwg_modular_short(cut);
    if (file.family == DwgFormatFamily::R2010Plus) {
        const Bytes bits = dwg_modular_char(record.whole.streams.header.handle_stream_bits);
        section.insert(section.end(), bits.begin(), bits.end());
    }
    const std::uint8_t* data = record.whole.streams.main.bytes;
    section.insert(section.end(), data, data + cut);
    section.resize(section.size() + 2, 0);
    return dwg_object_reader_new(std::move(section), file.version, {}, file.text_encoding).value();
}

DwgDocumentFragment dwg_decode_cut_record(const DwgObjectReader& cut_reader, const DwgCatalogFound& found) {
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
    dwg_decode_record_contained(context, DwgRecordCatalogEntry{found.handle, 0, found.raw_type, found.code},
                                fragment);
    return fragment;
}

}  // namespace cad::test
