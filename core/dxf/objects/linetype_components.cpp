/*
 * Turns the raw groups of one complex-linetype object into a typed payload.
 * `dxf_read_linetype_components` reads the whole record, wraps its groups in a `DxfLsValues` and
 * picks a definition or component reader by object name. Those readers share that one object and
 * mark each group they take, so single values must be taken before the rest of the same code is
 * collected. Small converters turn an absent or differently typed group into a default. Whatever
 * is still unmarked at the end is kept in `remaining`.
 */
#include "core/dxf/objects/linetype_components.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/dxf/objects/raw_record_reader.h"
#include "core/platform/unicode.h"

namespace cad {

// Scans from the start on each call, so repeated calls with the same marker and code step through
// the matches: with two 41 groups the first call returns the first, the second call the second,
// and a third gives null. The pointer refers into `values_` and is valid only while this object
// lives. A taken group is gone from `remaining` even if its type later proves unsuitable.
const DxfRawGroupValue::Value* DxfLsValues::take(std::string_view marker, std::int32_t code) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (taken_[i] || values_[i].code != code || values_[i].subclass != marker) continue;
        taken_[i] = true;
        return &values_[i].value;
    }
    return nullptr;
}

// Uses the same match as `take` but claims all that is left, so a later `take` of that marker and
// code returns null. The pointers have the same lifetime as those from `take`.
std::vector<const DxfRawGroupValue::Value*> DxfLsValues::collect(std::string_view marker, std::int32_t code) {
    std::vector<const DxfRawGroupValue::Value*> out;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (taken_[i] || values_[i].code != code || values_[i].subclass != marker) continue;
        taken_[i] = true;
        out.push_back(&values_[i].value);
    }
    return out;
}

// Copies the groups, which leaves pointers handed out earlier intact.
std::vector<DxfRawGroupValue> DxfLsValues::remaining() const {
    std::vector<DxfRawGroupValue> out;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!taken_[i]) out.push_back(values_[i]);
    }
    return out;
}

namespace {

using LsValue = const DxfRawGroupValue::Value*;

// A missing group and one that holds another type both give an empty text.
std::string ls_text(LsValue v) {
    const auto* text = v ? std::get_if<std::string>(v) : nullptr;
    return text ? *text : std::string();
}

// An 8-bit value is read as unsigned, so a stored -1 gives 255, while the wider types keep their
// sign. A real or a text gives 0; nothing is converted.
std::int64_t ls_integer(LsValue v) {
    if (!v) return 0;
    if (const auto* i = std::get_if<std::int8_t>(v)) return static_cast<std::uint8_t>(*i);
    if (const auto* i = std::get_if<std::int16_t>(v)) return *i;
    if (const auto* i = std::get_if<std::int32_t>(v)) return *i;
    if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
    return 0;
}

// Keeps the low 32 bits of a 64-bit value: 4294967301 becomes 5.
std::int32_t ls_i32(LsValue v) {
    return static_cast<std::int32_t>(ls_integer(v));
}

// Keeps the low byte, so 300 becomes 44.
std::uint8_t ls_u8(LsValue v) {
    return static_cast<std::uint8_t>(ls_integer(v) & 0xFF);
}

// The fallback covers only a missing group. A group that is present but not a real gives 0.0, even
// where the fallback is 1.0.
double ls_real(LsValue v, double fallback = 0.0) {
    if (!v) return fallback;
    const auto* d = std::get_if<double>(v);
    return d ? *d : 0.0;
}

// Only a group stored as a bool can be true; an integer 1 reads as false.
bool ls_flag(LsValue v) {
    const auto* b = v ? std::get_if<bool>(v) : nullptr;
    return b && *b;
}

Handle ls_handle(LsValue v) {
    const auto* h = v ? std::get_if<DxfRawHandle>(v) : nullptr;
    return h ? h->value : 0;
}

// Longer data is cut to the identifier's size, and shorter data leaves the remaining bytes zero.
LinetypeIdentifier ls_identifier(LsValue v) {
    LinetypeIdentifier id{};
    const auto* bytes = v ? std::get_if<std::vector<std::uint8_t>>(v) : nullptr;
    if (bytes) std::copy_n(bytes->begin(), std::min<std::size_t>(bytes->size(), id.size()), id.begin());
    return id;
}

// Past the end of the list the converter receives null and supplies its own default. This lets
// lists of unequal length fill one array of entries.
template <class F>
auto ls_at(const std::vector<LsValue>& list, std::size_t i, F&& convert) {
    return convert(i < list.size() ? list[i] : nullptr);
}

// An entry count from group 93: its value when above 0, else 0, and never more than the object's
// pairs, so that entries without values cost no more than the file's size.
std::size_t ls_count(LsValue v, std::size_t budget) {
    // The sign is tested before the cast, since a negative number would turn into a huge size.
    // With a budget of 40, a count of 1000000 gives 40 and -1 gives 0.
    const std::int64_t n = ls_integer(v);
    return n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), budget) : 0;
}

// Reads the stroke data used by both the stroke-pattern and the internal component. Entries are
// built from parallel lists: entry i takes the i-th value of each code, and the count comes from
// group 93 rather than from the list lengths. With a count of 2 and three 43 groups, the third is
// taken but not stored, so it does not reach `remaining` either.
LinetypeStrokeData dxf_read_ls_component(DxfLsValues& values, std::string_view marker, std::size_t budget) {
    LinetypeStrokeData data;
    data.flag_290 = ls_flag(values.take(marker, 290));
    data.flag_291 = ls_flag(values.take(marker, 291));
    data.value_92 = ls_i32(values.take(marker, 92));
    data.real_41 = ls_real(values.take(marker, 41));
    data.real_42 = ls_real(values.take(marker, 42));
    // Only the two low bits are kept: 6 becomes 2.
    data.value_281 = ls_u8(values.take(marker, 281)) & 3U;
    const std::size_t count = ls_count(values.take(marker, 93), budget);
    // One list for each of the codes 292 to 296; 290 and 291 are single flags and were taken
    // above.
    std::array<std::vector<LsValue>, 5> flags;
    for (std::size_t f = 0; f < flags.size(); ++f)
        flags[f] = values.collect(marker, static_cast<std::int32_t>(292 + f));
    const auto r43 = values.collect(marker, 43);
    const auto r44 = values.collect(marker, 44);
    const auto r45 = values.collect(marker, 45);
    const auto v94 = values.collect(marker, 94);
    const auto v95 = values.collect(marker, 95);
    data.entries.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        LinetypeStrokeEntry& e = data.entries[i];
        for (std::size_t f = 0; f < flags.size(); ++f)
            e.flags[f] = ls_at(flags[f], i, ls_flag);
        e.real_43 = ls_at(r43, i, [](LsValue v) { return ls_real(v); });
        e.real_44 = ls_at(r44, i, [](LsValue v) { return ls_real(v); });
        e.real_45 = ls_at(r45, i, [](LsValue v) { return ls_real(v); });
        e.value_94 = ls_at(v94, i, ls_i32);
        e.value_95 = ls_at(v95, i, ls_i32);
    }
    return data;
}

// Takes only groups under the definition's own marker, so groups under another marker stay for
// `remaining`. Missing groups read as zero, false or empty.
LinetypeDefinition read_ls_definition(DxfLsValues& values) {
    constexpr std::string_view MARKER = "AcDbLSDefinition";
    LinetypeDefinition d;
    d.name = ls_text(values.take(MARKER, 1));
    d.value_90 = ls_i32(values.take(MARKER, 90));
    d.value_91 = ls_i32(values.take(MARKER, 91));
    d.identifier = ls_identifier(values.take(MARKER, 310));
    d.flags[0] = ls_flag(values.take(MARKER, 290));
    d.real_40 = ls_real(values.take(MARKER, 40));
    d.real_41 = ls_real(values.take(MARKER, 41));
    d.value_92 = ls_i32(values.take(MARKER, 92));
    // Codes 291 to 294 fill flags 1 to 4; flag 0 came from code 290.
    for (std::int32_t code = 291; code <= 294; ++code)
        d.flags[static_cast<std::size_t>(code - 290)] = ls_flag(values.take(MARKER, code));
    d.component = ls_handle(values.take(MARKER, 340));
    return d;
}

// Ties an object name to its payload kind and to the subclass marker its groups carry. Names must
// be in upper case because they are compared with an upper-cased name, while markers are matched
// exactly as written.
struct LsComponentName {
    std::string_view name;
    LinetypeComponentKind kind;
    std::string_view marker;
};

constexpr LsComponentName LS_COMPONENT_NAMES[] = {
    {"LSSYMBOLCOMPONENT", LinetypeComponentKind::Symbol, "AcDbLSSymbolComponent"},
    {"LSCOMPOUNDCOMPONENT", LinetypeComponentKind::Compound, "AcDbLSCompoundComponent"},
    {"LSSTROKEPATTERNCOMPONENT", LinetypeComponentKind::StrokePattern, "AcDbLSStrokePatternComponent"},
    {"LSPOINTCOMPONENT", LinetypeComponentKind::Point, "AcDbLSPointComponent"},
    {"LSINTERNALCOMPONENT", LinetypeComponentKind::Internal, "AcDbLSInternalComponent"},
};

// Takes the values common to the five kinds first, then those of the one kind. The shared codes 1,
// 90, 91, 310, 40 and 280 are not used again in the switch, so the two steps do not compete for
// groups.
LinetypeComponentPayload read_ls_component(DxfLsValues& values, const LsComponentName& which,
                                           std::size_t budget) {
    const std::string_view marker = which.marker;
    LinetypeComponentShared shared;
    shared.kind = which.kind;
    shared.name = ls_text(values.take(marker, 1));
    shared.value_90 = ls_i32(values.take(marker, 90));
    // The call still matters: it marks the group, which would otherwise turn up in `remaining`.
    values.take(marker, 91);  // dropped
    shared.identifier = ls_identifier(values.take(marker, 310));
    // Reads as 1.0 when the group is missing, unlike most reals here.
    shared.real_40 = ls_real(values.take(marker, 40), 1.0);
    shared.value_280 = ls_u8(values.take(marker, 280));
    switch (which.kind) {
        case LinetypeComponentKind::Symbol: {
            LinetypeSymbolComponent c;
            c.shared = std::move(shared);
            c.real_41 = ls_real(values.take(marker, 41), 1.0);
            c.real_42 = ls_real(values.take(marker, 42), 1.0);
            c.flag_290 = ls_flag(values.take(marker, 290));
            c.flag_291 = ls_flag(values.take(marker, 291));
            c.symbol = ls_handle(values.take(marker, 340));
            return c;
        }
        case LinetypeComponentKind::Compound: {
            LinetypeCompoundComponent c;
            c.shared = std::move(shared);
            const auto reals = values.collect(marker, 41);
            const auto handles = values.collect(marker, 340);
            // There is no count group for this kind; the longer list decides. Two handles and
            // three reals give three members, the last with handle 0.
            const std::size_t count = std::max(reals.size(), handles.size());
            c.members.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                c.members.push_back(
                    {ls_at(handles, i, ls_handle), ls_at(reals, i, [](LsValue v) { return ls_real(v); })});
            }
            return c;
        }
        case LinetypeComponentKind::StrokePattern: {
            LinetypeStrokePatternComponent c;
            c.shared = std::move(shared);
            c.strokes = dxf_read_ls_component(values, marker, budget);
            return c;
        }
        case LinetypeComponentKind::Point: {
            LinetypePointComponent c;
            c.shared = std::move(shared);
            // As with strokes, the count from group 93 fixes the number of points, and the lists
            // only fill them in. Here 41, 42 and 92 are values of each point, not single values of
            // the component.
            const std::size_t count = ls_count(values.take(marker, 93), budget);
            c.component = ls_handle(values.take(marker, 340));
            const auto symbols = values.collect(marker, 341);
            // One list for each of the codes 290 to 295.
            std::array<std::vector<LsValue>, 6> flags;
            for (std::size_t f = 0; f < flags.size(); ++f)
                flags[f] = values.collect(marker, static_cast<std::int32_t>(290 + f));
            const auto v92 = values.collect(marker, 92);
            const auto v94 = values.collect(marker, 94);
            const auto v95 = values.collect(marker, 95);
            const auto r41 = values.collect(marker, 41);
            const auto r42 = values.collect(marker, 42);
            const auto r43 = values.collect(marker, 43);
            const auto v96 = values.collect(marker, 96);
            c.points.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                LinetypePointEntry& e = c.points[i];
                e.symbol = ls_at(symbols, i, ls_handle);
                for (std::size_t f = 0; f < flags.size(); ++f)
                    e.flags[f] = ls_at(flags[f], i, ls_flag);
                e.value_92 = ls_at(v92, i, ls_i32);
                e.value_94 = ls_at(v94, i, ls_i32);
                e.value_95 = ls_at(v95, i, ls_i32);
                e.real_41 = ls_at(r41, i, [](LsValue v) { return ls_real(v); });
                e.real_42 = ls_at(r42, i, [](LsValue v) { return ls_real(v); });
                e.real_43 = ls_at(r43, i, [](LsValue v) { return ls_real(v); });
                e.value_96 = ls_at(v96, i, ls_i32);
            }
            return c;
        }
        case LinetypeComponentKind::Internal: {
            LinetypeInternalComponent c;
            c.shared = std::move(shared);
            // The stroke reader collects flags only up to code 296, so 297 is still untaken for
            // the test below.
            c.strokes = dxf_read_ls_component(values, marker, budget);
            c.value_96 = ls_i32(values.take(marker, 96));
            c.value_97 = ls_i32(values.take(marker, 97));
            const bool has_98 = ls_flag(values.take(marker, 297));
            // Taken whether or not the flag is set, so an unused 98 does not show up in
            // `remaining`. The member is assigned only when the flag is true.
            const LsValue v98 = values.take(marker, 98);
            if (has_98) c.value_98 = ls_i32(v98);
            return c;
        }
    }
    return LinetypeDefinition{};
}

}  // namespace

// An error from the raw record is returned as it is. The name is stored as given; only the
// comparison uses its upper-case form.
Result<LinetypeComponent> dxf_read_linetype_components(DxfPairReader& reader, std::string_view name) {
    auto raw = dxf_read_raw_record(reader);
    if (!raw) return std::move(raw).error();
    LinetypeComponent component;
    component.common = std::move(raw->common);
    component.name = std::string(name);
    // The record's pair count caps the entry counts, so a large group 93 cannot make the entry
    // arrays outgrow the record.
    const std::size_t budget = raw->pair_count;
    DxfLsValues values(std::move(raw->values));
    const std::string upper = platform::to_upper(name);
    // An unknown name keeps this empty definition, and its groups go to `remaining` untouched.
    LinetypeComponentPayload payload = LinetypeDefinition{};
    if (upper == "LSDEFINITION") {
        payload = read_ls_definition(values);
    } else {
        for (const LsComponentName& which : LS_COMPONENT_NAMES) {
            // The names in the table are distinct, so at most one row matches and the groups are
            // read once.
            if (upper == which.name) payload = read_ls_component(values, which, budget);
        }
    }
    component.payload = std::move(payload);
    // Must follow the payload readers, since it keeps exactly what they left unmarked.
    component.remaining = dxf_raw_group_fields(values.remaining());
    return component;
}

}  // namespace cad
