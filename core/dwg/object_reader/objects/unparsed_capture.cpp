#include "core/dwg/object_reader/objects/unparsed_capture.h"

#include <algorithm>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/model/split_proxy_data.h"

namespace cad {

namespace {

// The reference kind of a handle code, numbered as the xrecord references are.
std::uint8_t capture_reference_kind(std::uint8_t code) {
    return code >= 2 && code <= 5 ? static_cast<std::uint8_t>(code - 1) : 0;
}

// Where the record's data ends: the string stream's start when the record has one, else the
// handle stream's.
std::int64_t capture_data_end_bit(const DwgStreamSet& streams) {
    const DwgRecordHeader& header = streams.header;
    if (streams.text && header.string_stream_start_bit >= 1) return header.string_stream_start_bit;
    return header.main_data_end_bit;
}

}  // namespace

UnparsedRecord capture_unparsed_record(DwgStreamSet& streams, Handle own_handle) {
    UnparsedRecord record;
    // 1. The remaining bits, never more than the main stream still holds.
    const std::int64_t position = static_cast<std::int64_t>(dwg_bit_position(streams.main));
    std::uint64_t n =
        static_cast<std::uint64_t>(std::max<std::int64_t>(capture_data_end_bit(streams) - position, 0));
    n = std::min<std::uint64_t>({n, dwg_bits_left(streams.main), UINT32_MAX});
    // 2. Copied one bit at a time, most significant bit first.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((n + 7) / 8), 0);
    for (std::uint64_t j = 0; j < n; ++j)
        if (dwg_read_bit(streams.main) != 0)
            bytes[static_cast<std::size_t>(j / 8)] |= static_cast<std::uint8_t>(0x80u >> (j % 8));
    // 3. The references, up to the first null handle.
    DwgBitReader& handles = streams.handles ? *streams.handles : streams.main;
    while (dwg_bits_left(handles) >= 8) {
        std::uint8_t code = 0;
        const Handle handle = dwg_read_handle_ref(handles, own_handle, code);
        if (handle == 0) break;
        record.references.emplace_back(handle, capture_reference_kind(code));
    }
    record.reference_count = static_cast<std::uint32_t>(record.references.size());
    // 4. The payload.
    record.payload = split_proxy_data(bytes, static_cast<std::uint32_t>(n), true);
    return record;
}

}  // namespace cad
