/*
 * Turns the pairs collected under a subclass marker into the parts of associative-network records.
 * Readers that take a record open their own cursor on a named subclass and pull the fields one
 * after another, so the order of the statements is the order of the pairs and cannot be
 * rearranged. Readers that take a cursor carry on from where the caller stands and leave it after
 * what they read, which lets value parameters, action steps and constraint nodes follow one
 * another on one cursor. Lists are read as a count followed by that list's items. For a constraint
 * node, the head is read first and the body, chosen by class name, continues from there.
 */
#include "core/dxf/associative/assoc_part_readers.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/model/assoc_class_names.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The number is read as 32 bits and narrowed by a cast without a range check, so 40000 is kept as
// -25536.
std::int16_t next_i16(DxfPairCursor& cursor, std::int32_t code) {
    return static_cast<std::int16_t>(dxf_cursor_next_i32(cursor, code));
}
// Keeps only the low eight bits: 257 becomes 1 and 256 becomes 0.
std::uint8_t next_u8(DxfPairCursor& cursor, std::int32_t code) {
    return static_cast<std::uint8_t>(dxf_cursor_next_i32(cursor, code));
}
// Keeps the bit pattern of the signed number, so -1 becomes 4294967295; ids and bit masks rely on
// this.
std::uint32_t next_u32(DxfPairCursor& cursor, std::int32_t code) {
    return static_cast<std::uint32_t>(dxf_cursor_next_i32(cursor, code));
}
bool next_bool(DxfPairCursor& cursor, std::int32_t code) {
    return dxf_cursor_next_i32(cursor, code) != 0;
}

// The count arrives already read, so count and handles leave the cursor in file order even when
// the call nests both.
std::vector<Handle> read_handles(DxfPairCursor& cursor, std::int32_t count, std::int32_t code) {
    std::vector<Handle> handles;
    dxf_assoc_items(cursor, count, [&] { handles.push_back(dxf_cursor_next_handle(cursor, code)); });
    return handles;
}

std::vector<std::int32_t> read_numbers(DxfPairCursor& cursor, std::int32_t count) {
    std::vector<std::int32_t> numbers;
    dxf_assoc_items(cursor, count, [&] { numbers.push_back(dxf_cursor_next_i32(cursor, 90)); });
    return numbers;
}

// Both bounds are inclusive.
bool assoc_code_in(std::int32_t c, std::int32_t lo, std::int32_t hi) {
    return c >= lo && c <= hi;
}

// The storage form of an evaluated value. Int8 is read through next_u8 and so is kept unsigned;
// Empty means that the code has no value form here.
enum class EvalKind { Empty, Double, Int32, Int16, Int8, Text, Handle };

// The handle test has to come first: code 5 also lies in the text range 0 to 9 and would otherwise
// be read as text. A code outside every range, such as 10, gives Empty.
EvalKind eval_kind(std::int32_t c) {
    if (c < 0 || c == 5 || c == 105 || assoc_code_in(c, 320, 329) || assoc_code_in(c, 390, 399))
        return EvalKind::Handle;
    if (assoc_code_in(c, 0, 9) || assoc_code_in(c, 100, 102) || assoc_code_in(c, 300, 309) ||
        assoc_code_in(c, 410, 419) || assoc_code_in(c, 430, 439) || assoc_code_in(c, 470, 479) ||
        assoc_code_in(c, 999, 1009))
        return EvalKind::Text;
    if (assoc_code_in(c, 38, 59) || assoc_code_in(c, 140, 149) || assoc_code_in(c, 460, 469) ||
        assoc_code_in(c, 1040, 1042))
        return EvalKind::Double;
    if (assoc_code_in(c, 60, 79) || assoc_code_in(c, 170, 179) || assoc_code_in(c, 270, 279) ||
        assoc_code_in(c, 370, 389) || assoc_code_in(c, 400, 409) || c == 1070)
        return EvalKind::Int16;
    if (assoc_code_in(c, 80, 99) || assoc_code_in(c, 420, 429) || assoc_code_in(c, 440, 459) || c == 1071)
        return EvalKind::Int32;
    if (assoc_code_in(c, 280, 289)) return EvalKind::Int8;
    return EvalKind::Empty;
}

// Steps 1 to 3 of an action part, keeping the values in `part` (a skip passes a scratch part).
void read_action_steps(DxfPairCursor& cursor, AssocActionPart& part, bool skipping) {
    // The version is kept because it decides below whether the second half of the action is read
    // at all.
    part.version = next_i16(cursor, 90);
    part.number_1 = dxf_cursor_next_i32(cursor, 90);
    part.handle_1 = dxf_cursor_next_handle(cursor, 330);
    part.handle_2 = dxf_cursor_next_handle(cursor, 360);
    part.number_2 = dxf_cursor_next_i32(cursor, 90);
    part.number_3 = dxf_cursor_next_i32(cursor, 90);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor), [&] {
        AssocObjectRef ref;
        // Either way code 360 marks an owned object and 330 a plain reference. When skipping, the
        // code at the position decides and anything but 360 is taken as 330. When keeping, next_of
        // supplies whichever of the two it finds; if it finds neither, the default reference is
        // still pushed, so the item keeps its place in the list.
        if (skipping) {
            const std::int32_t code = cursor.code_at() == 360 ? 360 : 330;
            ref.handle = dxf_cursor_next_handle(cursor, code);
            ref.owned = code == 360;
        } else if (const auto found = cursor.next_of(330, 360)) {
            ref.handle = dxf_handle_trimmed_or_zero(found->second);
            ref.owned = found->first == 360;
        }
        part.object_refs.push_back(ref);
    });
    // Versions 0 and 1 end here. Reading on would take 90s that belong to whatever the caller
    // reads next.
    if (part.version <= 1) return;
    // The number is dropped, but it has to be read so that the next 90 is taken as the count of
    // owned handles. The same holds for the one before the value parameters.
    dxf_cursor_next_i32(cursor, 90);
    part.owned_handles = read_handles(cursor, dxf_assoc_count(cursor), 360);
    dxf_cursor_next_i32(cursor, 90);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor),
                    [&] { part.value_params.push_back(dxf_read_assoc_value_param(cursor)); });
}

// The common start of the constraint kinds that are not geometry; both flags are 290s, told apart
// only by order.
ConstraintPart read_constraint_part(DxfPairCursor& cursor) {
    ConstraintPart part;
    part.number = next_u32(cursor, 90);
    part.flag_1 = next_bool(cursor, 290);
    part.flag_2 = next_bool(cursor, 290);
    return part;
}

DimensionalConstraintPart read_dimensional_part(DxfPairCursor& cursor) {
    DimensionalConstraintPart part;
    part.constraint = read_constraint_part(cursor);
    part.handle_1 = dxf_cursor_next_handle(cursor, 340);
    part.handle_2 = dxf_cursor_next_handle(cursor, 340);
    return part;
}

// The start of the point, line and circle kinds. A reference of 0 also tells read_position that no
// position follows.
ConstraintGeometryPart read_geometry_part(DxfPairCursor& cursor) {
    ConstraintGeometryPart part;
    part.reference = dxf_cursor_next_handle(cursor, 330);
    part.number = next_u32(cursor, 90);
    return part;
}

// A point's position: read when the reference is set and a 10 stands at the position.
std::optional<Point3> read_position(DxfPairCursor& cursor, const ConstraintGeometryPart& geometry) {
    // Returning nullopt consumes nothing, so the fields after an absent position are still read
    // from the right place.
    if (geometry.reference == 0 || cursor.code_at() != 10) return std::nullopt;
    return dxf_cursor_next_point3(cursor, 10);
}

std::array<double, 4> read_four_reals(DxfPairCursor& cursor) {
    std::array<double, 4> values{};
    for (double& v : values)
        v = dxf_cursor_next_f64(cursor, 40);
    return values;
}

// The parts that several constraint nodes begin with: the bounded kinds read their unbounded
// kind's fields first, then their bounds.
template <class C>
C read_dimensional_with_byte(DxfPairCursor& cursor) {
    // C has to offer `dimensional` and `value_byte`; callers name it explicitly, since it cannot
    // be deduced from the cursor.
    C c;
    c.dimensional = read_dimensional_part(cursor);
    c.value_byte = next_u8(cursor, 280);
    return c;
}

// The geometry part is read before the position because its reference decides whether a position
// is looked for.
template <class C>
C read_point(DxfPairCursor& cursor) {
    C c;
    c.geometry = read_geometry_part(cursor);
    c.position = read_position(cursor, c.geometry);
    return c;
}

// Both points use code 10, so only their order tells them apart. Circles and arcs build on this
// too.
template <class C>
C read_line(DxfPairCursor& cursor) {
    C c;
    c.geometry = read_geometry_part(cursor);
    c.point_1 = dxf_cursor_next_point3(cursor, 10);
    c.point_2 = dxf_cursor_next_point3(cursor, 10);
    return c;
}

// A circle's first fields are laid out as a line's.
template <class C>
C read_circle(DxfPairCursor& cursor) {
    // The third point is one more 10 in the same sequence, followed by four 40s. An arc then adds
    // its bounds after these.
    C c = read_line<C>(cursor);
    c.point_3 = dxf_cursor_next_point3(cursor, 10);
    c.values = read_four_reals(cursor);
    return c;
}

// Unlike the line and circle kinds, an ellipse starts with the constraint part (a 90 and two
// 290s), not with a geometry reference.
template <class C>
C read_ellipse(DxfPairCursor& cursor) {
    C c;
    c.constraint = read_constraint_part(cursor);
    c.point_1 = dxf_cursor_next_point3(cursor, 10);
    c.point_2 = dxf_cursor_next_point3(cursor, 11);
    c.value_1 = dxf_cursor_next_f64(cursor, 40);
    return c;
}

// The bounds of a bounded curve: a point of 10, then one of 11.
void read_bounds(DxfPairCursor& cursor, Point3& first, Point3& second) {
    first = dxf_cursor_next_point3(cursor, 10);
    second = dxf_cursor_next_point3(cursor, 11);
}

}  // namespace

// Reads one value whose type follows from its group code. The code is either announced by a 70 in
// front of the value or is simply that of the pair at the position.
AssocEvaluatedValue dxf_read_assoc_eval_value(DxfPairCursor& cursor) {
    AssocEvaluatedValue out;
    // With no pairs left the value is an empty text, and the group code keeps its default.
    if (cursor.exhausted()) {
        out.value = std::string();
        return out;
    }
    std::int32_t c = cursor.code_at();
    // A 70 may announce the value's code or be the value itself. It counts as an announcement only
    // if its number equals the code of the next pair: 70 with 40, then 40 with 2.5, gives group
    // code 40 and the real 2.5. A 70 with 3 followed by a 330 is instead the 16-bit value 3 with
    // group code 70.
    if (c == 70) {
        const auto named = dxf_parse_int_in(platform::trim_white_space(cursor.text_at()), -32768, 32767);
        const auto following = cursor.following_code();
        if (named && following &&
            static_cast<std::int16_t>(*named) == static_cast<std::int16_t>(*following)) {
            // Steps over the announcement so that the read below starts at the value's own pair.
            cursor.advance();
            c = static_cast<std::int32_t>(*named);
        }
    }
    out.group_code = static_cast<std::int16_t>(c);
    switch (eval_kind(c)) {
        case EvalKind::Handle:
            out.value = dxf_cursor_next_handle(cursor, c);
            break;
        case EvalKind::Text:
            out.value = dxf_cursor_next_text(cursor, c);
            break;
        case EvalKind::Double:
            out.value = dxf_cursor_next_f64(cursor, c);
            break;
        case EvalKind::Int16:
            out.value = next_i16(cursor, c);
            break;
        case EvalKind::Int32:
            out.value = dxf_cursor_next_i32(cursor, c);
            break;
        case EvalKind::Int8:
            out.value = next_u8(cursor, c);
            break;
        // Nothing is consumed: the pair stays at the position for the caller's next read, and only
        // its group code is recorded.
        case EvalKind::Empty:
            break;
    }
    return out;
}

// Entries and the parameter itself each end in a 330, so the entry count decides whose handle is
// whose. With a count of 0 the first 330 read is the parameter's own.
AssocValueParam dxf_read_assoc_value_param(DxfPairCursor& cursor) {
    AssocValueParam param;
    param.number_1 = dxf_cursor_next_i32(cursor, 90);
    param.name = dxf_cursor_next_text(cursor, 1);
    param.number_2 = dxf_cursor_next_i32(cursor, 90);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor), [&] {
        AssocValueEntry entry;
        entry.value = dxf_read_assoc_eval_value(cursor);
        entry.handle = dxf_cursor_next_handle(cursor, 330);
        param.values.push_back(std::move(entry));
    });
    param.handle = dxf_cursor_next_handle(cursor, 330);
    return param;
}

AssocActionPart dxf_read_assoc_action(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocAction");
    AssocActionPart part;
    read_action_steps(cursor, part, false);
    return part;
}

// Moves the caller's cursor past an action embedded in other data. The values go to a scratch part
// that is dropped; the version in it still decides how far to read.
void dxf_skip_assoc_action(DxfPairCursor& cursor) {
    AssocActionPart scratch;
    read_action_steps(cursor, scratch, true);
}

AssocDependencyPart dxf_read_assoc_dependency(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocDependency");
    AssocDependencyPart part;
    part.version = next_i16(cursor, 90);
    part.number_1 = dxf_cursor_next_i32(cursor, 90);
    for (bool& flag : part.flags)
        flag = next_bool(cursor, 290);
    part.number_2 = dxf_cursor_next_i32(cursor, 90);
    part.handle_1 = dxf_cursor_next_handle(cursor, 330);
    // The name is read only when the 290 before it is set; otherwise the next field is the 330 and
    // the name keeps its default.
    if (next_bool(cursor, 290)) part.name = dxf_cursor_next_text(cursor, 1);
    part.handle_2 = dxf_cursor_next_handle(cursor, 330);
    part.handle_3 = dxf_cursor_next_handle(cursor, 330);
    part.handle_4 = dxf_cursor_next_handle(cursor, 360);
    part.number_3 = dxf_cursor_next_i32(cursor, 90);
    return part;
}

AssocActionParamPart dxf_read_assoc_action_param(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocActionParam");
    AssocActionParamPart part;
    part.version = next_i16(cursor, 90);
    // The second 90 is optional, so the code at the position is checked before reading; without it
    // `number` keeps its default. A missing name becomes an empty string.
    if (cursor.code_at() == 90) part.number = dxf_cursor_next_i32(cursor, 90);
    part.name = std::string(cursor.find(1).value_or(std::string_view()));
    return part;
}

AssocCompoundParamPart dxf_read_assoc_compound_param(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocCompoundActionParam");
    AssocCompoundParamPart part;
    part.short_1 = next_i16(cursor, 90);
    part.short_2 = next_i16(cursor, 90);
    part.param_handles = read_handles(cursor, dxf_assoc_count(cursor), 360);
    // The extra block is recognised only by pairs being left after the handles; without any,
    // `extra` stays at its default.
    if (!cursor.exhausted()) {
        CompoundParamExtra extra;
        extra.extra_short = next_i16(cursor, 90);
        extra.extra_count = dxf_cursor_next_i32(cursor, 90);
        extra.extra_handle_1 = dxf_cursor_next_handle(cursor, 330);
        // A zero count ends the block after its first handle; the second handle, the number and
        // the third handle belong to a nonzero count.
        if (extra.extra_count != 0) {
            extra.extra_handle_2 = dxf_cursor_next_handle(cursor, 330);
            extra.extra_number = dxf_cursor_next_i32(cursor, 90);
            extra.extra_handle_3 = dxf_handle_trimmed_or_zero(cursor.find(330).value_or(std::string_view()));
        }
        part.extra = extra;
    }
    // The base part is read with its own cursor under its own marker, so it does not depend on
    // where this cursor stopped.
    part.param = dxf_read_assoc_action_param(record);
    return part;
}

AcDbAssocParamBasedActionBody dxf_read_assoc_param_body(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocParamBasedActionBody");
    AcDbAssocParamBasedActionBody body;
    body.number_1 = dxf_cursor_next_i32(cursor, 90);
    body.number_2 = dxf_cursor_next_i32(cursor, 90);
    body.handles = read_handles(cursor, dxf_assoc_count(cursor), 360);
    body.number_3 = dxf_cursor_next_i32(cursor, 90);
    // This number selects the tail. At 0 or below, a 90 and a 330 follow and are kept as number_4
    // and handle; at 2, two value parameters are read and those two fields keep their defaults.
    const std::int32_t announced = dxf_cursor_next_i32(cursor, 90);
    if (announced <= 0) {
        body.number_4 = dxf_cursor_next_i32(cursor, 90);
        body.handle = dxf_cursor_next_handle(cursor, 330);
        return body;
    }
    // The number was read as a plain integer to tell zero and negative counts apart, so the upper
    // limit is applied here.
    dxf_assoc_items(cursor, std::min(announced, MAX_ASSOC_ITEMS),
                    [&] { body.value_params.push_back(dxf_read_assoc_value_param(cursor)); });
    return body;
}

namespace {

// The handles of an array item, at the pairs after its place and transforms.
void read_array_item_handles(DxfPairCursor& cursor, AssocArrayItem& item) {
    // Bit 0x10 reserves the last counted 330 for `handle`, and `first_handle` is read only if the
    // run is longer than that. Flagged with one 330, only `handle` is filled; flagged with two,
    // `first_handle` takes the first and `handle` the second; unflagged with one, it goes to
    // `first_handle`.
    const bool flagged = (item.flags & 0x10) != 0;
    // The 330 run at the position, counted (on a copy of the cursor) only as far as the test needs.
    const std::size_t reserved = flagged ? 1 : 0;
    std::size_t run = 0;
    // Stopping at one more than the reserved number is enough for the test below, and the probe
    // leaves the caller's cursor where it was.
    for (DxfPairCursor probe = cursor; run <= reserved && !probe.exhausted() && probe.code_at() == 330;
         probe.advance())
        ++run;
    if (run > reserved) item.first_handle = dxf_cursor_next_handle(cursor, 330);
    if (flagged) item.handle = dxf_cursor_next_handle(cursor, 330);
}

std::array<double, 16> read_sixteen_reals(DxfPairCursor& cursor) {
    std::array<double, 16> values{};
    for (double& v : values)
        v = dxf_cursor_next_f64(cursor, 40);
    return values;
}

}  // namespace

AcDbAssocArrayCommonParameters dxf_read_assoc_array_params(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbAssocArrayCommonParameters");
    AcDbAssocArrayCommonParameters params;
    params.version = dxf_cursor_next_i32(cursor, 90);
    // The count stands before the name but the items come after it, so it is held until then.
    const std::int32_t count = dxf_assoc_count(cursor);
    params.name = dxf_cursor_next_text(cursor, 1);
    dxf_assoc_items(cursor, count, [&] {
        AssocArrayItem item;
        item.number_1 = dxf_cursor_next_i32(cursor, 90);
        item.number_2 = dxf_cursor_next_i32(cursor, 90);
        item.number_3 = dxf_cursor_next_i32(cursor, 90);
        item.number_4 = dxf_cursor_next_i32(cursor, 90);
        item.flags = dxf_cursor_next_i32(cursor, 90);
        // The placement has two forms, told apart by the code at the position: an 11 starts a
        // point (11, 21, 31), anything else is read as sixteen 40s. Only one of `point` and
        // `transform` is set.
        if (cursor.code_at() == 11) {
            Point3 point;
            point.x = dxf_cursor_next_f64(cursor, 11);
            point.y = dxf_cursor_next_f64(cursor, 21);
            point.z = dxf_cursor_next_f64(cursor, 31);
            item.point = point;
        } else {
            item.transform = read_sixteen_reals(cursor);
        }
        // The second matrix consists of 40s like the first, so only bit 2 of the flags tells that
        // it is there. Flags of 18 (0x12) mean both this matrix and the reserved handle.
        if ((item.flags & 2) != 0) item.relative_transform = read_sixteen_reals(cursor);
        read_array_item_handles(cursor, item);
        params.items.push_back(std::move(item));
    });
    params.number_1 = dxf_cursor_next_i32(cursor, 90);
    params.number_2 = dxf_cursor_next_i32(cursor, 90);
    params.number_3 = dxf_cursor_next_i32(cursor, 90);
    return params;
}

// Adds one default style only when the list is empty, so styles already present are left as they
// are. All four sides share the same border values.
void dxf_default_table_cell_style(std::vector<CellStyle>& styles) {
    if (!styles.empty()) return;
    CellBorder border;
    border.color = EntityColor{};
    border.border_type = 0;
    CellStyle style;
    style.top_border = border;
    style.right_border = border;
    style.bottom_border = border;
    style.left_border = border;
    style.text_height = 0.18;
    style.block_scale = 1.0;
    style.style_type = 2;
    style.horizontal_margin = 0.0;
    style.vertical_margin = 0.0;
    style.right_margin = 0.0;
    style.bottom_margin = 0.0;
    style.background_color = EntityColor{};
    style.content_color = EntityColor{};
    style.content_layout_flags = 0;
    styles.push_back(std::move(style));
}

// Guarantees at least one content in the cell; existing contents are left alone.
void dxf_default_table_cell_style(TableCell& cell) {
    if (cell.contents.empty()) cell.contents.emplace_back();
}

AcDbPersSubentManager dxf_read_pers_subent_manager(const DxfSubclassRecord& record) {
    auto cursor = dxf_subclass_cursor(record, "AcDbPersSubentManager");
    AcDbPersSubentManager manager;
    for (std::int32_t& number : manager.numbers)
        number = dxf_cursor_next_i32(cursor, 90);
    // Both lists and their counts are 90s, so only the counts separate them: 2, 7, 8, 1, 9 gives
    // {7, 8} and then {9}. The first list must be read completely before the second count can be
    // found.
    manager.first_values = read_numbers(cursor, dxf_assoc_count(cursor));
    manager.second_values = read_numbers(cursor, dxf_assoc_count(cursor));
    return manager;
}

// Reads up to six point references into slots chosen by the bits of ref_mask. Each slot holds a
// chain that continues as long as has_next is set.
AcDbDimAssoc dxf_read_dim_assoc(const DxfSubclassRecord& record) {
    constexpr std::size_t MAX_POINT_REFS = 6;
    AcDbDimAssoc assoc;
    // Taken from the record by position, not through the cursor, which is opened afterwards for
    // the remaining fields.
    assoc.dimension = dxf_subclass_nth_handle(record, "AcDbDimAssoc", 330, 0);
    auto cursor = dxf_subclass_cursor(record, "AcDbDimAssoc");
    assoc.ref_mask = next_u32(cursor, 90);
    assoc.flag = next_bool(cursor, 70);
    assoc.type_byte = next_u8(cursor, 71);
    std::size_t read = 0;
    for (std::size_t slot = 0; slot < assoc.point_refs.size(); ++slot) {
        // Bit n of the mask stands for slot n. With a mask of 2, slot 0 is passed over without
        // reading anything and stays empty.
        if ((assoc.ref_mask & (1U << slot)) == 0) continue;
        for (;;) {
            // Ends the whole read, not just this slot, and returns what was gathered. The limit
            // counts references across all slots, so a chain whose has_next never clears still
            // ends. Each reference must start with its class name, a 1.
            if (read == MAX_POINT_REFS || cursor.exhausted() || cursor.code_at() != 1) return assoc;
            DimAssocPointRef ref;
            ref.class_name = std::string(cursor.text_at());
            cursor.advance();
            ref.ref_type = next_u8(cursor, 72);
            ref.main_handles = dxf_cursor_handle_run(cursor, 331);
            // Type 0 has no numbers or texts for the main handles, so the 40 follows the handles
            // directly.
            if (ref.ref_type != 0) {
                ref.main_number_1 = dxf_cursor_next_i32(cursor, 73);
                ref.main_number_2 = dxf_cursor_next_i32(cursor, 91);
                ref.main_texts = dxf_cursor_text_run(cursor, 301);
            }
            ref.value = dxf_cursor_next_f64(cursor, 40);
            ref.point = dxf_cursor_next_point3(cursor, 10);
            // Only types 11 and 6 carry a second set of handles, numbers and texts; for others the
            // 75 comes next.
            if (ref.ref_type == 11 || ref.ref_type == 6) {
                ref.second_handles = dxf_cursor_handle_run(cursor, 332);
                ref.second_number_1 = dxf_cursor_next_i32(cursor, 74);
                ref.second_number_2 = dxf_cursor_next_i32(cursor, 92);
                ref.second_texts = dxf_cursor_text_run(cursor, 302);
            }
            ref.has_next = next_bool(cursor, 75);
            // Copied out first, because `ref` is moved into the slot before the loop tests it.
            const bool has_next = ref.has_next;
            assoc.point_refs[slot].push_back(std::move(ref));
            ++read;
            if (!has_next) break;
        }
    }
    return assoc;
}

// The root node's head takes its byte from a 290 after the linked ids, in any version, whereas
// other nodes use a 70 whose place varies.
ConstraintGroupNode dxf_read_constraint_root_head(DxfPairCursor& cursor) {
    ConstraintGroupNode node;
    node.id = next_u32(cursor, 90);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor),
                    [&] { node.linked_ids.push_back(next_u32(cursor, 90)); });
    node.node_byte = next_u8(cursor, 290);
    return node;
}

// The node's byte stands before the linked ids up to version ordinal 6 and after them from 7 on.
// An unknown version, passed as 0, is therefore read in the earlier layout.
ConstraintGroupNode dxf_read_constraint_node_head(DxfPairCursor& cursor, std::uint8_t version) {
    constexpr std::uint8_t AC1024 = 6;
    ConstraintGroupNode node;
    node.id = next_u32(cursor, 90);
    if (version <= AC1024) node.node_byte = next_u8(cursor, 70);
    dxf_assoc_items(cursor, dxf_assoc_count(cursor),
                    [&] { node.linked_ids.push_back(next_u32(cursor, 90)); });
    if (version > AC1024) node.node_byte = next_u8(cursor, 70);
    return node;
}

// Expects the cursor just after the node's head. The name is upper-cased first, ASCII letters
// only, so its spelling in lower or mixed case does not matter. The case numbers are those
// returned by constraint_node_kind and have to change together with it.
ConstraintNodeBody dxf_read_constraint_node_body(DxfPairCursor& cursor, std::string_view class_name) {
    std::string upper(class_name);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    switch (constraint_node_kind(upper)) {
        case 1: {
            GeometricConstraint c;
            c.constraint = read_constraint_part(cursor);
            return c;
        }
        case 2:
            return read_dimensional_with_byte<AngleConstraint>(cursor);
        case 3: {
            ParallelConstraint c;
            c.constraint = read_constraint_part(cursor);
            c.extra_value = next_u32(cursor, 90);
            return c;
        }
        case 4: {
            DistanceConstraint c;
            c.dimensional = read_dimensional_part(cursor);
            c.direction_flag = next_u8(cursor, 280);
            // The direction is present only with a nonzero flag; otherwise nothing more is read
            // for this node.
            if (c.direction_flag != 0) c.direction = dxf_cursor_next_point3(cursor, 10);
            return c;
        }
        case 5:
            return read_dimensional_with_byte<RadiusDiameterConstraint>(cursor);
        case 6: {
            // The byte and the two numbers follow the position, or directly the geometry part when
            // there is none.
            auto c = read_point<ConstraintImplicitPoint>(cursor);
            c.point_byte = next_u8(cursor, 280);
            c.value_1 = next_u32(cursor, 90);
            c.value_2 = next_u32(cursor, 90);
            return c;
        }
        case 7:
            return read_point<ConstraintPoint>(cursor);
        case 8:
            return read_line<ConstraintLine>(cursor);
        case 9: {
            auto c = read_line<ConstraintBoundedLine>(cursor);
            // The flag sits between the line's two points and its bounds, so it is read before the
            // next 10.
            c.bounded_flag = next_bool(cursor, 290);
            read_bounds(cursor, c.point_3, c.point_4);
            return c;
        }
        case 10:
            return read_circle<ConstraintCircle>(cursor);
        case 11: {
            auto c = read_circle<ConstraintArc>(cursor);
            read_bounds(cursor, c.point_4, c.point_5);
            return c;
        }
        case 12:
            return read_ellipse<ConstraintEllipse>(cursor);
        case 13: {
            auto c = read_ellipse<ConstraintBoundedEllipse>(cursor);
            read_bounds(cursor, c.point_3, c.point_4);
            return c;
        }
        default:
            // Nothing is read for an unknown class, so the cursor still stands at the start of the
            // node's body.
            return ConstraintUnrecognised{};
    }
}

}  // namespace cad
