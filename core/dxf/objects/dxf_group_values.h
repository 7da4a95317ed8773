#pragma once
// Helpers that the DXF readers share for collected group values: the pairs of one object collected
// by subclass marker and group code on the record frame, with their take-first and last-value
// lookups, and the text parsers of integers and hexadecimal byte chunks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dxf/dxf_fields.h"
#include "core/dxf/dxf_pair.h"
#include "core/dxf/dxf_record_frame.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

// Appends the bytes of the trimmed text's two-digit hexadecimal pairs; a pair with another
// character is skipped, a final single character ignored.
void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text);

// Why an integer text did not parse.
enum class DxfIntParseError : std::uint8_t { Empty, InvalidDigit, TooLarge, TooSmall };

// An optional sign and one or more ASCII digits within the signed 32-bit range, the text trimmed of
// white space first (as every DXF number is read).
struct DxfParsedI32 {
    std::int32_t value = 0;
    std::optional<DxfIntParseError> error;
};
DxfParsedI32 dxf_parse_i32(std::string_view text);

// The integer parse (trimmed) for the range [lo, hi]; none when the text does not parse or the value
// lies outside.
std::optional<std::int64_t> dxf_parse_int_in(std::string_view text, std::int64_t lo, std::int64_t hi);

// The pairs of one object, by subclass marker and group code, in file order: the take-first
// lookups read each code of a subclass as a first-in, first-out queue, the last-value lookups the
// last text of a code. Every text of a record goes into one buffer and every pair into one list,
// both kept across `clear`, so that collecting a record costs no allocation per pair. Each
// (subclass, code) keeps its pairs chained with the first untaken one at hand, so that a take
// costs the same however many pairs the record holds. Pairs before the first marker belong to
// the subclass "".
class DxfRecordValues {
public:
    void clear();
    void push(std::string_view subclass, std::int32_t code, std::string_view text);

    // The texts of the subclass's pairs of `code` in file order; with `untaken`, only those no
    // take has consumed.
    template <class Visit>
    void for_each(std::string_view subclass, std::int32_t code, bool untaken, Visit&& visit) const;
    // The first text no take has consumed, which the take consumes; none when there is none.
    std::optional<std::string_view> take_first(std::string_view subclass, std::int32_t code);
    std::optional<std::string_view> last(std::string_view subclass, std::int32_t code) const;
    bool has_untaken(std::string_view subclass, std::int32_t code) const;
    // Consumes every untaken text of the code.
    std::vector<std::string> take_all(std::string_view subclass, std::int32_t code);

    // The pairs in file order, for the cursors over one subclass: the id of a subclass, the number
    // of pairs, and each pair's subclass id, code and text. Takes do not change them.
    std::optional<std::uint32_t> subclass_id(std::string_view name) const { return find_subclass(name); }
    std::size_t pair_count() const { return entries_.size(); }
    std::uint32_t pair_subclass(std::size_t i) const { return entries_[i].subclass; }
    std::int32_t pair_code(std::size_t i) const { return entries_[i].code; }
    std::string_view pair_text(std::size_t i) const { return view(entries_[i].text); }

private:
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    static constexpr std::size_t NO_ENTRY = static_cast<std::size_t>(-1);
    struct Entry {
        std::int32_t code = 0;
        std::uint32_t subclass = 0;  // index into subclasses_
        Span text;
        bool taken = false;
        std::size_t next = NO_ENTRY;  // the next entry of the same subclass and code
    };
    // The untaken entries of one (subclass, code): the first and the last of its chain.
    struct Queue {
        std::size_t head = NO_ENTRY;
        std::size_t tail = NO_ENTRY;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    static std::uint64_t queue_key(std::uint32_t subclass, std::int32_t code) {
        return (static_cast<std::uint64_t>(subclass) << 32) | static_cast<std::uint32_t>(code);
    }
    // The queue's first untaken entry, moving its head past taken ones; NO_ENTRY when none.
    std::size_t first_untaken(std::string_view subclass, std::int32_t code);

    std::string_view view(Span span) const { return std::string_view(texts_).substr(span.offset, span.size); }
    std::optional<std::uint32_t> find_subclass(std::string_view name) const;
    Span append(std::string_view text);

    std::string texts_;
    std::vector<Span> subclasses_;
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> subclass_index_;
    std::vector<Entry> entries_;
    std::unordered_map<std::uint64_t, Queue> queues_;
};

template <class Visit>
void DxfRecordValues::for_each(std::string_view subclass, std::int32_t code, bool untaken,
                               Visit&& visit) const {
    const auto index = find_subclass(subclass);
    if (!index) return;
    for (const Entry& entry : entries_) {
        if (entry.subclass == *index && entry.code == code && !(untaken && entry.taken))
            visit(view(entry.text));
    }
}

// The last-value lookups read the same collection.
using DxfSubclassMap = DxfRecordValues;

// Reads the rest of a record from the frame into `values` (cleared first), each pair under the
// last subclass marker before it; the markers themselves are not stored.
Result<void> dxf_collect_record_values(DxfRecordFrame& frame, DxfRecordValues& values);

void dxf_values_push(DxfRecordValues& values, std::string_view subclass, std::int32_t code,
                     std::string_view text);

// The codes that an object read into queued values keeps for its common part, with handles
// trimmed and 0 when they do not parse: the first non-zero handle (5), the subclass marker (100),
// the 102 groups ("}" closes the open group, any other text opens one of that name), the 330
// reactors inside "{ACAD_REACTORS", the first owner (330 outside any group) and the extension
// dictionary (360 inside "{ACAD_XDICTIONARY").
struct DxfQueuedObjectCommon {
    std::string subclass;  // the last subclass marker, under which the object queues its values
    std::string group;     // the open 102 group; empty when none is open
    bool owner_set = false;

    // Whether the pair was one of these; the others go to the object's queue.
    bool take(ObjectCommon& common, const DxfPair& pair);
};
bool dxf_values_find_queue(const DxfRecordValues& values, std::string_view subclass, std::int32_t code);
// Takes the first queued text; the empty text when there is none. The numeric takes read the text
// trimmed, as every DXF number is read, and give 0 when it is missing or does not parse.
std::string dxf_values_take_text(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
double dxf_values_take_f64(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int16_t dxf_values_take_i16(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int32_t dxf_values_take_i32(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::int64_t dxf_values_take_i64(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
Handle dxf_values_take_handle(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
std::pair<double, double> dxf_values_take_point2(DxfRecordValues& values, std::string_view subclass,
                                                 std::int32_t code);
Point3 dxf_values_take_point3(DxfRecordValues& values, std::string_view subclass, std::int32_t code);
// Takes the subclass's code-310 texts in file order.
std::vector<std::string> dxf_values_take_binary(DxfRecordValues& values, std::string_view subclass);

// The texts of every pair of `code` in the subclass, in file order.
std::vector<std::string_view> dxf_values_all(const DxfSubclassMap& map, std::string_view subclass,
                                             std::int32_t code);
// The last text of the code, trimmed before the number parses; 0 when missing or invalid.
double dxf_values_last_f64(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
std::int32_t dxf_values_last_i32(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
// A copy of the last text, untrimmed; empty when there is none.
std::string dxf_values_last_text(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
Handle dxf_values_last_handle(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);
Point3 dxf_values_last_point3(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code);

}  // namespace cad
