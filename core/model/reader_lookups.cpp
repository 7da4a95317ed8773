/*
 * Turns lists of texts and values into typed records, and answers small questions about handles,
 * class names and extended data. The number parsers report no errors: a text they refuse becomes
 * 0, so the list builders on top of them keep going and their entries stay in step with the input.
 * Builders that split a flat list by counts work through a cursor owned by the caller. They move
 * it on by each count, even past the end of the list, so calls that share a cursor must run in the
 * order the data was stored.
 */
#include "core/model/reader_lookups.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "core/embedded/chunked_bytes.h"
#include "core/model/objects/simple_objects.h"

namespace cad {

namespace {

// Changes only the bytes a to z, whatever the locale, so bytes of multi-byte characters pass
// through unchanged.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Stops at the largest std::size_t instead of wrapping. A huge start or count then gives an index
// past the end, which the bounds checks of the callers catch, rather than a small index that looks
// valid.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// A count: an optional "+" and ASCII digits only, at most 64 bits; anything else 0.
std::size_t parse_count_or_zero(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is removed first. Only one is: "++5"
    // fails the digit test below and gives 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    // The clamp matters only where std::size_t is narrower than 64 bits; there a plain cast would
    // cut a huge count down to a small one.
    return static_cast<std::size_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::size_t>::max()));
}

// Splits the flat list into one run per text. With four values, the cursor at 0 and the counts "2"
// and "3", the first text gets values 0 and 1 and the cursor moves to 2. The second asks for 3
// where 2 remain, so it gets an empty list and the cursor moves to 5. A run is taken whole or not
// at all.
template <class Key, class Parse>
std::vector<std::pair<Key, std::vector<std::int32_t>>> counted_lists(const std::vector<std::string>& texts,
                                                                     const std::vector<std::string>& counts,
                                                                     std::size_t start,
                                                                     const std::vector<std::int32_t>& values,
                                                                     std::size_t& cursor, Parse parse) {
    std::vector<std::pair<Key, std::vector<std::int32_t>>> out;
    out.reserve(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t at = saturating_add(start, k);
        const std::size_t count = at < counts.size() ? parse_count_or_zero(counts[at]) : 0;
        std::vector<std::int32_t> items;
        // The cursor may already be past the end, so it is tested first; otherwise the subtraction
        // would wrap and let a bad range through.
        if (cursor <= values.size() && count <= values.size() - cursor)
            items.assign(values.begin() + static_cast<std::ptrdiff_t>(cursor),
                         values.begin() + static_cast<std::ptrdiff_t>(cursor + count));
        // Advances even when the run was refused, so later texts don't pick up values that belong
        // to this one.
        cursor = saturating_add(cursor, count);
        out.emplace_back(parse(texts[k]), std::move(items));
    }
    return out;
}

}  // namespace

bool handle_in_first_not_second(const HandleSet& a, Handle handle, const HandleSet& b) {
    return handle != 0 && a.count(handle) != 0 && b.count(handle) == 0;
}

void collect_group_names(const ObjectMap& objects, HandleMap<std::string>& names,
                         const DictionaryEntries& entries) {
    for (const auto& [name, handle] : entries) {
        const DocObject* object = objects.find(handle);
        // Entries whose handle is missing or leads to another kind of object are skipped, and
        // names already in the map for other handles stay.
        if (object && std::holds_alternative<Group>(*object)) names[handle] = name;
    }
}

std::optional<std::string_view> is_viewrep_block_reference_class(std::optional<std::string_view> name) {
    constexpr std::string_view CLASS = "ACDBVIEWREPBLOCKREFERENCE";
    if (!name || name->size() != CLASS.size()) return std::nullopt;
    for (std::size_t i = 0; i < CLASS.size(); ++i)
        if (ascii_upper((*name)[i]) != CLASS[i]) return std::nullopt;
    // Returns the caller's own view with its original letter case, so it lives only as long as the
    // caller's text.
    return name;
}

bool is_context_data_class(std::string_view name) {
    return name.find("OBJECTCONTEXTDATA") != std::string_view::npos ||
           name == "ACDB_HATCHSCALECONTEXTDATA_CLASS" || name == "ACDB_HATCHVIEWCONTEXTDATA_CLASS";
}

std::optional<ParameterGripKind> parameter_grip_entity_kind(std::string_view name) {
    using K = ParameterGripKind;
    // The array size has to match the rows: too small does not compile, too large adds rows with
    // an empty name.
    static constexpr std::array<std::pair<std::string_view, K>, 14> KINDS{{
        {"ALIGNMENTPARAMETERENTITY", K::AlignmentParameterEntity},
        {"BASEPOINTPARAMETERENTITY", K::BasePointParameterEntity},
        {"FLIPPARAMETERENTITY", K::FlipParameterEntity},
        {"LINEARPARAMETERENTITY", K::LinearParameterEntity},
        {"POINTPARAMETERENTITY", K::PointParameterEntity},
        {"ROTATIONPARAMETERENTITY", K::RotationParameterEntity},
        {"VISIBILITYPARAMETERENTITY", K::VisibilityParameterEntity},
        {"XYPARAMETERENTITY", K::XYParameterEntity},
        {"FLIPGRIPENTITY", K::FlipGripEntity},
        {"LINEARGRIPENTITY", K::LinearGripEntity},
        {"POLARGRIPENTITY", K::PolarGripEntity},
        {"ROTATIONGRIPENTITY", K::RotationGripEntity},
        {"VISIBILITYGRIPENTITY", K::VisibilityGripEntity},
        {"XYGRIPENTITY", K::XYGripEntity},
    }};
    // The longest name in the table has 25 characters, so longer input than 32 cannot match and is
    // dropped before the upper-case copy is made.
    if (name.empty() || name.size() > 32) return std::nullopt;
    const std::string upper = ascii_upper(name);
    for (const auto& [class_name, kind] : KINDS)
        if (upper == class_name) return kind;
    return std::nullopt;
}

ReadError invalid_layer_color_error() {
    return ReadError::parse("Invalid LAYER color index -32768");
}

// Reads the sign and the digits apart, then checks the range. A value out of range becomes 0 and
// is not clamped: "3000000000" with the 32-bit limits gives 0, not 2147483647. The upper limit is
// compared as unsigned, so it must not be negative.
std::int64_t parse_decimal_or_zero(std::string_view text, std::int64_t min, std::int64_t max) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // The whole rest must be digits, so "12.0" or "12 " gives 0 rather than 12.
    for (const char c : text)
        if (c < '0' || c > '9') return 0;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is valid
        // only after a minus. That magnitude has no positive std::int64_t, so it maps straight to
        // INT64_MIN instead of being negated.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return 0;
        const std::int64_t value = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                                       ? INT64_MIN
                                       : -static_cast<std::int64_t>(magnitude);
        return value < min ? 0 : value;
    }
    if (magnitude > static_cast<std::uint64_t>(max)) return 0;
    return static_cast<std::int64_t>(magnitude) < min ? 0 : static_cast<std::int64_t>(magnitude);
}

double parse_real_or_zero(std::string_view text) {
    // strtod skips leading blanks by itself, so they have to be refused here.
    if (text.empty() || is_blank(text.front()) || is_blank(text.back())) return 0.0;
    // strtod reads hexadecimal numbers and "nan(...)" too, which are not decimal notation.
    if (text.find_first_of("xX(") != std::string_view::npos) return 0.0;
    // strtod needs a terminated string, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The number must use up the whole text: for "1.5abc" strtod stops at the "a" and the result
    // is 0.0.
    return end == copy.c_str() + copy.size() ? value : 0.0;
}

Handle parse_hex_handle_or_zero(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    Handle value = 0;
    // With base 16 no "0x" prefix is recognised: "0x1F" stops after the "0" and so gives 0, while
    // "1F" gives 31.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

std::vector<std::pair<double, double>> parse_point_pairs(const std::vector<std::string>& x,
                                                         const std::vector<std::string>& y,
                                                         std::size_t start) {
    std::vector<std::pair<double, double>> out;
    const std::size_t end = std::min(x.size(), y.size());
    // A start at or past the end of the shorter list yields no pairs.
    for (std::size_t i = start; i < end; ++i)
        out.emplace_back(parse_real_or_zero(x[i]), parse_real_or_zero(y[i]));
    return out;
}

std::vector<LookupEntry> collect_lookup_entries(const LookupLists& l, std::size_t first, std::size_t last) {
    // The longest list sets the limit, and shorter ones are filled up with empty texts and zeros.
    // With three items in c303, one in c94 and the range 0 to 10, three entries result, and the
    // last two have value_94 0.
    const std::size_t longest = std::max({l.c303.size(), l.c94.size(), l.c304.size(), l.c95.size(),
                                          l.c305.size(), l.c96.size(), l.c282.size(), l.c281.size()});
    last = std::min(last, longest);
    std::vector<LookupEntry> out;
    auto text = [](const std::vector<std::string>& list, std::size_t i) {
        return i < list.size() ? list[i] : "";
    };
    auto number = [](const std::vector<std::string>& list, std::size_t i) {
        return i < list.size()
                   ? static_cast<std::int32_t>(parse_decimal_or_zero(list[i], INT32_MIN, INT32_MAX))
                   : 0;
    };
    for (std::size_t i = first; i < last; ++i) {
        LookupEntry e;
        e.text_303 = text(l.c303, i);
        e.value_94 = number(l.c94, i);
        e.text_304 = text(l.c304, i);
        e.value_95 = number(l.c95, i);
        e.text_305 = text(l.c305, i);
        e.value_96 = number(l.c96, i);
        // Keeps the low eight bits: 257 becomes 1 and -1 becomes 255.
        e.value_282 = static_cast<std::uint8_t>(number(l.c282, i) & 0xFF);
        e.value_281 = static_cast<std::uint8_t>(number(l.c281, i) & 0xFF);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> collect_counted_int_lists(
    const std::vector<std::string>& texts, const std::vector<std::string>& counts, std::size_t start,
    const std::vector<std::int32_t>& values, std::size_t& cursor) {
    return counted_lists<std::int32_t>(texts, counts, start, values, cursor, [](const std::string& t) {
        return static_cast<std::int32_t>(parse_decimal_or_zero(t, INT32_MIN, INT32_MAX));
    });
}

// Differs from the integer variant only in the key, which is read as hexadecimal: the text "10"
// gives 16 here and 10 there.
std::vector<std::pair<Handle, std::vector<std::int32_t>>> collect_counted_handle_lists(
    const std::vector<std::string>& texts, const std::vector<std::string>& counts, std::size_t start,
    const std::vector<std::int32_t>& values, std::size_t& cursor) {
    return counted_lists<Handle>(texts, counts, start, values, cursor,
                                 [](const std::string& t) { return parse_hex_handle_or_zero(t); });
}

// Builds one state per name, with two separate handle lists, each with its own counts and cursor.
// The same start offset applies to both count lists.
std::vector<VisibilityState> collect_visibility_states(
    const std::vector<std::string>& names, const std::vector<std::string>& counts_a,
    const std::vector<std::string>& counts_b, std::size_t start, const std::vector<std::string>& handles_a,
    std::size_t& cursor_a, const std::vector<std::string>& handles_b, std::size_t& cursor_b) {
    // Unlike the counted lists above, this takes what is left when the list ends early: with four
    // handles, the cursor at 2 and a count of 3, it returns two handles and moves the cursor to 5.
    auto take = [](const std::vector<std::string>& list, std::size_t& cursor, std::size_t count) {
        std::vector<Handle> out;
        for (std::size_t i = cursor; i < list.size() && i - cursor < count; ++i)
            out.push_back(parse_hex_handle_or_zero(list[i]));
        cursor = saturating_add(cursor, count);
        return out;
    };
    std::vector<VisibilityState> out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::size_t at = saturating_add(start, k);
        // The lower limit 0 turns a negative count into 0, so the cast to an unsigned size cannot
        // produce a huge one.
        const auto count_a =
            at < counts_a.size()
                ? static_cast<std::size_t>(parse_decimal_or_zero(counts_a[at], 0, UINT32_MAX))
                : 0;
        const auto count_b =
            at < counts_b.size()
                ? static_cast<std::size_t>(parse_decimal_or_zero(counts_b[at], 0, UINT32_MAX))
                : 0;
        VisibilityState state;
        state.name = names[k];
        state.handles_a = take(handles_a, cursor_a, count_a);
        state.handles_b = take(handles_b, cursor_b, count_b);
        out.push_back(std::move(state));
    }
    return out;
}

// Texts that do not parse stay in the result as 0, so positions match those of the input.
std::vector<std::int32_t> parse_int_texts(const std::vector<std::string>& texts) {
    std::vector<std::int32_t> out;
    out.reserve(texts.size());
    for (const std::string& t : texts)
        out.push_back(static_cast<std::int32_t>(parse_decimal_or_zero(t, INT32_MIN, INT32_MAX)));
    return out;
}

std::vector<std::tuple<std::optional<double>, std::int64_t, std::int64_t>> mesh_edges_with_creases(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& edges, const std::vector<double>& creases,
    std::size_t start) {
    std::vector<std::tuple<std::optional<double>, std::int64_t, std::int64_t>> out;
    out.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const std::size_t at = saturating_add(start, i);
        std::optional<double> crease;
        // With start 1 and the creases 0.5, 0.0 and 2.0, the first edge gets none because its
        // value is 0.0, the second gets 2.0, and a third has no crease left to read.
        if (at < creases.size() && creases[at] != 0.0) crease = creases[at];
        out.emplace_back(crease, edges[i].first, edges[i].second);
    }
    return out;
}

std::vector<std::uint32_t> collect_u32_chunks(const std::vector<std::uint8_t>& bytes,
                                              std::size_t chunk_size) {
    std::vector<std::uint32_t> out;
    collect_u32_chunks_into(bytes, chunk_size, out);
    return out;
}

// The pointer refers into the vector inside the given data, so it must not be used after that
// vector changes or is destroyed. The comparison is case-sensitive.
const XDataApplication* find_xdata_application(const ExtendedData& data, std::string_view name) {
    for (const XDataApplication& application : data.applications)
        if (application.name == name) return &application;
    return nullptr;
}

}  // namespace cad
