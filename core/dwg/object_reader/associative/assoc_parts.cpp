/*
 * Turns stretches of a DWG record's bits into the structures that several associative objects have
 * in common. Runs of plain fields are described by constant row tables, while flags, optional
 * values, lists and version-dependent fields are read by hand between those tables. The readers
 * share one stream set and each leaves it where the next must start, so the order of calls is the
 * record layout itself. Larger parts are built from smaller ones: an action part reads value
 * parameters, which read typed values, and an entity action body reads the param-based body first.
 * List lengths pass through one bounding function before memory is reserved.
 */
#include "core/dwg/object_reader/associative/assoc_parts.h"

#include <algorithm>
#include <utility>

#include "core/dwg/object_reader/build_lookups.h"
#include "core/dwg/object_reader/dwg_fields.h"

namespace cad {

namespace {

// Row order is the order in which the values are taken from the record, so moving a row would put
// bits into the wrong member. Only the fixed start of the part is here; the object references and
// the lists that depend on `version` are read by hand afterwards.
constexpr DwgField<AssocActionPart> PART_ACTION_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocActionPart::version, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocActionPart::number_1, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocActionPart::handle_1, 330},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocActionPart::handle_2, 360},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocActionPart::number_2, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocActionPart::number_3, 90},
};
// The table is checked at compile time, so rows that `dwg_fields_valid` rejects stop the build
// instead of misreading a drawing.
static_assert(dwg_fields_valid(PART_ACTION_ROWS));

// The dependency part needs three tables because two stretches between them are not plain rows:
// the flag bits after this one and the optional name after the middle one.
constexpr DwgField<AssocDependencyPart> PART_DEPENDENCY_HEAD_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocDependencyPart::version, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocDependencyPart::number_1, 90},
};
static_assert(dwg_fields_valid(PART_DEPENDENCY_HEAD_ROWS));
constexpr DwgField<AssocDependencyPart> PART_DEPENDENCY_MIDDLE_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocDependencyPart::number_2, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocDependencyPart::handle_1, 330},
};
static_assert(dwg_fields_valid(PART_DEPENDENCY_MIDDLE_ROWS));
constexpr DwgField<AssocDependencyPart> PART_DEPENDENCY_TAIL_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &AssocDependencyPart::handle_2, 330},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocDependencyPart::handle_3, 330},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocDependencyPart::handle_4, 360},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocDependencyPart::number_3, 90},
};
static_assert(dwg_fields_valid(PART_DEPENDENCY_TAIL_ROWS));

constexpr DwgField<AssocCompoundParamPart> PART_COMPOUND_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocCompoundParamPart::short_1, 90},
    {DwgCode::BS, DWG_EVERY_VERSION, &AssocCompoundParamPart::short_2, 90},
};
static_assert(dwg_fields_valid(PART_COMPOUND_ROWS));

// `extra_count` belongs to the head because its value decides whether the tail rows are present at
// all.
constexpr DwgField<CompoundParamExtra> PART_EXTRA_HEAD_ROWS[] = {
    {DwgCode::BS, DWG_EVERY_VERSION, &CompoundParamExtra::extra_short, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &CompoundParamExtra::extra_count, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &CompoundParamExtra::extra_handle_1, 330},
};
static_assert(dwg_fields_valid(PART_EXTRA_HEAD_ROWS));
constexpr DwgField<CompoundParamExtra> PART_EXTRA_TAIL_ROWS[] = {
    {DwgCode::H, DWG_EVERY_VERSION, &CompoundParamExtra::extra_handle_2, 330},
    {DwgCode::BL, DWG_EVERY_VERSION, &CompoundParamExtra::extra_number, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &CompoundParamExtra::extra_handle_3, 330},
};
static_assert(dwg_fields_valid(PART_EXTRA_TAIL_ROWS));

constexpr DwgField<AssocSingleDependencyParamPart> PART_SINGLE_DEPENDENCY_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocSingleDependencyParamPart::number_1, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AssocSingleDependencyParamPart::handle, 330},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocSingleDependencyParamPart::number_2, 90},
};
static_assert(dwg_fields_valid(PART_SINGLE_DEPENDENCY_ROWS));

constexpr DwgField<AcDbAssocParamBasedActionBody> PART_PARAM_BODY_HEAD_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocParamBasedActionBody::number_1, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocParamBasedActionBody::number_2, 90},
};
static_assert(dwg_fields_valid(PART_PARAM_BODY_HEAD_ROWS));
// Kept apart from the head rows because only the entity action bodies store these two values; an
// array action body uses the same param-based part without them.
constexpr DwgField<AcDbAssocParamBasedActionBody> PART_PARAM_BODY_TRAILER_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocParamBasedActionBody::number_4, 90},
    {DwgCode::H, DWG_EVERY_VERSION, &AcDbAssocParamBasedActionBody::handle, 330},
};
static_assert(dwg_fields_valid(PART_PARAM_BODY_TRAILER_ROWS));

constexpr DwgField<AcDbAssocArrayCommonParameters> PART_ARRAY_PARAMS_TAIL_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocArrayCommonParameters::number_1, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocArrayCommonParameters::number_2, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AcDbAssocArrayCommonParameters::number_3, 90},
};
static_assert(dwg_fields_valid(PART_ARRAY_PARAMS_TAIL_ROWS));

// `flags` comes last here and must be read before the matrices, since it tells which optional
// pieces follow the first one.
constexpr DwgField<AssocArrayItem> PART_ARRAY_ITEM_HEAD_ROWS[] = {
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocArrayItem::number_1, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocArrayItem::number_2, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocArrayItem::number_3, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocArrayItem::number_4, 90},
    {DwgCode::BL, DWG_EVERY_VERSION, &AssocArrayItem::flags, 90},
};
static_assert(dwg_fields_valid(PART_ARRAY_ITEM_HEAD_ROWS));

// The least sizes of the listed items, in bits.
// BL, T, BL, BL count, then H.
constexpr AssocItemBits PART_VALUE_PARAM_ITEM{6, DWG_MIN_BITS_H, DWG_MIN_BITS_T};
// BS group code, then H.
constexpr AssocItemBits PART_VALUE_ENTRY_ITEM{2, DWG_MIN_BITS_H, 0};
// BL, then H.
constexpr AssocItemBits PART_NUMBERED_REF_ITEM{2, DWG_MIN_BITS_H, 0};
// Five BL and sixteen BD.
constexpr AssocItemBits PART_ARRAY_ITEM{5 * 2 + 16 * DWG_MIN_BITS_BD, 0, 0};

// Reads sixteen doubles in stored order, without transposing them or checking that they form a
// usable transform.
std::array<double, 16> read_assoc_matrix(DwgStreamSet& streams) {
    std::array<double, 16> m{};
    for (double& value : m)
        value = dwg_read_bit_double(streams.main);
    return m;
}

// What a group code selects; the table below is the partition of every 16-bit code.
enum class AssocValueRead : std::uint8_t { None, Text, Handle, Real, Short, Long, Byte };

// Both ends are inclusive, so a single code is written as a range with equal ends, such as 5 to 5.
struct AssocCodeRange {
    std::int16_t first;
    std::int16_t last;
    AssocValueRead read;
};

// The ranges do not overlap, so their order does not affect the result. Codes in the gaps, for
// example 0 or 10 to 37, select no value. A change here also changes how many bits a value takes,
// and so where everything after it is read.
constexpr AssocCodeRange ASSOC_VALUE_CODE_RANGES[] = {
    {1, 4, AssocValueRead::Text},       {5, 5, AssocValueRead::Handle},
    {6, 9, AssocValueRead::Text},       {38, 59, AssocValueRead::Real},
    {60, 79, AssocValueRead::Short},    {80, 99, AssocValueRead::Long},
    {100, 102, AssocValueRead::Text},   {105, 105, AssocValueRead::Handle},
    {140, 149, AssocValueRead::Real},   {170, 179, AssocValueRead::Short},
    {270, 279, AssocValueRead::Short},  {280, 289, AssocValueRead::Byte},
    {300, 309, AssocValueRead::Text},   {320, 329, AssocValueRead::Handle},
    {370, 389, AssocValueRead::Short},  {390, 399, AssocValueRead::Handle},
    {400, 409, AssocValueRead::Short},  {410, 419, AssocValueRead::Text},
    {420, 429, AssocValueRead::Long},   {430, 439, AssocValueRead::Text},
    {440, 459, AssocValueRead::Long},   {460, 469, AssocValueRead::Real},
    {470, 479, AssocValueRead::Text},   {999, 1009, AssocValueRead::Text},
    {1040, 1042, AssocValueRead::Real}, {1070, 1070, AssocValueRead::Short},
    {1071, 1071, AssocValueRead::Long},
};

AssocValueRead assoc_value_read_of(std::int16_t code) {
    // Negative codes are settled before the search because no range covers them; without this test
    // they would end as None and their handle would stay unread.
    if (code < 0) return AssocValueRead::Handle;
    for (const AssocCodeRange& range : ASSOC_VALUE_CODE_RANGES)
        if (code >= range.first && code <= range.last) return range.read;
    return AssocValueRead::None;
}

}  // namespace

// The count is read once, then limited separately by each stream the items draw on, and the
// smallest limit wins. With 40 bits left in the main stream and items of at least 2 bits, a stored
// 100 comes out as at most 20, and fewer if the handles or texts run out sooner.
std::uint32_t dwg_read_assoc_count(DwgStreamSet& streams, AssocItemBits bits) {
    // The signed cast makes a stored 0xFFFFFFFF into -1, which is cut to 0 rather than up to the
    // cap.
    const auto stored = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    const auto cap = static_cast<std::uint32_t>(MAX_ASSOC_ITEMS);
    std::uint32_t n = dwg_bounded_count(stored, cap, dwg_main_bits_left(streams), bits.main);
    if (bits.handles > 0)
        n = std::min(n, dwg_bounded_count(stored, cap, dwg_handle_bits_left(streams), bits.handles));
    if (bits.texts > 0)
        n = std::min(n, dwg_bounded_count(stored, cap, dwg_text_bits_left(streams), bits.texts));
    return n;
}

std::vector<Handle> dwg_read_assoc_handle_list(DwgStreamSet& streams, std::uint32_t count) {
    std::vector<Handle> handles;
    // The memory is reserved before any handle is read, which is why `count` has to be bounded
    // already.
    handles.reserve(count);
    read_handle_references(streams, count, handles);
    return handles;
}

std::vector<Handle> dwg_read_assoc_counted_handles(DwgStreamSet& streams) {
    return dwg_read_assoc_handle_list(streams, dwg_read_assoc_count(streams, ASSOC_HANDLE_ITEM));
}

// The group code read first decides both the type and the size of what follows. A code that
// selects nothing leaves `value` at its default and takes no further bits, but the code itself is
// still returned.
AssocEvaluatedValue dwg_read_assoc_value(DwgStreamSet& streams) {
    AssocEvaluatedValue v;
    // The signed cast matters for the lookup: a stored 65535 becomes -1 and is therefore read as a
    // handle.
    v.group_code = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    switch (assoc_value_read_of(v.group_code)) {
        case AssocValueRead::None:
            break;
        case AssocValueRead::Text:
            v.value = dwg_read_set_text(streams);
            break;
        case AssocValueRead::Handle:
            v.value = read_handle_reference(streams);
            break;
        case AssocValueRead::Real:
            v.value = dwg_read_bit_double(streams.main);
            break;
        case AssocValueRead::Short:
            // The cast keeps the sign, so a stored 65535 is held as -1.
            v.value = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
            break;
        case AssocValueRead::Long:
            v.value = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
            break;
        case AssocValueRead::Byte:
            v.value = dwg_read_raw_char(streams.main);
            break;
    }
    return v;
}

std::vector<AssocValueParam> dwg_read_assoc_value_params(DwgStreamSet& streams, std::uint32_t count) {
    std::vector<AssocValueParam> params;
    params.reserve(count);
    // Each parameter holds a list of its own, so its length is known only after reading it, and
    // parameters must be read strictly one after another.
    for (std::uint32_t i = 0; i < count; ++i) {
        AssocValueParam p;
        p.number_1 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        p.name = dwg_read_set_text(streams);
        p.number_2 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        // This inner count is bounded afresh by what is left at this point. The least entry size
        // covers only the group code and the entry's handle, because a value whose code selects
        // nothing takes no bits.
        const std::uint32_t values = dwg_read_assoc_count(streams, PART_VALUE_ENTRY_ITEM);
        p.values.reserve(values);
        for (std::uint32_t j = 0; j < values; ++j) {
            AssocValueEntry entry;
            // The value goes before the entry's own handle: with code 320 the value is a handle
            // too, and swapping the two reads would exchange them.
            entry.value = dwg_read_assoc_value(streams);
            entry.handle = read_handle_reference(streams);
            p.values.push_back(std::move(entry));
        }
        p.handle = read_handle_reference(streams);
        params.push_back(std::move(p));
    }
    return params;
}

std::vector<AssocValueParam> dwg_read_assoc_counted_value_params(DwgStreamSet& streams) {
    return dwg_read_assoc_value_params(streams, dwg_read_assoc_count(streams, PART_VALUE_PARAM_ITEM));
}

AssocActionPart dwg_read_assoc_action_part(DwgStreamSet& streams) {
    AssocActionPart a;
    dwg_read_fields(streams, PART_ACTION_ROWS, a);
    // Each reference takes one bit for `owned` and one handle, so the count is bounded by both the
    // main and the handle data.
    const std::uint32_t refs = dwg_read_assoc_count(streams, ASSOC_OBJECT_REF_ITEM);
    a.object_refs.reserve(refs);
    for (std::uint32_t i = 0; i < refs; ++i) {
        AssocObjectRef ref;
        ref.owned = dwg_read_bit(streams.main) != 0;
        ref.handle = read_handle_reference(streams);
        a.object_refs.push_back(ref);
    }
    // The test is on the version stored in the part, not on the drawing's version. For 0 or 1 both
    // lists stay empty. The two shorts are read and dropped because each stands before a count;
    // skipping either read would make the next count start at the wrong bits.
    if (a.version >= 2) {
        (void)dwg_read_bit_short(streams.main);
        a.owned_handles = dwg_read_assoc_counted_handles(streams);
        (void)dwg_read_bit_short(streams.main);
        a.value_params = dwg_read_assoc_counted_value_params(streams);
    }
    return a;
}

AssocDependencyPart dwg_read_assoc_dependency(DwgStreamSet& streams) {
    AssocDependencyPart d;
    dwg_read_fields(streams, PART_DEPENDENCY_HEAD_ROWS, d);
    // One bit is read for each element of `flags`, so changing the length of that array would
    // shift every later field.
    for (bool& flag : d.flags)
        flag = dwg_read_bit(streams.main) != 0;
    dwg_read_fields(streams, PART_DEPENDENCY_MIDDLE_ROWS, d);
    // A single bit tells whether a name is stored. When it is 0 no text is read and `name` keeps
    // its default.
    if (dwg_read_bit(streams.main) != 0) d.name = dwg_read_set_text(streams);
    dwg_read_fields(streams, PART_DEPENDENCY_TAIL_ROWS, d);
    return d;
}

AssocActionParamPart dwg_read_assoc_action_param(DwgStreamSet& streams, DwgVersion version) {
    AssocActionParamPart p;
    p.version = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    // Older drawings do not store this number; it keeps its default there and the name follows the
    // version directly.
    if (version >= DwgVersion::AC1027) p.number = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    p.name = dwg_read_set_text(streams);
    return p;
}

// `with_extra` comes from the caller, since nothing read here tells whether the extra block is
// present. A wrong value would leave its bits unread or take those of the next field.
AssocCompoundParamPart dwg_read_assoc_compound_param(DwgStreamSet& streams, DwgVersion version,
                                                     bool with_extra) {
    AssocCompoundParamPart p;
    p.param = dwg_read_assoc_action_param(streams, version);
    dwg_read_fields(streams, PART_COMPOUND_ROWS, p);
    p.param_handles = dwg_read_assoc_counted_handles(streams);
    if (with_extra) {
        CompoundParamExtra extra;
        dwg_read_fields(streams, PART_EXTRA_HEAD_ROWS, extra);
        // With a count of zero the record ends after the first extra handle. `extra` is still
        // assigned below, with the tail members at their defaults.
        if (extra.extra_count != 0) dwg_read_fields(streams, PART_EXTRA_TAIL_ROWS, extra);
        p.extra = extra;
    }
    return p;
}

AssocSingleDependencyParamPart dwg_read_assoc_single_dependency_param(DwgStreamSet& streams,
                                                                      DwgVersion version) {
    AssocSingleDependencyParamPart p;
    p.param = dwg_read_assoc_action_param(streams, version);
    dwg_read_fields(streams, PART_SINGLE_DEPENDENCY_ROWS, p);
    return p;
}

// From AC1027 on it returns before touching the streams, so callers can call it for any version
// and carry on with their next field. In older drawings the two lists each bring their own count,
// with `number_3` between them.
AcDbAssocParamBasedActionBody dwg_read_assoc_param_body(DwgStreamSet& streams, DwgVersion version) {
    AcDbAssocParamBasedActionBody b;
    if (version >= DwgVersion::AC1027) return b;
    dwg_read_fields(streams, PART_PARAM_BODY_HEAD_ROWS, b);
    b.handles = dwg_read_assoc_counted_handles(streams);
    b.number_3 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    b.value_params = dwg_read_assoc_counted_value_params(streams);
    return b;
}

AssocEntityActionBody dwg_read_assoc_entity_action_body(DwgStreamSet& streams, DwgVersion version,
                                                        std::uint8_t kind) {
    AssocEntityActionBody b;
    b.kind = kind;
    // Kind 0 has a layout of its own, the same in every version, and shares none of the steps
    // below.
    if (kind == 0) {
        b.number_1 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        b.number_2 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        b.handle_0 = read_handle_reference(streams);
        return b;
    }
    if (version < DwgVersion::AC1027) {
        b.body_number = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
        b.param_body = dwg_read_assoc_param_body(streams, version);
        // The trailer follows the param-based part directly and has to be read here, because
        // `dwg_read_assoc_param_body` stops before it.
        dwg_read_fields(streams, PART_PARAM_BODY_TRAILER_ROWS, b.param_body);
    } else {
        b.body_number = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
        b.body_short = static_cast<std::int16_t>(dwg_read_bit_long(streams.main));
        b.body_handle = read_handle_reference(streams);
    }
    // Kinds 3 and 5 store this number as a short, the others as a long. The two encodings differ
    // in length, so using the wrong one would misplace the handles or references that follow.
    if (kind == 3 || kind == 5) {
        b.number_2 = static_cast<std::int16_t>(dwg_read_bit_short(streams.main));
    } else {
        b.number_2 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    }
    switch (kind) {
        case 1: {
            const std::uint32_t n = dwg_read_assoc_count(streams, PART_NUMBERED_REF_ITEM);
            b.refs.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                // The number is read into a local first because it precedes the handle in the
                // record, while the pair holds the handle first. With both reads written as
                // arguments of `emplace_back`, their order would be unspecified.
                const auto number = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
                b.refs.emplace_back(read_handle_reference(streams), number);
            }
            break;
        }
        case 3:
            b.handle_1 = read_handle_reference(streams);
            b.handle_2 = read_handle_reference(streams);
            b.handle_3 = read_handle_reference(streams);
            break;
        // Kinds 2, 4 and 5 end here with two handles, as would a value above 5, since the kind is
        // not checked.
        default:
            b.handle_1 = read_handle_reference(streams);
            b.handle_2 = read_handle_reference(streams);
            break;
    }
    return b;
}

// From AC1027 on the param-based part takes no bits, so `number_2` comes straight after
// `number_1`.
AssocArrayActionBodyPart dwg_read_assoc_array_action_body(DwgStreamSet& streams, DwgVersion version) {
    AssocArrayActionBodyPart b;
    b.number_1 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    b.param_body = dwg_read_assoc_param_body(streams, version);
    b.number_2 = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    b.name = dwg_read_set_text(streams);
    b.transform = read_assoc_matrix(streams);
    return b;
}

AcDbAssocArrayCommonParameters dwg_read_assoc_array_params(DwgStreamSet& streams) {
    AcDbAssocArrayCommonParameters p;
    p.version = static_cast<std::int32_t>(dwg_read_bit_long(streams.main));
    // The count is stored before the name but the items come after it, so it is kept until then.
    // The least item size leaves out the optional matrix and handle, which an item may lack.
    const std::uint32_t n = dwg_read_assoc_count(streams, PART_ARRAY_ITEM);
    p.name = dwg_read_set_text(streams);
    p.items.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        AssocArrayItem item;
        dwg_read_fields(streams, PART_ARRAY_ITEM_HEAD_ROWS, item);
        item.transform = read_assoc_matrix(streams);
        // The two bits are independent, and the matrix comes before the handle. Flags of 18 (16 +
        // 2) bring both, 2 only the second matrix, and 1 neither.
        if (item.flags & 2) item.relative_transform = read_assoc_matrix(streams);
        if (item.flags & 16) item.handle = read_handle_reference(streams);
        p.items.push_back(std::move(item));
    }
    // These three numbers stand after the last item, so they are right only if each item consumed
    // exactly its own bits.
    dwg_read_fields(streams, PART_ARRAY_PARAMS_TAIL_ROWS, p);
    return p;
}

}  // namespace cad
