#pragma once
// The values of a section view style record that the drawing keeps, read directly from the
// record when the named-class decoder has not given them.

#include <optional>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"

namespace cad {

// Reads the style behind the common object data (`ac1032`: the record carries the display name
// and view style flags). None when S5, S9 or S11 is not finite. The settings hold S9, S11, S5,
// S35, S19, S37; handles S6, S7; integers S34, S36. Colours take their version's form. Before AC1021 the
// texts S26 and S29 lie in the main stream between the values kept and are read in their place.
std::optional<SectionViewStyleSettings> decode_section_view_style(DwgStreamSet& streams, bool ac1032);

}  // namespace cad
