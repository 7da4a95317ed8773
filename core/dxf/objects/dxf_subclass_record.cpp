/*
 * Turns the pairs of one object into a DxfSubclassRecord and answers typed reads on it.
 * dxf_collect_subclass_record has to run first: it files pairs under the subclass marker in force
 * and routes the handle, owner, reactors and extension dictionary elsewhere. Readers then look a
 * value up by its position, which scans the stored pairs anew on each call, or walk one subclass
 * with a DxfPairCursor, which keeps its place between reads. Both ways share the same parses, so a
 * bad text gives the same default in either. A cursor points into the record, which must stay
 * alive and unchanged meanwhile.
 */
#include "core/dxf/objects/dxf_subclass_record.h"

#include <limits>
#include <utility>

#include "core/dxf/dxf_fields.h"
#include "core/platform/unicode.h"

namespace cad {

// Unlike `record`, `common` is not reset here: without a code 5 or an owner 330 its fields keep
// what the caller put in them. The locals below carry state from pair to pair, so the result
// depends on the pairs arriving in file order.
Result<void> dxf_collect_subclass_record(DxfRecordFrame& frame, DxfSubclassRecord& record,
                                         ObjectCommon& common, DxfOwnerRule owner_rule) {
    record.xdictionary.reset();
    record.reactors.clear();
    record.subclasses.clear();
    std::string subclass;
    bool marker_seen = false;
    bool owner_taken = false;
    std::string group;  // the open 102 group; empty when none is open
    return dxf_for_each_record_pair(frame, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                // Applies to a 5 anywhere in the object, even after a marker, so code 5 cannot be
                // looked up in `subclasses` later.
                dxf_take_trimmed_handle(common.handle, pair);
                return;
            case 100:
                // The marker is kept as written, while the 102 text below is trimmed before it is
                // compared.
                subclass.assign(pair.text);
                marker_seen = true;
                return;
            case 102: {
                const std::string_view text = platform::trim_white_space(pair.text);
                // Groups do not nest: a second "{" text replaces the open group, and a text
                // without "{" in front, such as "}", closes it.
                if (text.starts_with("{"))
                    group.assign(text);
                else
                    group.clear();
                return;
            }
            default:
                break;
        }
        // This test has to stand before the owner test. Under AnyOtherGroup the owner may sit in a
        // group, so a reactor 330 ahead of the first marker would otherwise be taken as the owner.
        if (pair.code == 330 && group == "{ACAD_REACTORS") {
            record.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
            return;
        }
        // A repeated 360 in this group overwrites the earlier one. A text that is no handle still
        // sets the optional, to 0.
        if (pair.code == 360 && group == "{ACAD_XDICTIONARY") {
            record.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
            return;
        }
        const bool owner_place = group.empty() || owner_rule == DxfOwnerRule::AnyOtherGroup;
        // A 330 that fails one of these conditions falls through and is stored like an ordinary
        // pair. For instance a 330 inside some other 102 group is the owner under AnyOtherGroup,
        // but a stored pair under OutsideGroups.
        if (pair.code == 330 && owner_place && !marker_seen && !owner_taken) {
            common.owner = dxf_handle_trimmed_or_zero(pair.text);
            owner_taken = true;
            return;
        }
        record.subclasses.push(subclass, pair.code, pair.text);
    });
}

DxfPairCursor::DxfPairCursor(const DxfSubclassMap& values, std::uint32_t subclass)
    : values_(&values), subclass_(subclass), item_budget_(values.pair_count()) {}

// Looks ahead without moving `position_`, stepping over pairs of other subclasses. The cost is a
// linear scan for each call.
std::size_t DxfPairCursor::at() const {
    if (!values_) return NONE;
    const std::size_t count = values_->pair_count();
    for (std::size_t i = position_; i < count; ++i) {
        if (values_->pair_subclass(i) == subclass_) return i;
    }
    return NONE;
}

// 0 is also a possible group code, so a caller has to ask exhausted() to tell the end from a pair
// of code 0.
std::int32_t DxfPairCursor::code_at() const {
    const std::size_t i = at();
    return i == NONE ? 0 : values_->pair_code(i);
}

std::string_view DxfPairCursor::text_at() const {
    const std::size_t i = at();
    return i == NONE ? std::string_view() : values_->pair_text(i);
}

void DxfPairCursor::advance() {
    const std::size_t i = at();
    // At the end the position is parked on the pair count, so advancing again changes nothing.
    position_ = i == NONE ? (values_ ? values_->pair_count() : 0) : i + 1;
}

std::optional<std::string_view> DxfPairCursor::next(std::int32_t code) {
    if (!values_) return std::nullopt;
    const std::size_t count = values_->pair_count();
    for (; position_ < count; ++position_) {
        if (values_->pair_subclass(position_) != subclass_ || values_->pair_code(position_) != code) continue;
        // The post-increment reads the text at the match and leaves the position just behind it.
        // With codes 10, 20, 10 in the subclass, next(20) uses up the first two pairs and a
        // following next(10) gives the third.
        return values_->pair_text(position_++);
    }
    return std::nullopt;
}

std::optional<std::string_view> DxfPairCursor::find(std::int32_t code) const {
    if (!values_) return std::nullopt;
    const std::size_t count = values_->pair_count();
    for (std::size_t i = position_; i < count; ++i) {
        if (values_->pair_subclass(i) == subclass_ && values_->pair_code(i) == code)
            return values_->pair_text(i);
    }
    return std::nullopt;
}

std::optional<std::pair<std::int32_t, std::string_view>> DxfPairCursor::next_of(std::int32_t a,
                                                                                std::int32_t b) {
    if (!values_) return std::nullopt;
    const std::size_t count = values_->pair_count();
    for (; position_ < count; ++position_) {
        if (values_->pair_subclass(position_) != subclass_) continue;
        const std::int32_t code = values_->pair_code(position_);
        // File order decides which of the two codes is returned, not the order of the arguments.
        if (code != a && code != b) continue;
        return std::pair<std::int32_t, std::string_view>(code, values_->pair_text(position_++));
    }
    return std::nullopt;
}

// Pairs of other subclasses in between are skipped, so this is the next code within the subclass,
// not the next stored pair.
std::optional<std::int32_t> DxfPairCursor::following_code() const {
    const std::size_t i = at();
    if (i == NONE) return std::nullopt;
    const std::size_t count = values_->pair_count();
    for (std::size_t j = i + 1; j < count; ++j) {
        if (values_->pair_subclass(j) == subclass_) return values_->pair_code(j);
    }
    return std::nullopt;
}

double dxf_subclass_parse_f64(std::string_view text) {
    return dxf_parse_decimal_f64(platform::trim_white_space(text)).value_or(0.0);
}

std::int32_t dxf_subclass_parse_i32(std::string_view text) {
    const auto v =
        dxf_parse_int_in(platform::trim_white_space(text), std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(v.value_or(0));
}

std::int64_t dxf_subclass_parse_i64(std::string_view text) {
    return dxf_parse_decimal_i64(platform::trim_white_space(text)).value_or(0);
}

std::vector<std::string> dxf_trimmed_texts(const std::vector<std::string_view>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string_view text : texts)
        out.emplace_back(platform::trim_white_space(text));
    return out;
}

std::vector<std::string_view> dxf_subclass_values(const DxfSubclassRecord& record, std::string_view subclass,
                                                  std::int32_t code) {
    return dxf_values_all(record.subclasses, subclass, code);
}

namespace {

// Counts matches from 0 and keeps the text whose count equals `n`: for values A, B, C and n = 1 it
// gives B. The scan runs on after the hit, and an `n` past the last match leaves the result empty.
std::optional<std::string_view> nth_value(const DxfSubclassRecord& record, std::string_view subclass,
                                          std::int32_t code, std::size_t n) {
    std::optional<std::string_view> found;
    std::size_t seen = 0;
    record.subclasses.for_each(subclass, code, false, [&](std::string_view text) {
        if (seen++ == n) found = text;
    });
    return found;
}

}  // namespace

double dxf_subclass_nth_f64(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code,
                            std::size_t n) {
    const auto text = nth_value(record, subclass, code, n);
    return text ? dxf_subclass_parse_f64(*text) : 0.0;
}

std::int32_t dxf_subclass_nth_i32(const DxfSubclassRecord& record, std::string_view subclass,
                                  std::int32_t code, std::size_t n) {
    const auto text = nth_value(record, subclass, code, n);
    return text ? dxf_subclass_parse_i32(*text) : 0;
}

Handle dxf_subclass_nth_handle(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code,
                               std::size_t n) {
    const auto text = nth_value(record, subclass, code, n);
    return text ? dxf_handle_trimmed_or_zero(*text) : 0;
}

std::string dxf_subclass_name_text(const DxfSubclassRecord& record, std::string_view subclass) {
    return std::string(nth_value(record, subclass, 1, 0).value_or(std::string_view()));
}

Point3 dxf_subclass_point3(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code) {
    return Point3{dxf_subclass_nth_f64(record, subclass, code, 0),
                  dxf_subclass_nth_f64(record, subclass, code + 10, 0),
                  dxf_subclass_nth_f64(record, subclass, code + 20, 0)};
}

DxfPairCursor dxf_subclass_cursor(const DxfSubclassRecord& record, std::string_view subclass) {
    const auto id = record.subclasses.subclass_id(subclass);
    // A subclass the record does not hold gives the empty cursor, so callers need no check of
    // their own.
    return id ? DxfPairCursor(record.subclasses, *id) : DxfPairCursor();
}

double dxf_cursor_next_f64(DxfPairCursor& cursor, std::int32_t code) {
    const auto text = cursor.next(code);
    return text ? dxf_subclass_parse_f64(*text) : 0.0;
}

std::int32_t dxf_cursor_next_i32(DxfPairCursor& cursor, std::int32_t code) {
    const auto text = cursor.next(code);
    return text ? dxf_subclass_parse_i32(*text) : 0;
}

std::int64_t dxf_cursor_next_i64(DxfPairCursor& cursor) {
    const auto text = cursor.next(160);
    return text ? dxf_subclass_parse_i64(*text) : 0;
}

std::string dxf_cursor_next_text(DxfPairCursor& cursor, std::int32_t code) {
    return std::string(cursor.next(code).value_or(std::string_view()));
}

Handle dxf_cursor_next_handle(DxfPairCursor& cursor, std::int32_t code) {
    const auto text = cursor.next(code);
    return text ? dxf_handle_trimmed_or_zero(*text) : 0;
}

// Depends on the order in the file, unlike dxf_subclass_point3. With codes 20, 10, 30 the search
// for 10 passes the 20, the search for the 20 then runs to the end, and both y and z become 0.
Point3 dxf_cursor_next_point3(DxfPairCursor& cursor, std::int32_t code) {
    Point3 p;
    p.x = dxf_cursor_next_f64(cursor, code);
    p.y = dxf_cursor_next_f64(cursor, code + 10);
    p.z = dxf_cursor_next_f64(cursor, code + 20);
    return p;
}

std::vector<std::string> dxf_cursor_text_run(DxfPairCursor& cursor, std::int32_t code) {
    std::vector<std::string> texts;
    // The exhausted test is needed besides the code test: at the end code_at() gives 0, so a run
    // of code 0 would otherwise loop forever.
    while (!cursor.exhausted() && cursor.code_at() == code) {
        texts.emplace_back(cursor.text_at());
        cursor.advance();
    }
    return texts;
}

std::vector<Handle> dxf_cursor_handle_run(DxfPairCursor& cursor, std::int32_t code) {
    std::vector<Handle> handles;
    while (!cursor.exhausted() && cursor.code_at() == code) {
        // A text that is no handle stays in the list as 0, so the list has one entry for each pair
        // of the run.
        handles.push_back(dxf_handle_trimmed_or_zero(cursor.text_at()));
        cursor.advance();
    }
    return handles;
}

}  // namespace cad
