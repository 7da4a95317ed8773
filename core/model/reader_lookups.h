#pragma once
// Small lookups and list builders the readers share: set and name lookups of the DWG build, the
// class-name tests of the DWG dispatcher, and the builders that assemble records from lists of
// values read by group code or from a bit stream.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/entities/modeler.h"
#include "core/model/extended_data.h"
#include "core/model/handle.h"
#include "core/model/objects/dictionary.h"
#include "core/model/objects/object_map.h"
#include "core/model/read_error.h"
#include "core/model/split_proxy_data.h"
#include "core/platform/handle_hash.h"

namespace cad {

// ---- Build lookups -----------------------------------------------------------------------------

// False for handle 0; otherwise whether the handle is in `a` and not in `b`.
bool handle_in_first_not_second(const HandleSet& a, Handle handle, const HandleSet& b);

// For each (name, handle) of `entries` in order whose handle keys a `Group` in `objects`, sets
// `names[handle]` to the name (a later entry replaces an earlier one).
void collect_group_names(const ObjectMap& objects, HandleMap<std::string>& names,
                         const DictionaryEntries& entries);

// ---- Class-name tests --------------------------------------------------------------------------

// The name when it is the 25 bytes "ACDBVIEWREPBLOCKREFERENCE" in any ASCII letter case.
std::optional<std::string_view> is_viewrep_block_reference_class(std::optional<std::string_view> name);

// Whether the name contains "OBJECTCONTEXTDATA" or is "ACDB_HATCHSCALECONTEXTDATA_CLASS" or
// "ACDB_HATCHVIEWCONTEXTDATA_CLASS", case-sensitively.
bool is_context_data_class(std::string_view name);

// The parameter or grip kind of a class name upper-cased in ASCII; none for other names.
std::optional<ParameterGripKind> parameter_grip_entity_kind(std::string_view name);

// Parse error "Invalid LAYER color index -32768".
ReadError invalid_layer_color_error();

// ---- List builders -----------------------------------------------------------------------------

// A decimal integer: optional sign and ASCII digits only, within the type; anything else 0.
std::int64_t parse_decimal_or_zero(std::string_view text, std::int64_t min, std::int64_t max);
// A real in the standard notation; anything else 0.0.
double parse_real_or_zero(std::string_view text);
// A hexadecimal handle: blanks at both ends removed, optional "+", at most 64 bits; else 0.
Handle parse_hex_handle_or_zero(std::string_view text);

// (X[i], Y[i]) from `start` to the end of the shorter list.
std::vector<std::pair<double, double>> parse_point_pairs(const std::vector<std::string>& x,
                                                         const std::vector<std::string>& y,
                                                         std::size_t start);

struct LookupEntry {
    std::string text_303;
    std::int32_t value_94 = 0;
    std::string text_304;
    std::int32_t value_95 = 0;
    std::string text_305;
    std::int32_t value_96 = 0;
    std::uint8_t value_282 = 0;
    std::uint8_t value_281 = 0;

    bool operator==(const LookupEntry&) const = default;
};

// The lists of the codes 303, 94, 304, 95, 305, 96, 282 and 281.
struct LookupLists {
    std::vector<std::string> c303, c94, c304, c95, c305, c96, c282, c281;
};

// Entries `first` to `last` (exclusive); never more entries than the longest list holds.
std::vector<LookupEntry> collect_lookup_entries(const LookupLists& lists, std::size_t first,
                                                std::size_t last);

// For each text, its integer value, the count at `start + k` and the next `count` values of `values`
// from `cursor` (empty when that range leaves the list); the cursor advances by the count,
// saturating.
std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> collect_counted_int_lists(
    const std::vector<std::string>& texts, const std::vector<std::string>& counts, std::size_t start,
    const std::vector<std::int32_t>& values, std::size_t& cursor);
std::vector<std::pair<Handle, std::vector<std::int32_t>>> collect_counted_handle_lists(
    const std::vector<std::string>& texts, const std::vector<std::string>& counts, std::size_t start,
    const std::vector<std::int32_t>& values, std::size_t& cursor);

struct VisibilityState {
    std::string name;
    std::vector<Handle> handles_a;
    std::vector<Handle> handles_b;

    bool operator==(const VisibilityState&) const = default;
};

std::vector<VisibilityState> collect_visibility_states(
    const std::vector<std::string>& names, const std::vector<std::string>& counts_a,
    const std::vector<std::string>& counts_b, std::size_t start, const std::vector<std::string>& handles_a,
    std::size_t& cursor_a, const std::vector<std::string>& handles_b, std::size_t& cursor_b);

std::vector<std::int32_t> parse_int_texts(const std::vector<std::string>& texts);

// The texts of `first`, then those of `second`, each list in its order.
template <class Text>
std::vector<Text> collect_assoc_values(const std::vector<Text>& first, const std::vector<Text>& second) {
    std::vector<Text> out;
    out.reserve(first.size() + second.size());
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// (crease, a, b) per edge: the crease at `start + i` when there is one and it is not 0.0.
std::vector<std::tuple<std::optional<double>, std::int64_t, std::int64_t>> mesh_edges_with_creases(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& edges, const std::vector<double>& creases,
    std::size_t start);

// The first four bytes (little-endian) of each whole chunk; none for a chunk size below 4.
std::vector<std::uint32_t> collect_u32_chunks(const std::vector<std::uint8_t>& bytes, std::size_t chunk_size);

// The entity a binary chunk holds at the cursor: takes the next ceil(bit_count / 8) bytes (fewer
// when the chunk ends first), moves the cursor past them and hands them to `decode` with the type
// code, the bit count, the version code and the flag, as (type code, bit count, bytes, version,
// flag). The entity decoder belongs to the DWG reader, so the caller supplies it.
template <class Decode>
auto decode_binary_chunk_entity(PayloadCursor& cursor, std::int32_t type_code, std::uint64_t bit_count,
                                std::uint8_t version, bool flag, Decode&& decode) {
    const std::size_t at = std::min(cursor.at, cursor.bytes.size());
    const std::uint64_t wanted = bit_count / 8 + (bit_count % 8 != 0 ? 1 : 0);
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, cursor.bytes.size() - at));
    const std::span<const std::uint8_t> bytes = cursor.bytes.subspan(at, taken);
    cursor.at = at + taken;
    return decode(type_code, bit_count, bytes, version, flag);
}

// The first application of that exact name, or null.
const XDataApplication* find_xdata_application(const ExtendedData& data, std::string_view name);

}  // namespace cad
