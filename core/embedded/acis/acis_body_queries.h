#pragma once
// Queries of ACIS bodies kept as SAT text.

#include <string>
#include <string_view>

namespace cad {

// The text's lines (split at line feeds, a carriage return before a line feed removed), each
// followed by a line feed, up to and without the first line that begins with "End-of-ACIS-data" or
// "End-of-ASM-data"; all lines when there is none. An empty text gives an empty text.
std::string sat_text_until_end_marker(std::string_view text);

}  // namespace cad
