#pragma once
// The MTEXT reader, with the columns of its embedded object (code 101).

#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

// The columns record of the embedded object after code 101.
struct DxfMTextColumns {
    std::vector<double> heights;
    double width = 0.0;
    double gutter = 0.0;
    std::int32_t count = 0;
    std::int16_t type = 0;
    bool flow_reversed = false;
    bool auto_height = false;
};

Result<MText> dxf_read_entity_mtext(DxfPairReader& reader);

// Reads the embedded object after a code-101 pair: the pairs with codes 1..999, up to a code-0
// pair or a code of 1000 or more (pushed back) or the end of the stream.
Result<DxfMTextColumns> dxf_read_mtext_columns(DxfPairReader& reader);

}  // namespace cad
