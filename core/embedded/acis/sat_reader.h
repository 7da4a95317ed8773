#pragma once
// The SAT text reader: header lines 1 to 3, the records split out of the rest, each record read
// into an `AcisRecord`. Lenient: damaged header numbers take defaults and an unreadable record is
// dropped; only an unusable first line or a missing third line fails the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/embedded/acis/acis_model.h"

namespace cad {

struct SatError {
    enum class Kind : std::uint8_t { Empty, Header, MissingUnitsLine, MissingEntityType };
    Kind kind = Kind::Empty;
    std::string message;  // empty for `Empty`

    bool operator==(const SatError&) const = default;
};

using SatParseResult = std::variant<AcisModel, SatError>;
using SatRecordResult = std::variant<AcisRecord, SatError>;

// The whole text, with or without its end marker.
SatParseResult sat_parse(std::string_view text);

// One record text; `counter` is the running record counter, read and advanced.
SatRecordResult sat_parse_record(std::string_view text, std::uint32_t version_major, std::uint32_t& counter);

// The tokenizer's cursor: the text, the position and whether counted strings are recognised
// (version 7 or later).
struct SatCursor {
    std::string_view text;
    std::size_t pos = 0;
    bool counted_strings = false;
};

// The next token, or none at the end of the text.
std::optional<AcisValue> sat_tokenize(SatCursor& cursor);

// The real number rule of SAT text and header words: an optional sign ('+' too), then a decimal
// or exponent form, or inf, infinity or nan in any case; no hexadecimal. The whole text must match.
std::optional<double> sat_parse_real(std::string_view text);

}  // namespace cad
