#pragma once
// The encoded SAT text of modeler data in older DXF files: every printable character c is written
// as 159 - c. `dxf_decode_text` turns the joined lines back into plain SAT text.

#include <string>
#include <string_view>

namespace cad {

// Bytes 0x80..0xFF are read as Latin-1 characters (two UTF-8 bytes each); a caret followed by a
// space loses the space; then every character 33..126 becomes 159 - c.
std::string dxf_decode_text(std::string_view bytes);

// The character step alone: each character 33..126 of the UTF-8 text becomes 159 - c.
std::string dxf_decode_sat_characters(std::string_view utf8);

}  // namespace cad
