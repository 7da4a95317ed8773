#pragma once
// Annotation context data: the placement of an annotative object at one annotation scale, read
// from the records of the context-data classes by their upper-cased DXF names.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/objects/context_data.h"
#include "core/model/versions.h"

namespace cad {

// Whether the upper-cased name is one of the context-data classes this reader has a layout for.
bool context_data_has_layout(std::string_view upper_name);

// Reads a context-data record behind the common object data: class version, default flag, the
// fields of the name's layout and the scale handle. None when the name has no layout here (the
// caller reads the scale alone then). The common part is left to the caller. A multileader
// context that cannot be read throws its read error.
std::optional<ObjectContextData> decode_context_data(DwgStreamSet& streams, std::string_view upper_name,
                                                     DwgFormatFamily family);

// The most items of the lists a context record holds.
inline constexpr std::uint32_t DWG_CONTEXT_MAX_LEADER_POINTS = 100000;
inline constexpr std::uint32_t DWG_CONTEXT_MAX_REACTORS = 100000;
inline constexpr std::uint32_t DWG_CONTEXT_MAX_PATTERN_LINES = 10000;
inline constexpr std::uint32_t DWG_CONTEXT_MAX_DASHES = 10000;
inline constexpr std::uint32_t DWG_CONTEXT_MAX_HATCH_VALUES = 100000;

}  // namespace cad
