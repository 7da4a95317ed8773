#pragma once
// OLE property-set streams: the header, the sections and their typed values, decoded into an
// `OlePropertySet` and encoded back into a stream of the same layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/embedded/chunked_bytes.h"

namespace cad {

struct PropertyValue;

struct PropertyEmpty {
    bool operator==(const PropertyEmpty&) const = default;
};
struct PropertyNull {
    bool operator==(const PropertyNull&) const = default;
};
struct PropertyI2 {
    std::int16_t value = 0;
    bool operator==(const PropertyI2&) const = default;
};
struct PropertyI4 {
    std::int32_t value = 0;
    bool operator==(const PropertyI4&) const = default;
};
struct PropertyI8 {
    std::int64_t value = 0;
    bool operator==(const PropertyI8&) const = default;
};
struct PropertyUI2 {
    std::uint16_t value = 0;
    bool operator==(const PropertyUI2&) const = default;
};
struct PropertyUI4 {
    std::uint32_t value = 0;
    bool operator==(const PropertyUI4&) const = default;
};
struct PropertyUI8 {
    std::uint64_t value = 0;
    bool operator==(const PropertyUI8&) const = default;
};
// Kept as its four stored bytes, so that a NaN compares and writes back unchanged.
struct PropertyR4 {
    std::array<std::uint8_t, 4> bytes{};
    bool operator==(const PropertyR4&) const = default;
};
struct PropertyR8 {
    double value = 0.0;
    // Bitwise, so that a NaN read twice compares equal.
    bool operator==(const PropertyR8& other) const;
};
struct PropertyBool {
    bool value = false;
    bool operator==(const PropertyBool&) const = default;
};
// An 8-bit string; `raw` holds the stored bytes (terminator included).
struct PropertyLpstr {
    std::string text;
    std::string text_as_read;
    ChunkedBytes raw;
    std::uint16_t code_page = 1252;
    std::uint16_t code_page_as_read = 1252;
    bool operator==(const PropertyLpstr&) const = default;
};
struct PropertyLpwstr {
    std::string text;
    bool operator==(const PropertyLpwstr&) const = default;
};
struct PropertyFileTime {
    std::uint64_t value = 0;
    bool operator==(const PropertyFileTime&) const = default;
};
struct PropertyClsid {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const PropertyClsid&) const = default;
};
struct PropertyBlob {
    ChunkedBytes bytes;
    bool operator==(const PropertyBlob&) const = default;
};
struct PropertyClipboardData {
    std::int32_t format = 0;
    ChunkedBytes bytes;
    bool operator==(const PropertyClipboardData&) const = default;
};
struct PropertyDictionaryEntry {
    std::uint32_t id = 0;
    std::string name;
    bool operator==(const PropertyDictionaryEntry&) const = default;
};
struct PropertyDictionary {
    std::vector<PropertyDictionaryEntry> entries;
    bool operator==(const PropertyDictionary&) const = default;
};
struct PropertyVector {
    std::uint16_t element_type = 0;  // the low 12 bits of the type word
    std::vector<PropertyValue> elements;
    bool operator==(const PropertyVector&) const;
};
// A value of an unknown type, or too short for its type: the type word and every byte of it.
struct PropertyUnparsed {
    std::uint32_t vt = 0;
    ChunkedBytes bytes;
    bool operator==(const PropertyUnparsed&) const = default;
};

using PropertyValueKind =
    std::variant<PropertyEmpty, PropertyNull, PropertyI2, PropertyI4, PropertyI8, PropertyUI2, PropertyUI4,
                 PropertyUI8, PropertyR4, PropertyR8, PropertyBool, PropertyLpstr, PropertyLpwstr,
                 PropertyFileTime, PropertyClsid, PropertyBlob, PropertyClipboardData, PropertyDictionary,
                 PropertyVector, PropertyUnparsed>;

struct PropertyValue {
    PropertyValueKind kind;
    bool operator==(const PropertyValue&) const = default;
};

struct OleProperty {
    std::uint32_t id = 0;
    PropertyValue value;
    bool operator==(const OleProperty&) const = default;
};

struct PropertySection {
    std::array<std::uint8_t, 16> fmtid{};
    std::vector<OleProperty> properties;  // by identifier, ascending
    bool operator==(const PropertySection&) const = default;
};

struct OlePropertySet {
    std::vector<PropertySection> sections;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t system_identifier = 0;
    std::uint16_t version = 0;
    bool operator==(const OlePropertySet&) const = default;
};

// The set of one stream, or nothing when it is not an acceptable property set.
std::optional<OlePropertySet> property_set_parse(std::span<const std::uint8_t> stream);

// One typed value (type word first), vectors included.
PropertyValue property_set_read_vector(std::span<const std::uint8_t> value);

// One scalar of type `vt` from the bytes after the type word, with the number of bytes the value
// declares it occupies.
std::pair<PropertyValue, std::uint64_t> property_set_read_value(std::uint32_t vt,
                                                                std::span<const std::uint8_t> bytes);

// The dictionary of a property-identifier-0 value; names are UTF-16LE with the length in
// characters when `code_page` is 1200, else UTF-8 with the length in bytes.
PropertyDictionary property_set_read_dictionary(std::span<const std::uint8_t> value,
                                                std::uint16_t code_page = 1252);

// The code page a code-page property's value names, if it names one.
std::optional<std::uint16_t> property_set_code_page(const PropertyValue& value);

// Decodes the `Lpstr` strings of `value` (also inside vectors) again in `code_page`.
void property_set_redecode(PropertyValue& value, std::uint16_t code_page);

// Text of `bytes` in `code_page` (1200 is UTF-16LE); a byte-order mark overrides it and is removed.
std::string property_set_decode_text(std::span<const std::uint8_t> bytes, std::uint16_t code_page);

// The stream of `set`, each value 4-byte aligned, unchanged strings from their stored bytes.
std::vector<std::uint8_t> property_set_to_bytes(const OlePropertySet& set);

// The type word and payload of one value; dictionary names in UTF-16LE when `code_page` is 1200.
std::pair<std::uint32_t, std::vector<std::uint8_t>> property_value_to_bytes(const PropertyValue& value,
                                                                            std::uint16_t code_page = 1252);

}  // namespace cad
