#pragma once
// Text codecs with WHATWG Encoding Standard semantics: every decoder turns bytes into UTF-8 and
// every encoder turns UTF-8 into bytes, driven by the generated index tables, with results that do
// not depend on the platform.
//
// Decoding is in replacement mode: each error gives one U+FFFD, an ASCII byte that broke a
// multi-byte sequence is read again as itself, and a sequence cut short by the end of the input
// gives one U+FFFD. No byte-order mark is sniffed or removed (UTF-8 EF BB BF decodes to U+FEFF).
//
// Encoding is in the standard's HTML mode: a character that the encoding cannot represent is
// written as a decimal numeric character reference, "&#" digits ";". Invalid UTF-8 in the input
// is read as U+FFFD first (one per maximal subpart). The UTF-16LE and UTF-16BE encodings have
// UTF-8 as their output encoding, so encoding into them gives UTF-8.

#include <string>
#include <string_view>

#include "core/platform/text_encoding.h"

namespace cad::platform {

// Decodes `bytes` from `encoding` into UTF-8.
std::string decode_to_utf8(TextEncoding encoding, std::string_view bytes);

// Decodes `bytes` from `encoding` and appends the UTF-8 text to `out`, so that a caller can reuse
// one buffer for many texts.
void append_decoded_utf8(TextEncoding encoding, std::string_view bytes, std::string& out);

// Encodes UTF-8 text into `encoding`; unmappable characters become "&#NNN;".
std::string encode_from_utf8(TextEncoding encoding, std::string_view utf8);

}  // namespace cad::platform
