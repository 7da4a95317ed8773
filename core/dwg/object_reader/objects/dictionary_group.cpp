/*
 * Decodes dictionaries, dictionary variables and groups, and cuts stored entry names at the first
 * character that cannot belong to them. Both dictionary kinds read their header fields first and
 * then share one entry reader, which takes a name and a handle in turn and cleans each name by the
 * file version. Counts are limited to what the streams can hold before lists are reserved, so a
 * damaged count yields a shorter list.
 */
#include "core/dwg/object_reader/objects/dictionary_group.h"

#include <algorithm>

#include "core/dwg/object_reader/build_lookups.h"

namespace cad {

namespace {

// The code point of the UTF-8 character at `at` and its length; a broken sequence gives U+FFFD
// over one byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return {b0, 1};
    // The lead byte gives the length; a stray continuation byte (0x80 to 0xBF) falls through to 1
    // and is treated as broken.
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) return {0xFFFD, 1};
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9 this gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, length};
}

// A name (T) and a handle (H) per entry: the count is bounded by what both streams hold.
std::vector<std::pair<std::string, Handle>> read_entries(DwgStreamSet& set, std::int32_t count) {
    std::uint32_t n = static_cast<std::uint32_t>(dwg_held_handle_count(set, count, DWG_MAX_DICTIONARY_ITEMS));
    // Narrows the handle-bounded count further by the texts, so n satisfies both limits.
    n = dwg_held_text_count(set, n, DWG_MAX_DICTIONARY_ITEMS);
    std::vector<std::pair<std::string, Handle>> entries;
    entries.reserve(n);
    const DwgVersion version = set.header.version;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string name = clean_dictionary_entry_name(dwg_read_set_text(set), version);
        const Handle handle = read_handle_reference(set);
        entries.emplace_back(std::move(name), handle);
    }
    return entries;
}

}  // namespace

std::string clean_dictionary_entry_name(std::string_view name, DwgVersion version) {
    // In the old versions a broken sequence also ends the name, since U+FFFD lies above 0x7E; from
    // AC1015 on it is kept and stepped over by one byte.
    const bool ascii_only = version < DwgVersion::AC1015;
    for (std::size_t at = 0; at < name.size();) {
        const auto [c, length] = code_point_at(name, at);
        const bool stop = ascii_only ? (c < 0x20 || c > 0x7E) : c < 0x20;
        if (stop) return std::string(name.substr(0, at));
        at += length;
    }
    return std::string(name);
}

Result<DecodedDictionary> decode_dictionary(DwgStreamSet& set, DwgFormatFamily family) {
    DecodedDictionary r;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // AC1014 stores the owner flag without the cloning value. Earlier versions match neither
    // branch, so both members keep their defaults.
    if (set.header.version == DwgVersion::AC1014) {
        r.hard_owner = dwg_read_raw_char(set.main) != 0;
    } else if (family >= DwgFormatFamily::R2000) {
        r.cloning = dwg_read_bit_short(set.main);
        r.hard_owner = dwg_read_raw_char(set.main) != 0;
    }
    r.entries = read_entries(set, count);
    return r;
}

// Reads the cloning value and owner flag without a version check, and the default handle behind
// all entry handles.
Result<DecodedDictionaryWithDefault> decode_dictionary_with_default(DwgStreamSet& set) {
    DecodedDictionaryWithDefault r;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    r.cloning = dwg_read_bit_short(set.main);
    r.hard_owner = dwg_read_raw_char(set.main) != 0;
    r.entries = read_entries(set, count);
    r.default_entry = read_handle_reference(set);
    return r;
}

Result<DecodedDictionaryVar> decode_dictionary_var(DwgStreamSet& set) {
    DecodedDictionaryVar r;
    r.schema = dwg_read_raw_char(set.main);
    r.value = dwg_read_set_text(set);
    return r;
}

Result<DecodedGroup> decode_group(DwgStreamSet& set) {
    DecodedGroup r;
    r.description = dwg_read_set_text(set);
    r.unnamed = dwg_read_bit_short(set.main);
    r.selectable = dwg_read_bit_short(set.main) != 0;
    const auto count = static_cast<std::int32_t>(dwg_read_bit_long(set.main));
    // The entities are handles alone, so no text bound is needed here.
    const auto n = static_cast<std::uint32_t>(dwg_held_handle_count(set, count, DWG_MAX_DICTIONARY_ITEMS));
    r.entities.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        r.entities.push_back(read_handle_reference(set));
    return r;
}

}  // namespace cad
