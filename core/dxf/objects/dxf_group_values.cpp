/*
 * Files the group values of one record by subclass marker and group code, then hands them back as
 * text, numbers, handles or points. dxf_collect_record_values reads a whole record into one text
 * buffer and one entry list; each (subclass, code) chains its entries by index. The take functions
 * consume a chain from its front, while the last-value functions scan the entries, taken or not,
 * and consume nothing. Views handed out point into the shared buffer, so they hold until the next
 * push or clear. DxfQueuedObjectCommon keeps its own state between pairs and decides which belong
 * to the common part.
 */
#include "core/dxf/objects/dxf_group_values.h"

#include "core/model/sort_entities_table.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// Gives -1 for a character that is no hexadecimal digit, which the caller can tell from the valid
// 0 to 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Pairs are cut at fixed even positions, so a bad pair does not shift those after it: "4G1F" gives
// the one byte 0x1F. White space inside the text counts as a character: "1F 2E" splits into "1F",
// " 2" and a lone "E", and gives only 0x1F.
void dxf_decode_hex_bytes(std::vector<std::uint8_t>& bytes, std::string_view text) {
    text = platform::trim_white_space(text);
    // Written as i + 1 < size because size - 1 would wrap round for an empty text.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi >= 0 && lo >= 0) bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
}

DxfParsedI32 dxf_parse_i32(std::string_view text) {
    text = platform::trim_white_space(text);
    DxfParsedI32 out;
    if (text.empty()) {
        out.error = DxfIntParseError::Empty;
        return out;
    }
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A lone sign counts as InvalidDigit, not as Empty.
    if (i == text.size()) {
        out.error = DxfIntParseError::InvalidDigit;
        return out;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            out.error = DxfIntParseError::InvalidDigit;
            return out;
        }
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit sum from overflowing however long the text
        // is. The limit is one above INT32_MAX so that "-2147483648" gets through; an unsigned
        // "2147483648" gets through too and is turned down after the sign is applied. Characters
        // after the digit that passes the limit are not looked at, so "99999999999x" is TooLarge.
        if (value > std::int64_t{INT32_MAX} + 1) {
            out.error = negative ? DxfIntParseError::TooSmall : DxfIntParseError::TooLarge;
            return out;
        }
    }
    if (negative) value = -value;
    if (value > INT32_MAX) {
        out.error = DxfIntParseError::TooLarge;
        return out;
    }
    out.value = static_cast<std::int32_t>(value);
    return out;
}

std::optional<std::int64_t> dxf_parse_int_in(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const auto value = dxf_parse_decimal_i64(text);
    if (!value || *value < lo || *value > hi) return std::nullopt;
    return value;
}

// The containers refer to one another by index, so they are emptied together: a queue left behind
// would point at entries that are gone. Subclass ids start again from 0.
void DxfRecordValues::clear() {
    texts_.clear();
    subclasses_.clear();
    subclass_index_.clear();
    entries_.clear();
    queues_.clear();
}

// Stores an offset rather than a view, since the buffer may move when it grows.
DxfRecordValues::Span DxfRecordValues::append(std::string_view text) {
    const Span span{texts_.size(), text.size()};
    texts_.append(text);
    return span;
}

std::optional<std::uint32_t> DxfRecordValues::find_subclass(std::string_view name) const {
    const auto found = subclass_index_.find(name);
    if (found == subclass_index_.end()) return std::nullopt;
    return found->second;
}

void DxfRecordValues::push(std::string_view subclass, std::int32_t code, std::string_view text) {
    auto index = find_subclass(subclass);
    // A marker name seen before keeps its id, so pairs under a repeated marker join the chains
    // already begun. A new id is the name's position in subclasses_, which is why it is read
    // before the push_back.
    if (!index) {
        index = static_cast<std::uint32_t>(subclasses_.size());
        subclasses_.push_back(append(subclass));
        subclass_index_.emplace(std::string(subclass), *index);
    }
    const std::size_t at = entries_.size();
    entries_.push_back(Entry{code, *index, append(text), false, NO_ENTRY});
    // A first use creates the queue with no head or tail. With pairs of one code at entries 0 and
    // 2, the head stays 0, entry 0 links to 2 and the tail becomes 2.
    Queue& queue = queues_[queue_key(*index, code)];
    if (queue.tail == NO_ENTRY) {
        queue.head = at;
    } else {
        entries_[queue.tail].next = at;
    }
    queue.tail = at;
}

std::size_t DxfRecordValues::first_untaken(std::string_view subclass, std::int32_t code) {
    const auto index = find_subclass(subclass);
    if (!index) return NO_ENTRY;
    const auto found = queues_.find(queue_key(*index, code));
    if (found == queues_.end()) return NO_ENTRY;
    Queue& queue = found->second;
    // A take only marks its entry; the head catches up here, at the next lookup, and drops to
    // NO_ENTRY once the chain is used up.
    while (queue.head != NO_ENTRY && entries_[queue.head].taken)
        queue.head = entries_[queue.head].next;
    return queue.head;
}

// A stored empty text comes back as a present, empty view, distinct from none. The entry and its
// text stay in place, so for_each and last still see them.
std::optional<std::string_view> DxfRecordValues::take_first(std::string_view subclass, std::int32_t code) {
    const std::size_t at = first_untaken(subclass, code);
    if (at == NO_ENTRY) return std::nullopt;
    entries_[at].taken = true;
    return view(entries_[at].text);
}

// Walks all entries of the record and lets each match replace the one before, so the cost grows
// with the record's size.
std::optional<std::string_view> DxfRecordValues::last(std::string_view subclass, std::int32_t code) const {
    std::optional<std::string_view> found;
    for_each(subclass, code, false, [&](std::string_view text) { found = text; });
    return found;
}

bool DxfRecordValues::has_untaken(std::string_view subclass, std::int32_t code) const {
    const auto index = find_subclass(subclass);
    if (!index) return false;
    const auto found = queues_.find(queue_key(*index, code));
    if (found == queues_.end()) return false;
    // Being const, this cannot move the head, so it steps over a taken one. Takes go strictly from
    // the front, so at most the head itself is taken and the walk ends within two steps.
    for (std::size_t at = found->second.head; at != NO_ENTRY; at = entries_[at].next) {
        if (!entries_[at].taken) return true;
    }
    return false;
}

std::vector<std::string> DxfRecordValues::take_all(std::string_view subclass, std::int32_t code) {
    std::vector<std::string> texts;
    // The loop tests whether a text is present, not whether it has characters, so an empty text
    // does not end it.
    while (const auto text = take_first(subclass, code))
        texts.emplace_back(*text);
    return texts;
}

Result<void> dxf_collect_record_values(DxfRecordFrame& frame, DxfRecordValues& values) {
    values.clear();
    // Lives outside the callback because a marker applies to all pairs up to the next one.
    std::string subclass;
    return dxf_for_each_record_pair(frame, [&](DxfPair& pair) {
        if (pair.code == 100) {
            subclass.assign(pair.text);
        } else {
            values.push(subclass, pair.code, pair.text);
        }
    });
}

void dxf_values_push(DxfRecordValues& values, std::string_view subclass, std::int32_t code,
                     std::string_view text) {
    values.push(subclass, code, text);
}

namespace {

// The text is consumed even when it does not parse, so the next take moves on to the following
// one. A value outside the range gives 0 and is not clamped: 40000 read as 16 bits is 0. The range
// check also makes the callers' narrowing casts lossless.
std::int64_t take_int(DxfRecordValues& values, std::string_view subclass, std::int32_t code, std::int64_t lo,
                      std::int64_t hi) {
    const auto text = values.take_first(subclass, code);
    if (!text) return 0;
    return dxf_parse_int_in(platform::trim_white_space(*text), lo, hi).value_or(0);
}

}  // namespace

// Consumes nothing. It lets a reader tell a missing value from a stored 0, which the numeric takes
// return alike.
bool dxf_values_find_queue(const DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return values.has_untaken(subclass, code);
}

std::string dxf_values_take_text(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return std::string(values.take_first(subclass, code).value_or(std::string_view()));
}

double dxf_values_take_f64(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    const auto text = values.take_first(subclass, code);
    if (!text) return 0.0;
    return dxf_parse_decimal_f64(platform::trim_white_space(*text)).value_or(0.0);
}

std::int16_t dxf_values_take_i16(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return static_cast<std::int16_t>(take_int(values, subclass, code, INT16_MIN, INT16_MAX));
}

std::int32_t dxf_values_take_i32(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return static_cast<std::int32_t>(take_int(values, subclass, code, INT32_MIN, INT32_MAX));
}

std::int64_t dxf_values_take_i64(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return take_int(values, subclass, code, INT64_MIN, INT64_MAX);
}

Handle dxf_values_take_handle(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    return dxf_handle_trimmed_or_zero(values.take_first(subclass, code).value_or(std::string_view()));
}

// For code 10, x comes from 10 and y from 20. The two queues advance separately, so repeated calls
// match the n-th x with the n-th y by count, not by their places in the record.
std::pair<double, double> dxf_values_take_point2(DxfRecordValues& values, std::string_view subclass,
                                                 std::int32_t code) {
    const double x = dxf_values_take_f64(values, subclass, code);
    const double y = dxf_values_take_f64(values, subclass, code + 10);
    return {x, y};
}

// Code 11 reads 11, 21 and 31; a coordinate without a queued value is 0.
Point3 dxf_values_take_point3(DxfRecordValues& values, std::string_view subclass, std::int32_t code) {
    Point3 p;
    p.x = dxf_values_take_f64(values, subclass, code);
    p.y = dxf_values_take_f64(values, subclass, code + 10);
    p.z = dxf_values_take_f64(values, subclass, code + 20);
    return p;
}

// The chunks stay as hexadecimal text; dxf_decode_hex_bytes turns such text into bytes.
std::vector<std::string> dxf_values_take_binary(DxfRecordValues& values, std::string_view subclass) {
    return values.take_all(subclass, 310);
}

std::vector<std::string_view> dxf_values_all(const DxfSubclassMap& map, std::string_view subclass,
                                             std::int32_t code) {
    std::vector<std::string_view> texts;
    map.for_each(subclass, code, false, [&](std::string_view text) { texts.push_back(text); });
    return texts;
}

double dxf_values_last_f64(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = map.last(subclass, code);
    if (!text) return 0.0;
    return dxf_parse_decimal_f64(*text).value_or(0.0);
}

std::int32_t dxf_values_last_i32(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = map.last(subclass, code);
    if (!text) return 0;
    const auto parsed = dxf_parse_i32(*text);
    // Tests whether an error is set, not its value: Empty is enumerator 0 but still counts as an
    // error.
    return parsed.error ? 0 : parsed.value;
}

std::string dxf_values_last_text(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    return std::string(map.last(subclass, code).value_or(std::string_view()));
}

Handle dxf_values_last_handle(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    const auto text = map.last(subclass, code);
    return text ? dxf_handle_trimmed_or_zero(*text) : 0;
}

// Each coordinate is looked up alone. If 10 and 20 occur twice but 30 only with the first point,
// the result has the second x and y and the first z.
Point3 dxf_values_last_point3(const DxfSubclassMap& map, std::string_view subclass, std::int32_t code) {
    return {dxf_values_last_f64(map, subclass, code), dxf_values_last_f64(map, subclass, code + 10),
            dxf_values_last_f64(map, subclass, code + 20)};
}

bool DxfQueuedObjectCommon::take(ObjectCommon& common, const DxfPair& pair) {
    switch (pair.code) {
        case 5:
            // A handle that read as 0 leaves the place open for a later 5; after a non-zero one,
            // further 5s go to the object.
            if (common.handle != 0) return false;
            common.handle = dxf_handle_trimmed_or_zero(pair.text);
            return true;
        case 100:
            subclass = pair.text;
            return true;
        case 102:
            if (pair.text == "}") {
                group.clear();
            } else {
                // Groups do not nest: a new opening text replaces the open group. The name keeps
                // its brace, as the comparisons below expect.
                group = pair.text;
            }
            return true;
        case 330:
            if (group == "{ACAD_REACTORS") {
                common.reactors.push_back(dxf_handle_trimmed_or_zero(pair.text));
                return true;
            }
            // A 330 in another group, or a second one outside groups, is the object's own value.
            // The flag, not a non-zero owner, marks the place as filled, so an owner that read as
            // 0 still counts as the first.
            if (!group.empty() || owner_set) return false;
            common.owner = dxf_handle_trimmed_or_zero(pair.text);
            owner_set = true;
            return true;
        case 360:
            // Outside the extension dictionary group, a 360 is left to the object's queue.
            if (group != "{ACAD_XDICTIONARY") return false;
            common.xdictionary = dxf_handle_trimmed_or_zero(pair.text);
            return true;
        default:
            return false;
    }
}

}  // namespace cad
