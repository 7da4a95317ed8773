#pragma once
// The extended data (XDATA) reader: the groups of pairs with codes 1000 to 1071 that follow a 1001
// pair, read into typed items per registered application.

#include <optional>
#include <utility>

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/extended_data.h"

namespace cad {

// What `dxf_read_xdata` returns: the data and the first pair that does not belong to it (none at
// the end of the stream). The pair is consumed; the caller usually pushes it back.
struct DxfXDataRead {
    ExtendedData data;
    std::optional<DxfPair> next;
};

// Reads extended data from the next pair on (normally a 1001 pair the caller pushed back).
Result<DxfXDataRead> dxf_read_xdata(DxfPairReader& reader);

}  // namespace cad
