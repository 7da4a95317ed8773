#pragma once
// The pairs of one associative or dynamic-block object by subclass marker, and the reads on them:
// positional lookups (the n-th value of a code in a subclass) and cursors that walk one subclass's
// pairs in file order. Reading never fails: a missing pair, subclass or a text that does not parse
// gives 0, 0.0, the empty text or the empty list.
//
// Parses: numbers from the text trimmed of white space (decimal integers with one optional sign,
// within the type's range; reals by the decimal grammar with inf and nan), handles by the trimmed
// hexadecimal parse (0 on failure), texts unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dxf/dxf_record_frame.h"
#include "core/dxf/objects/dxf_group_values.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

struct DxfSubclassRecord {
    std::optional<Handle> xdictionary;  // the 360 inside "{ACAD_XDICTIONARY"
    std::vector<Handle> reactors;       // the 330 inside "{ACAD_REACTORS", in file order
    // Every other stored pair under the last subclass marker before it ("" before the first).
    DxfSubclassMap subclasses;
};

// Where the owner 330 may stand: outside any 102 group, or in any group but "{ACAD_REACTORS" (the
// dynamic-block objects).
enum class DxfOwnerRule : std::uint8_t { OutsideGroups, AnyOtherGroup };

// Reads the rest of an object into `record` (cleared first): codes 5, 100 and 102 are not stored,
// nor the reactors, the extension dictionary and the owner (the first 330 before the first
// subclass marker, placed as `owner_rule` says), which go to `common` with the handle.
Result<void> dxf_collect_subclass_record(DxfRecordFrame& frame, DxfSubclassRecord& record,
                                         ObjectCommon& common,
                                         DxfOwnerRule owner_rule = DxfOwnerRule::OutsideGroups);

// A read position over one subclass's pairs. A read scans forward for the first pair of the wanted
// code and consumes every pair it scanned, the match included; with no match the cursor ends at the
// end of the list, and every later read gives its default. The cursor borrows the record.
class DxfPairCursor {
public:
    DxfPairCursor() = default;  // empty: every read gives its default
    DxfPairCursor(const DxfSubclassMap& values, std::uint32_t subclass);

    bool exhausted() const { return at() == NONE; }
    // The code and text of the pair at the position; 0 and "" when exhausted.
    std::int32_t code_at() const;
    std::string_view text_at() const;
    // Consumes the pair at the position.
    void advance();
    // Consumes pairs up to and including the next of `code`; none when there is none.
    std::optional<std::string_view> next(std::int32_t code);
    // The text of the next pair of `code` from the position, consuming nothing.
    std::optional<std::string_view> find(std::int32_t code) const;
    // Consumes pairs up to and including the next of code `a` or `b`; its code and text.
    std::optional<std::pair<std::int32_t, std::string_view>> next_of(std::int32_t a, std::int32_t b);
    // The code of the pair after the one at the position; none when there is none.
    std::optional<std::int32_t> following_code() const;
    // Counts one item of a counted list read through the cursor; false once the cursor has counted
    // as many items as its record holds pairs, so that the lists a file announces never pad more
    // entries than the object has pairs.
    bool take_item() {
        if (item_budget_ == 0) return false;
        --item_budget_;
        return true;
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    // The index of the subclass's first pair at or after the position; NONE when there is none.
    std::size_t at() const;

    const DxfSubclassMap* values_ = nullptr;
    std::uint32_t subclass_ = 0;
    std::size_t position_ = 0;  // an index into the record's pairs, only growing
    std::size_t item_budget_ = 0;
};

// The parses of the reads.
double dxf_subclass_parse_f64(std::string_view text);
std::int32_t dxf_subclass_parse_i32(std::string_view text);
std::int64_t dxf_subclass_parse_i64(std::string_view text);
// Owned copies of the texts with blanks removed at both ends, as the list builders that parse
// numbers take them (files pad numbers with blanks).
std::vector<std::string> dxf_trimmed_texts(const std::vector<std::string_view>& texts);

// Positional lookups; `n` counts the pairs of `code` in the subclass from 0.
std::vector<std::string_view> dxf_subclass_values(const DxfSubclassRecord& record, std::string_view subclass,
                                                  std::int32_t code);
double dxf_subclass_nth_f64(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code,
                            std::size_t n);
std::int32_t dxf_subclass_nth_i32(const DxfSubclassRecord& record, std::string_view subclass,
                                  std::int32_t code, std::size_t n);
Handle dxf_subclass_nth_handle(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code,
                               std::size_t n);
// The first 1 of the subclass, unchanged.
std::string dxf_subclass_name_text(const DxfSubclassRecord& record, std::string_view subclass);
// The first `code`, `code` + 10 and `code` + 20 of the subclass, whatever their order.
Point3 dxf_subclass_point3(const DxfSubclassRecord& record, std::string_view subclass, std::int32_t code);
DxfPairCursor dxf_subclass_cursor(const DxfSubclassRecord& record, std::string_view subclass);

// Cursor reads.
double dxf_cursor_next_f64(DxfPairCursor& cursor, std::int32_t code);
std::int32_t dxf_cursor_next_i32(DxfPairCursor& cursor, std::int32_t code);
// The next 160.
std::int64_t dxf_cursor_next_i64(DxfPairCursor& cursor);
std::string dxf_cursor_next_text(DxfPairCursor& cursor, std::int32_t code);
Handle dxf_cursor_next_handle(DxfPairCursor& cursor, std::int32_t code);
// The next `code`, then the next `code` + 10, then the next `code` + 20, each from where the last
// stopped.
Point3 dxf_cursor_next_point3(DxfPairCursor& cursor, std::int32_t code);
// The texts of the pairs of `code` from the position on, up to the first pair of another code,
// which stays at the position.
std::vector<std::string> dxf_cursor_text_run(DxfPairCursor& cursor, std::int32_t code);
// As the text run, each text read as a handle (0 when it is not one).
std::vector<Handle> dxf_cursor_handle_run(DxfPairCursor& cursor, std::int32_t code);

}  // namespace cad
