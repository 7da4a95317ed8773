#pragma once
// Decoders of the container objects: DICTIONARY, ACDBDICTIONARYWDFLT, DICTIONARYVAR and GROUP,
// and the cleaning of dictionary entry names.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// Dictionary entries and group entities: at most this many.
inline constexpr std::uint32_t DWG_MAX_DICTIONARY_ITEMS = 100000;

struct DecodedDictionary {
    std::vector<std::pair<std::string, Handle>> entries;
    std::uint16_t cloning = 0;
    bool hard_owner = false;
};

struct DecodedDictionaryWithDefault {
    std::vector<std::pair<std::string, Handle>> entries;
    std::uint16_t cloning = 0;
    bool hard_owner = false;
    Handle default_entry = 0;
};

struct DecodedDictionaryVar {
    std::uint8_t schema = 0;
    std::string value;
};

struct DecodedGroup {
    std::string description;
    std::uint16_t unnamed = 0;  // as stored
    bool selectable = false;
    std::vector<Handle> entities;
};

// The name up to its first control character (from AC1015 on) or its first character outside
// printable ASCII (AC1012 and AC1014).
std::string clean_dictionary_entry_name(std::string_view name, DwgVersion version);

Result<DecodedDictionary> decode_dictionary(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedDictionaryWithDefault> decode_dictionary_with_default(DwgStreamSet& set);
Result<DecodedDictionaryVar> decode_dictionary_var(DwgStreamSet& set);
Result<DecodedGroup> decode_group(DwgStreamSet& set);

}  // namespace cad
