#pragma once
// The TEXT reader, and the codes of the text part that TEXT, ATTRIB and ATTDEF share.

#include <cstdint>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair_reader.h"
#include "core/model/entity.h"

namespace cad {

Result<Text> dxf_read_entity_text(DxfPairReader& reader);

// The text part's codes: style (7), insertion (10/20/30), alignment point (11/21/31), height
// (40), width factor (41), rotation (50) and oblique angle (51) in degrees, horizontal alignment
// (72: 0 to 5, anything else 0), vertical alignment (`vertical_code`, 73 in TEXT and 74 in
// ATTRIB and ATTDEF: 0 to 3, anything else 0) and normal (210/220/230). The points are assembled
// here and stored by the reader at the end of the record.
struct DxfTextPart {
    DxfPointAccumulator insertion;
    DxfPointAccumulator alignment;
    DxfPointAccumulator normal;
    bool alignment_given = false;  // a pair of code 11, 21 or 31 came, whatever its value

    // False for a code that is not the text part's.
    bool take(TextCommon& text, DxfPair& pair, std::int32_t vertical_code);
    // Stores the insertion point and the normal, each when given.
    void store(TextCommon& text) const;
};

}  // namespace cad
