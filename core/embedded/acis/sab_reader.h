#pragma once
// The SAB binary reader: signature, header, then tagged records until an end-marker record or the
// end of the data, into the same `AcisModel` as SAT text. Values the program never interprets stay
// tagged bytes (`AcisRaw`); logicals become the keywords SAT text spells by record type.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "core/embedded/acis/acis_model.h"

namespace cad {

struct SabError {
    enum class Kind : std::uint8_t { UnexpectedEnd, BadSignature, UnexpectedTag, InvalidText };
    Kind kind = Kind::UnexpectedEnd;
    std::uint8_t tag = 0;    // UnexpectedTag: the tag found (0 at the end of the data)
    std::size_t offset = 0;  // UnexpectedTag: its byte offset

    bool operator==(const SabError&) const = default;
};

struct SabParsed {
    AcisModel model;
    std::size_t end_offset = 0;  // the bytes the ACIS data occupied
};

struct SabRecordParsed {
    AcisRecord record;
    std::size_t next = 0;  // the offset after the record
};

using SabParseResult = std::variant<SabParsed, SabError>;
using SabRecordResult = std::variant<SabRecordParsed, SabError>;

SabParseResult sab_parse(std::span<const std::uint8_t> bytes);

// One record from `offset`, given its index.
SabRecordResult sab_parse_record(std::span<const std::uint8_t> bytes, std::size_t offset,
                                 std::uint32_t index);

// The text of a text tag's stored bytes without their length prefix (tags 7, 13, 14: 1 byte; 8: 2;
// 9, 18: 4); none for other tags or bytes shorter than the prefix.
std::optional<std::span<const std::uint8_t>> sab_tag_payload(std::uint8_t tag,
                                                             std::span<const std::uint8_t> bytes);

}  // namespace cad
