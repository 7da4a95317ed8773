#pragma once
// Shared helpers of the entity reader tests: pair scripts run through a reader of each file format.

#include <string>
#include <vector>

#include "core/dxf/dxf_pair_reader.h"
#include "tests/support/dxf_pair_writer.h"

namespace cad::test {

using Pairs = std::vector<DxfTestPair>;

// The code and text of the next pair, "end" at the end of the stream, "error" on an error.
inline std::string next_pair_text(DxfPairReader& reader) {
    auto next = reader.next_pair();
    if (!next) return "error";
    if (!next->has_value()) return "end";
    return std::to_string((*next)->code) + " " + (*next)->text;
}

}  // namespace cad::test
