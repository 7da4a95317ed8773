/*
 * Looks up group codes within one subclass of a collected DXF record and parses single texts
 * strictly into optional numbers. The list lookups pass each text through those parsers and drop
 * the ones that fail, while the single-value lookups forward to the shared group-value helpers.
 * Results that are string views do not own their text, so the record behind the map must outlive
 * them.
 */
#include "core/dxf/objects/dynamic_block_values.h"

#include <limits>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/platform/unicode.h"

namespace cad {

std::optional<std::int32_t> dxf_plain_i32(std::string_view text) {
    const auto parsed = dxf_parse_i32(text);
    if (parsed.error) return std::nullopt;
    return parsed.value;
}

std::optional<std::int16_t> dxf_plain_i16(std::string_view text) {
    const auto value = dxf_parse_int_in(text, std::numeric_limits<std::int16_t>::min(),
                                        std::numeric_limits<std::int16_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

// Parses digits by hand so that the whole unsigned 64-bit range is accepted. One leading plus is
// dropped; a minus sign, an inner space, an empty text or a lone plus gives no value.
std::optional<std::uint64_t> dxf_plain_u64(std::string_view text) {
    text = platform::trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 so far, a next digit of 5 still fits the maximum, while 6 lowers the
        // bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<double> dxf_plain_f64(std::string_view text) {
    return dxf_parse_decimal_f64(platform::trim_white_space(text));
}

std::vector<std::string_view> DynamicBlockValues::all(std::int32_t code) const {
    return dxf_values_all(map_, subclass_, code);
}

std::vector<std::pair<std::int32_t, std::string_view>> DynamicBlockValues::pairs() const {
    std::vector<std::pair<std::int32_t, std::string_view>> out;
    // The subclass name is resolved to its id once, so the loop compares ids; a subclass the
    // record lacks gives an empty list.
    const auto id = map_.subclass_id(subclass_);
    if (!id) return out;
    for (std::size_t i = 0; i < map_.pair_count(); ++i) {
        if (map_.pair_subclass(i) == *id) out.emplace_back(map_.pair_code(i), map_.pair_text(i));
    }
    return out;
}

std::string DynamicBlockValues::last_text(std::int32_t code) const {
    return dxf_values_last_text(map_, subclass_, code);
}

std::int32_t DynamicBlockValues::last_i32(std::int32_t code) const {
    return dxf_values_last_i32(map_, subclass_, code);
}

double DynamicBlockValues::last_f64(std::int32_t code) const {
    return dxf_values_last_f64(map_, subclass_, code);
}

Handle DynamicBlockValues::last_handle(std::int32_t code) const {
    return dxf_values_last_handle(map_, subclass_, code);
}

Point3 DynamicBlockValues::last_point3(std::int32_t code) const {
    return dxf_values_last_point3(map_, subclass_, code);
}

std::vector<std::int32_t> DynamicBlockValues::valid_i32s(std::int32_t code) const {
    std::vector<std::int32_t> out;
    map_.for_each(subclass_, code, false, [&](std::string_view text) {
        if (const auto value = dxf_plain_i32(text)) out.push_back(*value);
    });
    return out;
}

std::vector<double> DynamicBlockValues::valid_f64s(std::int32_t code) const {
    std::vector<double> out;
    map_.for_each(subclass_, code, false, [&](std::string_view text) {
        if (const auto value = dxf_plain_f64(text)) out.push_back(*value);
    });
    return out;
}

// Joins the decoded chunks without keeping their boundaries; binary_runs keeps them.
std::vector<std::uint8_t> DynamicBlockValues::binary() const {
    std::vector<std::uint8_t> bytes;
    map_.for_each(subclass_, 310, false, [&](std::string_view text) { dxf_decode_hex_bytes(bytes, text); });
    return bytes;
}

std::vector<std::vector<std::uint8_t>> DynamicBlockValues::binary_runs() const {
    std::vector<std::vector<std::uint8_t>> runs;
    const auto id = map_.subclass_id(subclass_);
    if (!id) return runs;
    bool in_run = false;
    for (std::size_t i = 0; i < map_.pair_count(); ++i) {
        // Pairs of other subclasses are skipped before the run state is touched, so they do not
        // split a run.
        if (map_.pair_subclass(i) != *id) continue;
        // Another code of this subclass closes the run: 310, 310, 70, 310 gives two runs, the
        // first holding the bytes of two chunks.
        if (map_.pair_code(i) != 310) {
            in_run = false;
            continue;
        }
        if (!in_run) runs.emplace_back();
        in_run = true;
        dxf_decode_hex_bytes(runs.back(), map_.pair_text(i));
    }
    return runs;
}

}  // namespace cad
