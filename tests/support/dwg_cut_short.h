#pragma once
// What a record decoded from fewer bytes than it holds may note: that it was cut short, and kept as
// far as it could be read.

#include "core/dwg/object_reader/record_dispatch.h"

namespace cad::test {

// Whether the fragment of a decoded record notes nothing but, at most, that the record was cut
// short and kept.
inline bool dwg_at_most_cut_short_noted(const DwgDocumentFragment& fragment) {
    return fragment.diagnostics.empty() ||
           (fragment.diagnostics.size() == 1 && fragment.diagnostics[0].code == "record-cut-short" &&
            fragment.diagnostics[0].kept);
}

}  // namespace cad::test
