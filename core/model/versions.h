#pragma once
// DWG version codes ("AC1015"), the container family of each version, and the code pages of
// legacy 8-bit texts.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/read_error.h"
#include "core/platform/text_encoding.h"

namespace cad {

// The versions in release order; readers compare them with < and >.
enum class DwgVersion : std::uint8_t {
    Unknown = 0,
    AC1012 = 1,
    AC1014 = 2,
    AC1015 = 3,
    AC1018 = 4,
    AC1021 = 5,
    AC1024 = 6,
    AC1027 = 7,
    AC1032 = 8,
};

// The DWG container layout of a version.
enum class DwgFormatFamily : std::uint8_t {
    R13R14 = 0,     // AC1012, AC1014
    R2000 = 1,      // AC1015
    R2004 = 2,      // AC1018
    R2007 = 3,      // AC1021
    R2010Plus = 4,  // AC1024, AC1027, AC1032
};

// The encoding of legacy 8-bit texts; absent means the texts are UTF-8 and need no decoding.
using CodePage = std::optional<platform::TextEncoding>;

// The version of a six-byte version text: "AC10" or "AD10" followed by "12", "14", "15", "18",
// "21", "24", "27" or "32", byte for byte. Anything else gives none.
std::optional<DwgVersion> dwg_version_from_code(std::string_view code);

// The display name: "Unknown" or the version text ("AC1015").
std::string_view dwg_version_name(DwgVersion version);

// The container family; `Unknown` fails with an UnsupportedVersion error.
Result<DwgFormatFamily> dwg_format_family(DwgVersion version);

// The encoding of a code-page name ("ANSI_1252", "DOS866", "UTF-8", ...), compared after
// lower-casing ASCII letters, without trimming. UTF-8 names give absent; an empty or unknown
// name gives windows-1252.
CodePage code_page_by_name(std::string_view name);

// The $DWGCODEPAGE name of the code-page index of a DWG file header; unknown indexes give
// "ANSI_1252".
std::string_view dwg_code_page_name(std::uint16_t index);

// The encoding of the code-page index of a DWG file header; unknown indexes and the UTF-8
// names give windows-1252.
platform::TextEncoding code_page_by_dwg_index(std::uint16_t index);

}  // namespace cad
