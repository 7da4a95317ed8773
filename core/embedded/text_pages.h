#pragma once
// The code pages of VBA projects and property sets, mapped to the platform's text codecs, and the
// byte-order-mark rule their decoders share.

#include <cstdint>
#include <span>
#include <string>

#include "core/platform/text_encoding.h"

namespace cad {

// The encoding of a VBA code page; values outside the table, 1252 and 1200 included, are
// windows-1252.
platform::TextEncoding vba_text_encoding(std::uint16_t code_page);

// As `vba_text_encoding`, with 1200 as UTF-16LE.
platform::TextEncoding property_set_text_encoding(std::uint16_t code_page);

// `bytes` decoded in `encoding`, unless they begin with a byte-order mark (EF BB BF, FF FE or
// FE FF), which selects UTF-8, UTF-16LE or UTF-16BE and is removed.
std::string embedded_decode_text(std::span<const std::uint8_t> bytes, platform::TextEncoding encoding);

}  // namespace cad
