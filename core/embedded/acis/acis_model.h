#pragma once
// The generic record model of ACIS data, filled alike from SAT text and SAB bytes: a header, then
// records of a type name, an attribute pointer, an entity id and field values. Pointers are record
// indices and are neither resolved nor checked.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad {

struct AcisWord {  // a SAT word that is no number, logical or keyword, as written
    std::string text;
    bool operator==(const AcisWord&) const = default;
};
struct AcisPointer {  // a record index, -1 for none
    std::int32_t index = -1;
    bool operator==(const AcisPointer&) const = default;
};
struct AcisInteger {
    std::int64_t value = 0;
    bool operator==(const AcisInteger&) const = default;
};
struct AcisReal {
    double value = 0.0;
    bool operator==(const AcisReal&) const = default;
};
struct AcisText {  // a counted string
    std::string text;
    bool operator==(const AcisText&) const = default;
};
struct AcisVector {
    std::array<double, 3> components{};
    bool operator==(const AcisVector&) const = default;
};
struct AcisTrue {
    bool operator==(const AcisTrue&) const = default;
};
struct AcisFalse {
    bool operator==(const AcisFalse&) const = default;
};
struct AcisTerminator {  // the SAT token '#': ends a record, never stored in fields
    bool operator==(const AcisTerminator&) const = default;
};
struct AcisKeyword {  // an enumeration word: lower case from SAT, the SAB words as spelt
    std::string text;
    bool operator==(const AcisKeyword&) const = default;
};
struct AcisRaw {  // a SAB value kept as stored: its tag and its bytes (text tags with their length)
    std::uint8_t tag = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const AcisRaw&) const = default;
};

// The eleven kinds, in the order of their kind numbers (`index()` is the kind).
using AcisValue = std::variant<AcisWord, AcisPointer, AcisInteger, AcisReal, AcisText, AcisVector, AcisTrue,
                               AcisFalse, AcisTerminator, AcisKeyword, AcisRaw>;

struct AcisRecord {
    std::string type_name;  // compound names joined with '-'
    std::vector<AcisValue> fields;
    std::optional<std::string> name_prefix;  // SAB: the name before its first '-'
    std::optional<std::string> source_text;  // SAT: the record's text as split out of the data
    std::uint32_t index = 0;
    std::int32_t attribute = -1;
    std::int32_t entity_id = -1;

    bool operator==(const AcisRecord&) const = default;
};

struct AcisModel {
    std::uint32_t version_major = 0;
    std::uint32_t version_minor = 0;
    std::uint32_t version_point = 0;
    std::uint64_t record_count = 0;
    std::uint64_t body_count = 0;
    bool has_history = false;
    std::string product;
    std::string acis_version;
    std::string date;
    double units = 0.0;
    double tolerance = 0.0;
    std::optional<double> normal_tolerance;
    std::vector<AcisRecord> records;

    bool operator==(const AcisModel&) const = default;
};

// The version number as major × 100 + minor × 10 + point.
std::uint64_t acis_version_number(const AcisModel& model);
// Sets major, minor and point from a version number.
void acis_set_version(AcisModel& model, std::uint32_t version);

// The integer view of a value: an `Integer`, or a `Raw` of tag 2 (1 byte), 3 (2 bytes), 4 or 21
// (4 bytes) or 23 (8 bytes) read as a signed little-endian integer; none otherwise.
std::optional<std::int64_t> acis_value_as_integer(const AcisValue& value);

// The text after the last '-' of a type name (the whole name without one).
std::string_view acis_base_name(std::string_view type_name);

// The fix-up of records older than version 7: placeholders where version 7 added fields, so that
// field positions are the same for every version.
void acis_upgrade_legacy_fields(std::string_view type_name, std::vector<AcisValue>& fields);

// Whether the bytes are well-formed UTF-8.
bool acis_is_valid_utf8(std::string_view bytes);

// The base names whose first field version 7 added.
bool acis_legacy_leading_pointer(std::string_view base);

}  // namespace cad
