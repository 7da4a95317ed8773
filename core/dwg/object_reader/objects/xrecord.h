#pragma once
// Decoder of XRECORD objects: the data block of (group code, value) pairs parsed into typed
// values, and the object references of the handle stream given back to the object-id codes.

#include <cstdint>
#include <span>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/xrecord.h"
#include "core/model/read_error.h"

namespace cad {

struct XRecordReference {
    Handle handle = 0;
    // 1 soft owner, 2 hard owner, 3 soft pointer, 4 hard pointer, 0 any other reference code.
    std::uint8_t kind = 0;

    bool operator==(const XRecordReference&) const = default;
};

struct DecodedXRecord {
    std::vector<std::uint8_t> raw_data;
    std::vector<XRecordValue> entries;
    std::vector<XRecordReference> references;
    std::uint32_t data_size = 0;
    std::uint16_t cloning = 0;
    // The parse ended exactly at the last data byte.
    bool fully_parsed = false;
};

// The pairs of a data block: the entries parsed and whether the parse used every byte. Texts are
// UTF-16 from AC1021 on, else 8-bit with a code-page byte; group codes 330-369 keep the handle
// stored in the data.
struct XRecordParse {
    std::vector<XRecordValue> entries;
    bool fully_parsed = false;
};
XRecordParse parse_xrecord_data(std::span<const std::uint8_t> data, DwgVersion version);

Result<DecodedXRecord> decode_xrecord(DwgStreamSet& set);

}  // namespace cad
