#include "core/dxf/dxf_pair_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/dxf/dxf_fields.h"
#include "core/model/handle_text.h"
#include "core/platform/saturating.h"
#include "core/platform/text_codecs.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr std::uint64_t byte_swap(std::uint64_t v) {
    std::uint64_t out = 0;
    for (int i = 0; i < 8; ++i)
        out = (out << 8) | ((v >> (8 * i)) & 0xFF);
    return out;
}

using platform::add_saturating;

// The code line quoted in an error message, cut to 256 bytes (at a character boundary) and "…".
std::string quoted_code_line(std::string_view line) {
    constexpr std::size_t LIMIT = 256;
    if (line.size() <= LIMIT) return std::string(line);
    std::size_t cut = LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    std::string out(line.substr(0, cut));
    out += "\xE2\x80\xA6";
    return out;
}

// Bytes 0x80 and above become the characters of the same number.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// Completes a pair whose text is set: its code and the number parsed from the text.
void fill_pair(DxfPair& pair, std::int32_t code) {
    const DxfCodeFacts facts = dxf_code_facts(code);
    pair.number = dxf_parse_number_of_type(facts.type, pair.text);
    pair.known_code = facts.known_code;
    pair.code = code;
}

void replace_all(std::string& text, std::string_view from, char to) {
    std::size_t write = 0;
    std::size_t read = 0;
    while (read < text.size()) {
        if (read + 1 < text.size() && text[read] == from[0] && text[read + 1] == from[1]) {
            text[write++] = to;
            read += 2;
        } else {
            text[write++] = text[read++];
        }
    }
    text.resize(write);
}

}  // namespace

ReadError dxf_truncated_error() {
    return ReadError::io(0, "failed to fill whole buffer");
}

ReadError dxf_file_read_error(const platform::MappedFileError& error) {
    return ReadError::io(error.os_code, error.message + " (os error " + std::to_string(error.os_code) + ")");
}

ReadError dxf_zero_bytes_error(std::uint64_t line) {
    return ReadError::parse("Damaged value at line " + std::to_string(line) + ": the line holds zero bytes");
}

ReadError dxf_nameless_record_error(std::uint64_t offset) {
    return ReadError::parse("Damaged record at byte " + std::to_string(offset) +
                            ": a record without a name (group 0 with an empty value)");
}

ReadError dxf_unassigned_code_error(std::uint64_t offset, std::int32_t code, std::optional<Handle> handle) {
    std::string message = "Damaged pair at byte " + std::to_string(offset);
    if (handle) message += " (record handle " + handle_hex_text(*handle) + ")";
    message += ": group code " + std::to_string(code) + " has no value type";
    return ReadError::parse(std::move(message));
}

DxfPairResult DxfPairReader::take_pending() {
    DxfPair pair = std::move(*pending_);
    pending_.reset();
    return std::optional<DxfPair>(std::move(pair));
}

Result<std::optional<std::int32_t>> DxfPairReader::peek_code() {
    if (!pending_) {
        auto read = read_pair();
        if (!read) return std::move(read).error();
        if (!read->has_value()) return std::optional<std::int32_t>();
        pending_ = std::move(**read);
    }
    return std::optional<std::int32_t>(pending_->code);
}

Result<void> DxfPairReader::rewind() {
    auto result = rewind_file();
    if (!result) return result;
    pending_.reset();
    location_ = DxfLocation{};
    loose_names_.clear();
    damaged_values_.clear();
    return {};
}

DxfPairResult DxfPairReader::resync_to_record(bool variables) {
    if (resync_count_ != std::numeric_limits<std::uint64_t>::max()) ++resync_count_;
    if (pending_ && (pending_->code == 0 || (variables && pending_->code == 9))) {
        DxfPair pair = std::move(*pending_);
        pending_.reset();
        return std::optional<DxfPair>(std::move(pair));
    }
    pending_.reset();
    return resync(variables);
}

void DxfPairReader::continue_from(DxfPairReader& fork, std::uint64_t other_resyncs) {
    take_position(fork);
    location_ = fork.location_;
    pending_ = std::move(fork.pending_);
    fork.pending_.reset();
    for (DxfLooseRecordName& name : fork.take_loose_record_names())
        loose_names_.push_back(std::move(name));
    for (DxfDamagedValue& value : fork.take_damaged_values())
        damaged_values_.push_back(std::move(value));
    resync_count_ = add_saturating(add_saturating(resync_count_, fork.resync_count_), other_resyncs);
}

namespace {

// The handle of a record's handle value: inline for the form every writer uses (1 to 16
// hexadecimal digits, nothing else), by `dxf_handle_trimmed` for any other text.
inline std::optional<Handle> record_handle(std::string_view text) {
    if (text.empty() || text.size() > 16) return dxf_handle_trimmed(text);
    Handle value = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        unsigned digit = static_cast<unsigned>(u - '0');
        if (digit > 9) {
            digit = static_cast<unsigned>((u | 0x20) - 'a');
            if (digit > 5) return dxf_handle_trimmed(text);
            digit += 10;
        }
        value = (value << 4) | digit;
    }
    return value;
}

}  // namespace

void DxfPairReader::track_pair_location(const DxfPair& pair) {
    switch (pair.code) {
        case 105:
            location_.handle = record_handle(pair.text);
            break;
        case 5:
            if (!(location_.record_type && std::string_view(*location_.record_type) == "DIMSTYLE")) {
                location_.handle = record_handle(pair.text);
            }
            break;
        case 0:
            location_.record_type = pair.text;
            location_.handle.reset();
            break;
        default:
            break;
    }
}

std::string dxf_expand_caret_escapes(std::string text) {
    if (text.find('^') == std::string::npos) return text;
    replace_all(text, "^J", '\n');
    replace_all(text, "^M", '\r');
    replace_all(text, "^I", '\t');
    replace_all(text, "^ ", '^');
    return text;
}

// ---------------------------------------------------------------------------------------------
// ASCII

DxfAsciiReader::DxfAsciiReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

DxfAsciiReader::DxfAsciiReader(platform::MappedFile file) : file_(std::move(file)), bytes_(file_.bytes()) {}

DxfAsciiReader::DxfAsciiReader(std::unique_ptr<platform::BufferedInput> input) : input_(std::move(input)) {
    base_offset_ = input_->offset();
    view_lines(0, 0);
}

void DxfAsciiReader::read_on() {
    // The bytes after the last line feed held hold none; only those read now are searched.
    const std::size_t lines_kept = bytes_.size() - position_;
    const std::size_t kept = input_->size() - position_;
    input_->fill(position_);
    position_ = 0;
    base_offset_ = input_->offset();
    view_lines(kept, lines_kept);
}

void DxfAsciiReader::view_lines(std::size_t kept, std::size_t lines_kept) {
    const std::uint8_t* data = input_->data();
    std::size_t end = input_->size();
    if (!input_->ended()) {
        while (end > kept && data[end - 1] != '\n')
            --end;
        if (end == kept) end = lines_kept;
    }
    bytes_ = {data, end};
}

DxfAsciiReader::Hold DxfAsciiReader::hold_two_lines() {
    Hold outcome = Hold::Held;
    for (;;) {
        if (input_->ended()) return outcome;
        const char* const base = reinterpret_cast<const char*>(bytes_.data());
        const char* const end = base + bytes_.size();
        const char* from = base + position_;
        const void* first = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        if (first) {
            from = static_cast<const char*>(first) + 1;
            if (std::memchr(from, '\n', static_cast<std::size_t>(end - from))) return outcome;
        }
        if (input_->error()) return Hold::Failed;
        read_on();
        outcome = Hold::Read;
    }
}

std::unique_ptr<DxfPairReader> DxfAsciiReader::fork_at(std::size_t offset, std::uint64_t lines) const {
    auto fork = std::make_unique<DxfAsciiReader>(file_bytes());
    fork->position_ = std::min(offset, fork->bytes_.size());
    fork->line_count_ = lines;
    fork->encoding_ = encoding_;
    return fork;
}

void DxfAsciiReader::take_position(const DxfPairReader& fork) {
    const auto& ascii = static_cast<const DxfAsciiReader&>(fork);
    position_ = ascii.position_;
    line_count_ = ascii.line_count_;
}

Result<void> DxfAsciiReader::rewind_file() {
    if (input_) {
        if (auto error = input_->restart()) return dxf_file_read_error(*error);
        bytes_ = {input_->data(), 0};
        base_offset_ = 0;
    }
    position_ = 0;
    line_count_ = 0;
    return {};
}

namespace {

// Where the line that starts at `from` ends: the offset of its line feed (the size of the file
// when it has none), whether a byte above 0x7F (it may not be UTF-8), a caret (it may hold an
// escape) or a zero byte (a text file holds none but in UTF-16 values) comes before it.
struct LineScan {
    std::size_t feed;
    bool high;
    bool caret;
    bool zero;
};

LineScan scan_line(const char* base, std::size_t size, std::size_t from) {
    // Sixteen bytes at a time where the processor can, then eight; the last few bytes of the file
    // go one at a time, so no read passes its end.
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    const auto zero_bytes = [](std::uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    std::size_t i = from;
    std::uint64_t high = 0;
    std::uint64_t caret = 0;
    std::uint64_t zero = 0;
#if defined(__SSE2__)
    const __m128i feed_bytes = _mm_set1_epi8('\n');
    const __m128i caret_bytes = _mm_set1_epi8('^');
    const __m128i zero_bytes16 = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed_bytes)));
        const auto highs = static_cast<unsigned>(_mm_movemask_epi8(v));
        const auto carets = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, caret_bytes)));
        const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero_bytes16)));
        if (feeds) {
            // The bytes before the first line feed.
            const unsigned before = (feeds & (0u - feeds)) - 1u;
            high |= highs & before;
            caret |= carets & before;
            zero |= zeros & before;
            return {i + static_cast<std::size_t>(std::countr_zero(feeds)), high != 0, caret != 0, zero != 0};
        }
        high |= highs;
        caret |= carets;
        zero |= zeros;
    }
#endif
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, base + i, 8);
        if constexpr (std::endian::native == std::endian::big) word = byte_swap(word);
        const std::uint64_t feeds = zero_bytes(word ^ (ONES * '\n'));
        if (feeds) {
            // The bytes before the first line feed; a borrow in zero_bytes only ever runs past
            // the first zero byte, so the lowest flag found is exact.
            const int at = std::countr_zero(feeds) / 8;
            const std::uint64_t mask = at == 0 ? 0 : (~std::uint64_t{0} >> (64 - 8 * at));
            high |= word & HIGHS & mask;
            caret |= zero_bytes(word ^ (ONES * '^')) & mask;
            zero |= zero_bytes(word) & mask;
            return {i + static_cast<std::size_t>(at), high != 0, caret != 0, zero != 0};
        }
        high |= word & HIGHS;
        caret |= zero_bytes(word ^ (ONES * '^'));
        zero |= zero_bytes(word);
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(base[i]);
        if (c == '\n') break;
        high |= c & 0x80;
        caret |= c == '^';
        zero |= c == 0;
    }
    return {i, high != 0, caret != 0, zero != 0};
}

}  // namespace

std::optional<std::string_view> DxfAsciiReader::read_line() {
    if (position_ >= bytes_.size()) return std::nullopt;
    const char* base = reinterpret_cast<const char*>(bytes_.data());
    const std::size_t size = bytes_.size();
    const LineScan scan = scan_line(base, size, position_);
    line_ascii_ = !scan.high;
    line_caret_ = scan.caret;
    line_zero_ = scan.zero;
    std::string_view line(base + position_, scan.feed - position_);
    position_ = scan.feed == size ? size : scan.feed + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line_count_ = add_saturating(line_count_, 1);
    return line;
}

namespace {

// The code of a code line of ASCII white space and at most nine digits, the form every writer
// uses ("  0", " 10", "1071"); none for any other line, which takes the general path.
std::optional<std::int64_t> ascii_group_code(std::string_view line) {
    const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && white(line[i]))
        ++i;
    bool negative = false;
    if (i < n && line[i] == '-') {
        negative = true;
        ++i;
    }
    const std::size_t digits_start = i;
    std::int64_t value = 0;
    while (i < n && line[i] >= '0' && line[i] <= '9' && i - digits_start < 9) {
        value = value * 10 + (line[i] - '0');
        ++i;
    }
    if (i == digits_start) return std::nullopt;
    while (i < n && white(line[i]))
        ++i;
    if (i != n) return std::nullopt;
    return negative ? -value : value;
}

// A value line that holds zero bytes is damage (a block of the file overwritten with zeros, whose
// lines have run into one), unless it is a UTF-16 text, which starts with its byte-order mark.
bool damaged_by_zero_bytes(std::string_view value, bool holds_zero) {
    if (!holds_zero) return false;
    const bool utf16 =
        value.size() >= 2 && (value.substr(0, 2) == "\xFF\xFE" || value.substr(0, 2) == "\xFE\xFF");
    return !utf16;
}

// `scan_line` for a line that most often ends within 16 bytes, as value lines do: that case is
// answered from one load without a call.
inline LineScan short_line(const char* base, std::size_t size, std::size_t from) {
#if defined(__SSE2__)
    if (size - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + from));
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        if (feeds) {
            const unsigned before = (feeds & (0u - feeds)) - 1u;
            const auto highs = static_cast<unsigned>(_mm_movemask_epi8(v)) & before;
            const auto carets =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('^')))) & before;
            const auto zeros =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & before;
            return {from + static_cast<std::size_t>(std::countr_zero(feeds)), highs != 0, carets != 0,
                    zeros != 0};
        }
    }
#endif
    return scan_line(base, size, from);
}

// The value of up to eight decimal digits at `p` (`count` of them, 1 to 8), from one load of the
// eight bytes at `p`, which must lie within the file.
[[gnu::always_inline]] inline std::uint64_t eight_digit_value(const char* p, unsigned count) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // The digits move to the high bytes (the last ones of a little-endian word) and zero bytes,
    // leading zeros, come before them; the bytes after the digits are shifted out.
    word <<= 8 * (8 - count);
    word = ((word & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

constexpr std::uint64_t EXACT_INTEGER_POWERS_OF_TEN[] = {1,      10,      100,      1000,     10000,
                                                         100000, 1000000, 10000000, 100000000};

// The two lines of a pair of the usual form: a code line of spaces, an optional '-' and at most
// nine digits, then the value line (which the caller checks).
struct UsualLines {
    std::int32_t code = 0;
    std::size_t value_start = 0;
    LineScan scan{};
    // Whether the pair lies within the 32 bytes from its start and 16 more bytes follow them, so
    // that eight bytes may be loaded at any byte of the value; then bit i of `value_digits` and
    // `value_spaces` tell whether byte i of the value line is a decimal digit or a space.
    bool wide = false;
    std::uint32_t value_digits = 0;
    std::uint32_t value_spaces = 0;
};

// The bytes the wide form of a pair needs from its start: its 32 bytes and room for an eight-byte
// load at any of them.
constexpr std::size_t WIDE_PAIR_BYTES = 48;

// The lines of the pair at `start` when its code line has the usual form and a value line
// follows; false, with nothing found, otherwise.
[[gnu::always_inline]] inline bool usual_lines(const char* base, std::size_t size, std::size_t start,
                                               UsualLines& out) {
#if defined(__SSE2__)
    // Most pairs lie within 32 bytes: both line feeds, the code and whether the value line holds
    // anything but plain ASCII come from two loads, and so do the digits and spaces of the value.
    // A code line of spaces and up to eight digits reads as eight digits, since a space is a zero
    // digit to the eight-digit conversion.
    if (size - start >= WIDE_PAIR_BYTES) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + start));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + start + 16));
        const auto bits = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
        const auto both = [&bits, lo, hi](auto test) { return bits(test(lo)) | bits(test(hi)) << 16; };
        const std::uint32_t feeds = both([](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')); });
        const std::uint32_t later = feeds & (feeds - 1);
        if (later) {
            const auto code_feed = static_cast<unsigned>(std::countr_zero(feeds));
            const auto value_feed = static_cast<unsigned>(std::countr_zero(later));
            unsigned code_length = code_feed;
            if (code_length != 0 && base[start + code_length - 1] == '\r') --code_length;
            // A digit moved by 128 - '0' lies in [-128, -118), as a signed byte, and nothing else does.
            const std::uint32_t digit_bits = both([](__m128i v) {
                return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(128 - '0')), _mm_set1_epi8(-128 + 10));
            });
            const std::uint32_t space_bits =
                both([](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')); });
            const auto lead = static_cast<unsigned>(std::countr_one(space_bits));
            if (code_length != 0 && code_length <= 8 && lead < code_length) {
                const std::uint32_t want = ((1u << code_length) - 1u) & ~((1u << lead) - 1u);
                const std::uint32_t special = both([](__m128i v) {
                    return _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('^')),
                                                        _mm_cmpeq_epi8(v, _mm_setzero_si128())));
                });
                const std::uint32_t value_bits = ((later & (0u - later)) - 1u) & ~((2u << code_feed) - 1u);
                if ((digit_bits & want) == want && (special & value_bits) == 0) {
                    out.code = static_cast<std::int32_t>(eight_digit_value(base + start, code_length));
                    out.value_start = start + code_feed + 1;
                    out.scan = {start + value_feed, false, false, false};
                    out.wide = true;
                    out.value_digits = digit_bits >> (code_feed + 1);
                    out.value_spaces = space_bits >> (code_feed + 1);
                    return true;
                }
            }
        }
    }
#endif
    std::size_t i = start;
    while (i < size && base[i] == ' ')
        ++i;
    const bool negative = i < size && base[i] == '-';
    if (negative) ++i;
    const std::size_t digits = i;
    std::int32_t code = 0;
    while (i < size && i - digits < 9 && static_cast<unsigned char>(base[i] - '0') < 10) {
        code = code * 10 + (base[i] - '0');
        ++i;
    }
    if (i == digits) return false;
    if (i < size && base[i] == '\r') ++i;
    if (i >= size || base[i] != '\n') return false;
    ++i;
    // A code line that ends the file has no value line.
    if (i == size) return false;
    out.code = negative ? -code : code;
    out.value_start = i;
    out.scan = short_line(base, size, i);
    return true;
}

// The real of a value line `value` of a wide pair whose digit bits are `digit_bits`, in the
// shortest form of `dxf_parse_short_decimal_f64` with at most eight digits on each side of the
// point: the same number, read eight digits at a time. False for any other line, which the caller
// reads by the general rules.
[[gnu::always_inline]] inline bool short_real_of_line(std::string_view value, std::uint32_t digit_bits,
                                                      double& out) {
    const char* p = value.data();
    const std::size_t length = value.size();
    if (length == 0 || length > 16) return false;
    const unsigned sign = *p == '-' || *p == '+' ? 1 : 0;
    digit_bits &= (1u << length) - 1u;
    const unsigned whole = static_cast<unsigned>(std::countr_one(digit_bits >> sign));
    const std::size_t rest = length - sign - whole;
    unsigned fraction = 0;
    if (rest != 0) {
        if (p[sign + whole] != '.') return false;
        fraction = static_cast<unsigned>(std::countr_one(digit_bits >> (sign + whole + 1)));
        if (fraction != rest - 1) return false;
    }
    if (whole + fraction == 0 || whole > 8 || fraction > 8 || whole + fraction > 15) return false;
    std::uint64_t mantissa = whole ? eight_digit_value(p + sign, whole) : 0;
    double magnitude;
    if (fraction) {
        mantissa = mantissa * EXACT_INTEGER_POWERS_OF_TEN[fraction] +
                   eight_digit_value(p + sign + whole + 1, fraction);
        magnitude = static_cast<double>(mantissa) / DXF_EXACT_POWERS_OF_TEN[fraction];
    } else {
        // A division by one changes nothing.
        magnitude = static_cast<double>(mantissa);
    }
    out = sign && *p == '-' ? -magnitude : magnitude;
    return true;
}

// The integer of a value line `value` of a wide pair of spaces and then one to eight digits, all
// within eight bytes ("     7", "  1024"): the number `dxf_parse_usual_decimal_i64` reads, read from
// one load (a space is a zero digit). False for any other line.
[[gnu::always_inline]] inline bool short_integer_of_line(std::string_view value, std::uint32_t digit_bits,
                                                         std::uint32_t space_bits, std::int64_t& out) {
    const std::size_t length = value.size();
    if (length == 0 || length > 8) return false;
    const std::uint32_t all = (1u << length) - 1u;
    const auto lead = static_cast<unsigned>(std::countr_one(space_bits & all));
    if (lead == length || ((digit_bits & all) | ((1u << lead) - 1u)) != all) return false;
    out = static_cast<std::int64_t>(eight_digit_value(value.data(), static_cast<unsigned>(length)));
    return true;
}

bool starts_record_name(std::string_view value) {
    if (value.empty()) return false;
    const char c = value.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

DxfPairResult DxfAsciiReader::resync(bool variables) {
    for (;;) {
        if (input_ && hold_two_lines() == Hold::Failed) return dxf_file_read_error(*input_->error());
        const std::size_t start = position_;
        const std::uint64_t start_lines = line_count_;
        const auto line = read_line();
        if (!line) return std::optional<DxfPair>();
        const std::string_view code = platform::trim_white_space(*line);
        const bool record = code == "0";
        const bool variable = variables && code == "9";
        if (!record && !variable) continue;
        const std::size_t after = position_;
        const std::uint64_t after_lines = line_count_;
        const auto value_line = read_line();
        if (!value_line) return std::optional<DxfPair>();
        const std::string_view value = platform::trim_white_space(*value_line);
        if (record ? starts_record_name(value) : (!value.empty() && value.front() == '$')) {
            position_ = start;
            line_count_ = start_lines;
            return read_pair();
        }
        // The value line may itself be the code line of the pair sought.
        position_ = after;
        line_count_ = after_lines;
    }
}

// Inlined into `read_pair`, its only caller, to spare a call per pair.
[[gnu::always_inline]] inline bool DxfAsciiReader::read_usual_pair(DxfPair& pair) {
    // The pair as nearly every file writes it: a code line of spaces, an optional '-' and at most
    // nine digits; a value line that holds no caret and no zero byte and is UTF-8. Anything else,
    // and the end of the file, take the general path from the start of the pair.
    const char* const base = reinterpret_cast<const char*>(bytes_.data());
    const std::size_t size = bytes_.size();
    const std::size_t start = position_;
    UsualLines lines;
    if (!usual_lines(base, size, start, lines)) return false;
    const std::int32_t code = lines.code;
    const std::size_t value_start = lines.value_start;
    const LineScan scan = lines.scan;
    std::size_t value_end = scan.feed;
    if (value_end > value_start && base[value_end - 1] == '\r') --value_end;
    const std::string_view value(base + value_start, value_end - value_start);
    if (scan.caret || scan.zero || (scan.high && !dxf_is_valid_utf8(value))) return false;

    position_ = scan.feed == size ? size : scan.feed + 1;
    line_count_ = add_saturating(line_count_, 2);
    location_.byte_offset = base_offset_ + start;
    location_.line = line_count_ - 1;
    pair.text.append(value);
    // The text is the value line itself, so the number is read from the line. The pair is new:
    // its number is none until one is written, field by field (a whole number built elsewhere and
    // copied in would be read back from narrow stores).
    const DxfCodeFacts facts = dxf_code_facts(code);
    DxfNumber& number = pair.number;
    switch (facts.type) {
        case DxfValueType::String:
        case DxfValueType::Handle:
        case DxfValueType::Unknown:
            break;
        case DxfValueType::Double:
            if (lines.wide && short_real_of_line(value, lines.value_digits, number.real)) {
                number.tag = DxfNumber::Tag::Double;
            } else {
                number = dxf_parse_number_of_type_inline(facts.type, value);
            }
            break;
        case DxfValueType::Int8:
        case DxfValueType::Int16:
        case DxfValueType::Int32:
        case DxfValueType::Int64:
            if (lines.wide &&
                short_integer_of_line(value, lines.value_digits, lines.value_spaces, number.integer)) {
                number.tag = DxfNumber::Tag::Integer;
            } else {
                number = dxf_parse_number_of_type_inline(facts.type, value);
            }
            break;
        default:
            number = dxf_parse_number_of_type(facts.type, value);
            break;
    }
    pair.known_code = facts.known_code;
    pair.code = code;
    if (code == 0 || code == 5 || code == 105) track_pair_location(pair);
    return true;
}

DxfPairResult DxfAsciiReader::read_pair() {
    // Every return gives back `result`, so it is built where the caller receives it and never
    // moved on the way out.
    DxfPairResult result{std::in_place};
    if (read_usual_pair(**result)) return result;
    if (input_) {
        // The held lines end within the pair, or it has a form of its own.
        switch (hold_two_lines()) {
            case Hold::Failed:
                result = dxf_file_read_error(*input_->error());
                return result;
            case Hold::Read:
                if (read_usual_pair(**result)) return result;
                break;
            case Hold::Held:
                break;
        }
    }
    result = read_pair_general();
    return result;
}

DxfPairResult DxfAsciiReader::read_pair_general() {
    const std::uint64_t start = base_offset_ + position_;
    location_.byte_offset = start;
    location_.line = add_saturating(line_count_, 1);

    const auto code_line = read_line();
    if (!code_line) return std::optional<DxfPair>();
    std::optional<std::int64_t> code = ascii_group_code(*code_line);
    if (!code) {
        if (!dxf_is_valid_utf8(*code_line)) {
            return ReadError::parse("Invalid UTF-8 in code at line " + std::to_string(line_count_));
        }
        code = dxf_parse_decimal_i64(platform::trim_white_space(*code_line));
    }
    if (!code || *code < INT32_MIN || *code > INT32_MAX) {
        return ReadError::parse("Invalid DXF code at line " + std::to_string(line_count_) + ": '" +
                                quoted_code_line(*code_line) + "'");
    }
    const auto group_code = static_cast<std::int32_t>(*code);
    const std::uint64_t code_line_number = line_count_;

    const auto value_line = read_line();
    if (!value_line) {
        return ReadError::parse("Unexpected EOF after code " + std::to_string(group_code) + " at line " +
                                std::to_string(code_line_number));
    }
    const std::string_view value = *value_line;
    if (damaged_by_zero_bytes(value, line_zero_)) return dxf_zero_bytes_error(line_count_);
    // The pair is built where it is returned, so its text is never moved on the way out.
    DxfPairResult result{std::in_place};
    DxfPair& pair = **result;
    std::string& text = pair.text;
    if (line_ascii_ || dxf_is_valid_utf8(value)) {
        text.assign(value);
    } else if (encoding_) {
        if (value.size() >= 3 && value.substr(0, 3) == "\xEF\xBB\xBF") {
            text = platform::decode_to_utf8(platform::TextEncoding::Utf8, value.substr(3));
        } else if (value.size() >= 2 && value.substr(0, 2) == "\xFF\xFE") {
            text = platform::decode_to_utf8(platform::TextEncoding::Utf16Le, value.substr(2));
        } else if (value.size() >= 2 && value.substr(0, 2) == "\xFE\xFF") {
            text = platform::decode_to_utf8(platform::TextEncoding::Utf16Be, value.substr(2));
        } else {
            text = platform::decode_to_utf8(*encoding_, value);
        }
    } else {
        text = latin1_to_utf8(value);
    }
    if (line_caret_) text = dxf_expand_caret_escapes(std::move(text));
    fill_pair(pair, group_code);

    location_.byte_offset = start;
    if (line_count_ != 0) location_.line = line_count_ - 1;
    track_pair_location(pair);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Binary

namespace {

template <class T>
T load_le(const std::uint8_t* p) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // One load: the loop below stays a loop of byte loads at the optimisation level of the core.
        std::memcpy(&value, p, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    }
    return static_cast<T>(value);
}

// The bytes at `p` up to the first zero byte (all `n` of them when there is none), and whether a
// byte above 0x7F (the string may not be UTF-8) comes among them.
struct ZeroScan {
    std::size_t length;
    bool high;
};

ZeroScan scan_to_zero(const char* p, std::size_t n) {
    std::size_t i = 0;
    unsigned high = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        const auto highs = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (zeros) {
            high |= highs & ((zeros & (0u - zeros)) - 1u);
            return {i + static_cast<std::size_t>(std::countr_zero(zeros)), high != 0};
        }
        high |= highs;
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0) break;
        high |= c & 0x80u;
    }
    return {i, high != 0};
}

Result<bool> check_sentinel(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < DXF_BINARY_SENTINEL.size()) return dxf_truncated_error();
    if (std::memcmp(bytes.data(), DXF_BINARY_SENTINEL.data(), DXF_BINARY_SENTINEL.size()) != 0) {
        return ReadError::parse("Invalid binary DXF sentinel");
    }
    if (bytes.size() < DXF_BINARY_SENTINEL.size() + 2) return dxf_truncated_error();
    const std::uint8_t b0 = bytes[22];
    const std::uint8_t b1 = bytes[23];
    return b0 == 0 && b1 >= 0x20 && b1 <= 0x7E;
}

}  // namespace

Result<std::unique_ptr<DxfBinaryReader>> DxfBinaryReader::open(std::span<const std::uint8_t> bytes) {
    auto one_byte = check_sentinel(bytes);
    if (!one_byte) return std::move(one_byte).error();
    std::unique_ptr<DxfBinaryReader> reader(new DxfBinaryReader());
    reader->bytes_ = bytes;
    reader->position_ = DXF_BINARY_SENTINEL.size();
    reader->one_byte_codes_ = *one_byte;
    return reader;
}

Result<std::unique_ptr<DxfBinaryReader>> DxfBinaryReader::open(
    std::unique_ptr<platform::BufferedInput> input) {
    std::unique_ptr<DxfBinaryReader> reader(new DxfBinaryReader());
    reader->input_ = std::move(input);
    reader->bytes_ = {reader->input_->data(), reader->input_->size()};
    reader->base_offset_ = reader->input_->offset();
    reader->hold(DXF_BINARY_SENTINEL.size() + 2, false);
    if (reader->input_->error() && reader->bytes_.size() < DXF_BINARY_SENTINEL.size() + 2) {
        return dxf_file_read_error(*reader->input_->error());
    }
    auto one_byte = check_sentinel(reader->bytes_);
    if (!one_byte) return std::move(one_byte).error();
    reader->position_ = DXF_BINARY_SENTINEL.size();
    reader->one_byte_codes_ = *one_byte;
    return reader;
}

void DxfBinaryReader::hold(std::size_t count, bool to_zero) {
    // Bytes already searched for a zero byte are not searched again.
    std::size_t searched = count;
    for (;;) {
        const std::size_t held = bytes_.size() - position_;
        if (held >= count) {
            if (!to_zero) return;
            if (held > searched && std::memchr(bytes_.data() + position_ + searched, 0, held - searched))
                return;
            searched = std::max(searched, held);
        }
        if (input_->ended() || input_->error()) return;
        input_->fill(position_);
        position_ = 0;
        base_offset_ = input_->offset();
        bytes_ = {input_->data(), input_->size()};
    }
}

Result<std::unique_ptr<DxfBinaryReader>> DxfBinaryReader::open(platform::MappedFile file) {
    auto one_byte = check_sentinel(file.bytes());
    if (!one_byte) return std::move(one_byte).error();
    std::unique_ptr<DxfBinaryReader> reader(new DxfBinaryReader());
    reader->file_ = std::move(file);
    reader->bytes_ = reader->file_.bytes();
    reader->position_ = DXF_BINARY_SENTINEL.size();
    reader->one_byte_codes_ = *one_byte;
    return reader;
}

std::unique_ptr<DxfPairReader> DxfBinaryReader::fork_at(std::size_t offset, std::uint64_t) const {
    std::unique_ptr<DxfBinaryReader> fork(new DxfBinaryReader());
    fork->bytes_ = file_bytes();
    fork->position_ = std::min(offset, fork->bytes_.size());
    fork->one_byte_codes_ = one_byte_codes_;
    fork->encoding_ = encoding_;
    return fork;
}

void DxfBinaryReader::take_position(const DxfPairReader& fork) {
    const auto& binary = static_cast<const DxfBinaryReader&>(fork);
    position_ = binary.position_;
    unaligned_ = binary.unaligned_;
}

Result<void> DxfBinaryReader::rewind_file() {
    if (input_) {
        if (auto error = input_->restart()) return dxf_file_read_error(*error);
        position_ = 0;
        hold(DXF_BINARY_SENTINEL.size() + 2, false);
        if (input_->error()) return dxf_file_read_error(*input_->error());
    }
    auto checked = check_sentinel(bytes_);
    if (!checked) return std::move(checked).error();
    position_ = DXF_BINARY_SENTINEL.size();
    unaligned_ = false;
    return {};
}

// The bytes a binary pair takes at most when its value is not a string: a code of three bytes
// and a binary chunk of a length byte and up to 255 bytes.
constexpr std::size_t DXF_BINARY_PAIR_BOUND = 3 + 1 + 255;

// Inlined into `read_pair`, its only caller, to spare a call per pair.
[[gnu::always_inline]] inline bool DxfBinaryReader::read_held_pair(DxfPairResult& result) {
    const std::size_t start = position_;
    location_.byte_offset = base_offset_ + start;
    location_.line.reset();
    const std::size_t size = bytes_.size();
    const std::uint8_t* data = bytes_.data();
    const auto remaining = [&] { return size - position_; };
    // The held bytes end before the pair does: the end of the file cut it short, or a read failed.
    const auto cut_short = [&] {
        if (input_ && input_->error()) {
            // Every read after it fails alike: none goes on from inside the pair.
            position_ = start;
            result = dxf_file_read_error(*input_->error());
        } else {
            result = dxf_truncated_error();
        }
        return true;
    };
    // Numbers are written straight into the result's text.

    std::int32_t code = 0;
    // Whether a string value ended at its zero byte.
    bool terminated = false;
    if (one_byte_codes_) {
        if (remaining() == 0) {
            if (input_ && input_->error()) return cut_short();
            result->reset();
            return true;
        }
        const std::uint8_t b = data[position_++];
        if (b == 255) {
            if (remaining() < 2) return cut_short();
            code = load_le<std::int16_t>(data + position_);
            position_ += 2;
        } else {
            code = b;
        }
    } else {
        if (remaining() < 2) {
            // A lone byte at the end of the file ends the pairs.
            if (input_ && input_->error()) return cut_short();
            result->reset();
            return true;
        }
        code = load_le<std::int16_t>(data + position_);
        position_ += 2;
    }

    // The bytes of the value are checked before anything is written into the pair.
    const DxfCodeFacts facts = dxf_code_facts(code);
    const DxfValueType type = facts.type;
    const std::size_t width = dxf_binary_value_width(type);  // 0 unless the value's size is fixed
    switch (type) {
        case DxfValueType::Unknown:
            // No value type is assigned to the code, so nothing tells how long its value is: read
            // as a string, it would shift every later pair. The position stays after the code,
            // where a resync starts its search.
            unaligned_ = true;
            result = dxf_unassigned_code_error(base_offset_ + start, code, location_.handle);
            return true;
        case DxfValueType::Binary:
            // A length byte, then that many bytes; a cut after the length byte leaves the
            // position behind it.
            if (remaining() < 1) return cut_short();
            if (remaining() - 1 < data[position_]) {
                ++position_;
                return cut_short();
            }
            break;
        default:
            break;
    }
    if (remaining() < width) return cut_short();
    const std::uint8_t* p = data + position_;
    position_ += width;

    // The pair is new: its number is none until one is written, field by field (a whole number
    // built elsewhere and copied in would be read back from narrow stores).
    DxfPair& pair = **result;
    pair.known_code = facts.known_code;
    pair.code = code;
    const auto integer = [&](std::int64_t v) {
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        pair.text.append(buffer, static_cast<std::size_t>(end - buffer));
        pair.number.tag = DxfNumber::Tag::Integer;
        pair.number.integer = v;
    };
    switch (type) {
        case DxfValueType::Bool:
            pair.text.push_back(*p ? '1' : '0');
            pair.number.tag = DxfNumber::Tag::Bool;
            pair.number.flag = *p != 0;
            break;
        case DxfValueType::Int8:
        case DxfValueType::Int16:
            integer(load_le<std::int16_t>(p));
            break;
        case DxfValueType::Int32:
            integer(load_le<std::int32_t>(p));
            break;
        case DxfValueType::Int64:
            integer(load_le<std::int64_t>(p));
            break;
        case DxfValueType::Double: {
            const auto bits = load_le<std::uint64_t>(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            std::array<char, DXF_DOUBLE_TEXT_CAPACITY> buffer;
            pair.text.append(buffer.data(), dxf_double_chars(v, buffer));
            pair.number.tag = DxfNumber::Tag::Double;
            pair.number.real = v;
            break;
        }
        case DxfValueType::Binary: {
            const std::size_t length = *p;
            const std::uint8_t* bytes = p + 1;
            position_ += 1 + length;
            static constexpr char HEX[] = "0123456789ABCDEF";
            std::string& text = pair.text;
            text.resize(length * 2);
            for (std::size_t k = 0; k < length; ++k) {
                text[2 * k] = HEX[bytes[k] >> 4];
                text[2 * k + 1] = HEX[bytes[k] & 15];
            }
            pair.number = dxf_parse_number_of_type(type, pair.text);
            break;
        }
        default: {
            // A string or a handle: no number.
            const char* base = reinterpret_cast<const char*>(p);
            const ZeroScan scan = scan_to_zero(base, remaining());
            if (scan.length == remaining() && input_ && !input_->ended()) {
                if (input_->error()) return cut_short();
                // The string goes on past the held bytes: the pair is read again from its start.
                position_ = start;
                return false;
            }
            const std::string_view bytes(base, scan.length);
            terminated = scan.length < remaining();
            // The terminating zero byte, when there is one, is read with the string.
            position_ += terminated ? scan.length + 1 : scan.length;
            if (!scan.high || dxf_is_valid_utf8(bytes)) {
                pair.text.append(bytes);
            } else if (encoding_) {
                pair.text = platform::decode_to_utf8(*encoding_, bytes);
            } else {
                pair.text = platform::utf8_sanitize(bytes);
            }
            break;
        }
    }
    if (code == 0 && terminated && pair.text.empty()) {
        // A record has a name: one without is damage, most often a block of zero bytes, which reads
        // as a run of such records. (A name the end of the file cuts short is the end's to tell.)
        nameless_ = true;
        result = dxf_nameless_record_error(base_offset_ + start);
        return true;
    }
    if (code == 0 || code == 5 || code == 105) track_pair_location(pair);
    return true;
}

DxfPairResult DxfBinaryReader::read_pair() {
    // Every return gives back `result`, so it is built where the caller receives it and never
    // moved on the way out.
    DxfPairResult result{std::in_place};
    // Held bytes for any pair but a long string, which reads on by itself.
    if (input_ && bytes_.size() - position_ < DXF_BINARY_PAIR_BOUND) hold(DXF_BINARY_PAIR_BOUND, false);
    if (read_held_pair(result)) return result;
    // A string that goes on past the held bytes (only when reading through an input).
    do {
        hold(bytes_.size() - position_, true);
        **result = DxfPair{};
    } while (!read_held_pair(result));
    return result;
}

namespace {

// The bytes of a record name that the search after an unassigned code accepts: upper-case letters,
// digits and '_', as every writer names records and header variables (after the '$').
bool binary_resync_name_byte(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// The bytes searched at each place: room for a code, a name of at most
// `DXF_BINARY_RESYNC_NAME_LIMIT` bytes, its zero byte and the next code.
constexpr std::size_t DXF_BINARY_RESYNC_WINDOW = DXF_BINARY_PAIR_BOUND;
constexpr std::size_t DXF_BINARY_RESYNC_NAME_LIMIT = 240;
// A shorter name is too likely to be a chance run of bytes (a code and a small value); no record
// or variable has one.
constexpr std::size_t DXF_BINARY_RESYNC_NAME_MIN = 3;

// The code at `p` (`n` bytes held), the bytes it takes, or none when the bytes end within it.
std::optional<std::pair<std::int32_t, std::size_t>> binary_code_at(const std::uint8_t* p, std::size_t n,
                                                                   bool one_byte_codes) {
    if (one_byte_codes) {
        if (n < 1) return std::nullopt;
        if (p[0] != 255) return std::pair<std::int32_t, std::size_t>{p[0], 1};
        if (n < 3) return std::nullopt;
        return std::pair<std::int32_t, std::size_t>{load_le<std::int16_t>(p + 1), 3};
    }
    if (n < 2) return std::nullopt;
    return std::pair<std::int32_t, std::size_t>{load_le<std::int16_t>(p), 2};
}

// Whether the `n` bytes held at `p`, all that is left of the file when fewer than
// `DXF_BINARY_RESYNC_WINDOW`, start with a pair of code 0 and a record name (or of code 9 and a
// variable name with `variables`) followed by a code that has a value type or by the end of the
// file.
bool binary_record_pair_at(const std::uint8_t* p, std::size_t n, bool one_byte_codes, bool variables) {
    const auto code = binary_code_at(p, n, one_byte_codes);
    if (!code) return false;
    std::size_t i = code->second;
    if (i >= n) return false;
    if (code->first == 0) {
        if (!((p[i] >= 'A' && p[i] <= 'Z') || p[i] == '_')) return false;
    } else if (!(variables && code->first == 9 && p[i] == '$')) {
        return false;
    }
    const std::size_t name_start = i++;
    while (i < n && i - name_start < DXF_BINARY_RESYNC_NAME_LIMIT && binary_resync_name_byte(p[i]))
        ++i;
    if (i - name_start < DXF_BINARY_RESYNC_NAME_MIN || i >= n || p[i] != 0) return false;
    ++i;
    const auto next = binary_code_at(p + i, n - i, one_byte_codes);
    // The file ends after the name, or within the next code.
    if (!next) return true;
    return dxf_classify_group_code(next->first) != DxfValueType::Unknown;
}

}  // namespace

DxfPairResult DxfBinaryReader::resync_by_bytes(bool variables) {
    unaligned_ = false;
    for (;;) {
        if (input_ && bytes_.size() - position_ < DXF_BINARY_RESYNC_WINDOW) {
            hold(DXF_BINARY_RESYNC_WINDOW, false);
            if (input_->error() && bytes_.size() - position_ < DXF_BINARY_RESYNC_WINDOW) {
                return dxf_file_read_error(*input_->error());
            }
        }
        const std::size_t held = bytes_.size() - position_;
        if (held == 0) return std::optional<DxfPair>();
        if (binary_record_pair_at(bytes_.data() + position_, held, one_byte_codes_, variables)) {
            return read_pair();
        }
        ++position_;
    }
}

DxfPairResult DxfBinaryReader::resync(bool variables) {
    // Binary pairs delimit themselves: after a record that failed on its values the pairs go on
    // as read; a read that fails has met the end of the file. A code without a value type leaves
    // no pair to read on from: the bytes after it are searched instead.
    for (;;) {
        if (unaligned_) return resync_by_bytes(variables);
        nameless_ = false;
        auto next = read_pair();
        if (!next && (nameless_ || unaligned_)) continue;
        if (!next) {
            position_ = bytes_.size();
            return std::optional<DxfPair>();
        }
        if (!next->has_value() || (*next)->code == 0 || (variables && (*next)->code == 9)) return next;
    }
}

bool dxf_is_binary(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 18 && std::memcmp(bytes.data(), DXF_BINARY_SENTINEL.data(), 18) == 0;
}

Result<std::unique_ptr<DxfPairReader>> dxf_open_pair_reader(platform::MappedFile file) {
    if (dxf_is_binary(file.bytes())) {
        auto reader = DxfBinaryReader::open(std::move(file));
        if (!reader) return std::move(reader).error();
        return std::unique_ptr<DxfPairReader>(std::move(*reader));
    }
    return std::unique_ptr<DxfPairReader>(std::make_unique<DxfAsciiReader>(std::move(file)));
}

Result<std::unique_ptr<DxfPairReader>> dxf_open_pair_reader(std::unique_ptr<platform::ByteSource> source,
                                                            std::size_t block) {
    auto input = std::make_unique<platform::BufferedInput>(std::move(source), block);
    // The first bytes tell the kind: enough of them are read for the check.
    while (input->size() < DXF_BINARY_SENTINEL.size() && input->fill(0)) {
    }
    // A failed read before the kind is known: the bytes held may yet start a binary file.
    if (input->error() && input->size() < DXF_BINARY_SENTINEL.size() &&
        std::memcmp(input->data(), DXF_BINARY_SENTINEL.data(), input->size()) == 0) {
        return dxf_file_read_error(*input->error());
    }
    if (dxf_is_binary({input->data(), input->size()})) {
        auto reader = DxfBinaryReader::open(std::move(input));
        if (!reader) return std::move(reader).error();
        return std::unique_ptr<DxfPairReader>(std::move(*reader));
    }
    return std::unique_ptr<DxfPairReader>(std::make_unique<DxfAsciiReader>(std::move(input)));
}

}  // namespace cad
