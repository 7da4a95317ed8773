// Every table and object decoder of the registry on fuzzed records: the first byte chooses the
// version, the second the decoder (whatever type code the record states), the rest is the object
// data section with the record at offset 0.
//
// Checked: no crash, no undefined behaviour, no decoder failure, the main reader within its data,
// and no decoded list longer than the record's bits can hold.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/decoder_registry.h"
#include "core/dwg/object_reader/object_record.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The registry entries that have a decoder of their own.
std::vector<const cad::DwgDecoderEntry*> decoders() {
    std::vector<const cad::DwgDecoderEntry*> out;
    for (const cad::DwgDecoderEntry& entry : cad::dwg_decoder_entries())
        if (entry.decode != &cad::dwg_decode_common_only) out.push_back(&entry);
    return out;
}

// The longest list of a decoded record.
std::size_t longest_list(const cad::DwgDecodedPayload& payload) {
    return std::visit(
        [](const auto& r) -> std::size_t {
            std::size_t n = 0;
            if constexpr (requires { r.entries; }) n = std::max(n, r.entries.size());
            if constexpr (requires { r.entities; }) n = std::max(n, r.entities.size());
            if constexpr (requires { r.viewports; }) n = std::max(n, r.viewports.size());
            if constexpr (requires { r.owned; }) n = std::max(n, r.owned.size());
            if constexpr (requires { r.inserts; }) n = std::max(n, r.inserts.size());
            if constexpr (requires { r.points; }) n = std::max(n, r.points.size());
            if constexpr (requires { r.references; }) n = std::max(n, r.references.size());
            return n;
        },
        payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<const cad::DwgDecoderEntry*> entries = decoders();
    if (size < 3 || entries.empty()) return 0;
    const auto version = static_cast<cad::DwgVersion>(1 + data[0] % 8);
    const cad::DwgDecoderEntry* entry = entries[data[1] % entries.size()];
    std::vector<std::uint8_t> section(data + 2, data + size);
    cad::Result<cad::DwgObjectReader> reader =
        cad::dwg_object_reader_new(std::move(section), version, {}, cad::platform::TextEncoding::Windows1252);
    if (!reader) return 0;
    cad::Result<cad::DwgObjectRecord> record = cad::dwg_read_object_record(*reader, 0);
    if (!record) return 0;
    cad::DwgStreamSet& set = record->streams;
    const std::uint64_t bits = set.main.length * 8;
    cad::NotificationList notifications;
    cad::ReaderDiagnostics diagnostics;
    const cad::DwgRecordRef ref{0, entry->type_code, entry->dxf_name, entry->record_class};
    const cad::DwgDecodedRecord decoded =
        cad::dwg_decode_contained(entry->decode, set, ref, notifications, diagnostics);
    check(notifications.entries.empty());
    const auto* object = std::get_if<cad::DwgDecodedObject>(&decoded);
    check(object != nullptr);
    // Each item of a list takes at least 8 bits (a handle, two raw doubles) or 2 bits of a text.
    check(longest_list(object->record) <= bits / 2 + 1);
    check(set.main.next_byte_index <= set.main.length);
    return 0;
}
