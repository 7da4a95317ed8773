#pragma once
// The values of a section view style record that the drawing keeps, read directly from the
// record when the named-class decoder has not given them.

#include <optional>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/auxiliary_objects.h"

namespace cad {

// Reads the style behind the common object data (`ac1032`: the record carries the display name
// and view style flags). None when S5, S9 or S11 is not finite. Before AC1021 the texts S26 and
// S29 lie in the main stream between the values kept and are read in their place.
std::optional<SectionViewStyleSettings> decode_section_view_style(DwgStreamSet& streams, bool ac1032);

// The settings of a section view style decoded by the named-class decoder, whose lists hold its
// properties in stream order: real40 S5, S9, S11, S18, S19, S22, S24, S30, S35, S37; int90 S2,
// S13, S16, S23, S25, S31, S34, S36; handle340 S3, S6, S7, S12, S15, S20.
SectionViewStyleSettings dwg_section_view_style_settings(const SectionViewStyle& style);

}  // namespace cad
