// Object record framing and common data of every version family: the first byte chooses the
// version and whether the record is read as an entity, an object, a MULTILEADER or by the
// registry's decoder of its type code through the containment point; the rest is
// the object data section, read at offset 0 and at the offset the second byte names.
//
// Checked: no crash, no undefined behaviour, and the readers stay within their data (positions
// never pass the record's bit size, reactor lists never exceed their cap).

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/common_data.h"
#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/object_record.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void read_at(const cad::DwgObjectReader& reader, std::uint64_t offset, int mode) {
    const cad::Result<std::uint16_t> peek = cad::dwg_peek_object_type(reader, offset);
    cad::Result<cad::DwgObjectRecord> record = cad::dwg_read_object_record(reader, offset);
    if (!record) return;
    // A record too small for its type has the type read past its size by the peek (the bytes are
    // the record's own), while the record itself reads only what its size holds.
    if (peek && !cad::dwg_record_too_small(reader, offset)) check(*peek == record->type_code);
    cad::DwgStreamSet& set = record->streams;
    const std::uint64_t bits = set.main.length * 8;
    if (mode == 0) {
        const cad::DwgEntityCommonData e = cad::dwg_read_entity_common(set, record->type_code);
        check(e.common.extras->rare->reactors.size() <= cad::DWG_MAX_REACTORS);
        check(e.common.extras->rare->graphics_data->size() <= set.main.length);
    } else if (mode == 1) {
        const cad::DwgObjectCommonData o = cad::dwg_read_object_common(set, record->type_code);
        check(o.common.reactors.size() <= cad::DWG_MAX_REACTORS);
    } else if (mode == 2) {
        (void)cad::dwg_read_entity_common(set, cad::DWG_MULTILEADER_TYPE_CODE);
    } else if (const cad::DwgDecoderEntry* entry = cad::dwg_find_decoder(record->type_code)) {
        cad::NotificationList notifications;
        cad::ReaderDiagnostics diagnostics;
        const cad::DwgRecordRef ref{0, entry->type_code, entry->dxf_name, entry->record_class};
        const cad::DwgDecodedRecord decoded =
            cad::dwg_decode_contained(entry->decode, set, ref, notifications, diagnostics);
        // Neither the pending decoders nor the table and object decoders fail.
        check(notifications.entries.empty());
        if (const auto* unknown = std::get_if<cad::DwgUnknownRecord>(&decoded)) check(!unknown->abandoned);
    }
    check(cad::dwg_bit_position(set.main) <= bits);
    check(set.main.next_byte_index <= set.main.length);
    // A few fields of the per-type data, by the reading rules.
    for (int i = 0; i < 4; ++i) {
        (void)cad::dwg_read_set_text(set);
        (void)cad::read_handle_reference(set);
        (void)cad::dwg_read_cmc_color_full(set);
        (void)cad::dwg_read_text_stream_bit(set);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto version = static_cast<cad::DwgVersion>(1 + data[0] % 8);
    const int mode = (data[0] >> 3) % 4;
    const std::uint64_t second_offset = data[1];
    std::vector<std::uint8_t> section(data + 2, data + size);
    cad::Result<cad::DwgObjectReader> reader =
        cad::dwg_object_reader_new(std::move(section), version, {}, cad::platform::TextEncoding::Gbk);
    if (!reader) return 0;
    read_at(*reader, 0, mode);
    read_at(*reader, second_offset, mode);
    return 0;
}
