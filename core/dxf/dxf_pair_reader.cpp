#include "core/dxf/dxf_pair_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "core/dxf/dxf_fields.h"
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

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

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
    pair.number = dxf_parse_number(code, pair.text);
    pair.known_code = group_code_kind(code);
    pair.code = code;
}

// Completes a pair with a number the caller already has.
void fill_pair(DxfPair& pair, std::int32_t code, DxfNumber number) {
    pair.number = number;
    pair.known_code = group_code_kind(code);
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

DxfPairResult DxfPairReader::next_pair() {
    if (pending_) {
        DxfPair pair = std::move(*pending_);
        pending_.reset();
        return std::optional<DxfPair>(std::move(pair));
    }
    return read_pair();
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
    resync_count_ = saturating_add(saturating_add(resync_count_, fork.resync_count_), other_resyncs);
}

void DxfPairReader::track_pair_location(const DxfPair& pair) {
    switch (pair.code) {
        case 105:
            location_.handle = dxf_handle_trimmed(pair.text);
            break;
        case 5:
            if (!(location_.record_type && *location_.record_type == "DIMSTYLE")) {
                location_.handle = dxf_handle_trimmed(pair.text);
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

std::unique_ptr<DxfPairReader> DxfAsciiReader::fork_at(std::size_t offset, std::uint64_t lines) const {
    auto fork = std::make_unique<DxfAsciiReader>(bytes_);
    fork->position_ = std::min(offset, bytes_.size());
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
    position_ = 0;
    line_count_ = 0;
    return {};
}

std::optional<std::string_view> DxfAsciiReader::read_line() {
    if (position_ >= bytes_.size()) return std::nullopt;
    const char* base = reinterpret_cast<const char*>(bytes_.data());
    const std::size_t size = bytes_.size();
    // Eight bytes at a time: the line feed, and on the way whether the line holds a byte above
    // 0x7F (it may not be UTF-8) or a caret (it may hold an escape). The last few bytes of the
    // file go one at a time, so no read passes its end.
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    const auto zero_bytes = [](std::uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    std::size_t i = position_;
    std::uint64_t high = 0;
    std::uint64_t caret = 0;
    std::size_t lf = size;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, base + i, 8);
        if constexpr (std::endian::native == std::endian::big) word = byte_swap(word);
        const std::uint64_t feeds = zero_bytes(word ^ (ONES * '\n'));
        std::uint64_t mask = ~std::uint64_t{0};
        if (feeds) {
            const int at = std::countr_zero(feeds) / 8;
            lf = i + static_cast<std::size_t>(at);
            mask = at == 0 ? 0 : (~std::uint64_t{0} >> (64 - 8 * at));
        }
        high |= word & HIGHS & mask;
        caret |= zero_bytes(word ^ (ONES * '^')) & mask;
        if (feeds) break;
    }
    if (lf == size) {
        for (; i < size; ++i) {
            const auto c = static_cast<unsigned char>(base[i]);
            if (c == '\n') {
                lf = i;
                break;
            }
            high |= c & 0x80;
            caret |= c == '^';
        }
    }
    line_ascii_ = high == 0;
    line_caret_ = caret != 0;
    std::string_view line(base + position_, lf - position_);
    position_ = lf == size ? size : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line_count_ = saturating_add(line_count_, 1);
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

bool starts_record_name(std::string_view value) {
    if (value.empty()) return false;
    const char c = value.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

DxfPairResult DxfAsciiReader::resync(bool variables) {
    for (;;) {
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

DxfPairResult DxfAsciiReader::read_pair() {
    const std::uint64_t start = position_;
    location_.byte_offset = start;
    location_.line = saturating_add(line_count_, 1);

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
    // The pair is built where it is returned, so its text is never moved on the way out.
    DxfPairResult result{std::in_place};
    DxfPair& pair = **result;
    std::string& text = pair.text;
    const std::string_view value = *value_line;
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
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(value);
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
    fork->bytes_ = bytes_;
    fork->position_ = std::min(offset, bytes_.size());
    fork->one_byte_codes_ = one_byte_codes_;
    return fork;
}

void DxfBinaryReader::take_position(const DxfPairReader& fork) {
    position_ = static_cast<const DxfBinaryReader&>(fork).position_;
}

Result<void> DxfBinaryReader::rewind_file() {
    auto checked = check_sentinel(bytes_);
    if (!checked) return std::move(checked).error();
    position_ = DXF_BINARY_SENTINEL.size();
    return {};
}

DxfPairResult DxfBinaryReader::read_pair() {
    const std::size_t start = position_;
    location_.byte_offset = start;
    location_.line.reset();
    const std::size_t size = bytes_.size();
    const std::uint8_t* data = bytes_.data();
    const auto remaining = [&] { return size - position_; };

    std::int32_t code = 0;
    if (one_byte_codes_) {
        if (remaining() == 0) return std::optional<DxfPair>();
        const std::uint8_t b = data[position_++];
        if (b == 255) {
            if (remaining() < 2) return dxf_truncated_error();
            code = load_le<std::int16_t>(data + position_);
            position_ += 2;
        } else {
            code = b;
        }
    } else {
        if (remaining() < 2) return std::optional<DxfPair>();
        code = load_le<std::int16_t>(data + position_);
        position_ += 2;
    }

    // The pair is built where it is returned, so its text is never moved on the way out; numbers
    // are written straight into it.
    DxfPairResult result{std::in_place};
    DxfPair& pair = **result;
    const auto fixed = [&](std::size_t n) -> const std::uint8_t* {
        if (remaining() < n) return nullptr;
        const std::uint8_t* p = data + position_;
        position_ += n;
        return p;
    };
    const auto integer = [&](std::int64_t v) {
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        pair.text.assign(buffer, static_cast<std::size_t>(end - buffer));
        fill_pair(pair, code, DxfNumber::from_integer(v));
    };
    switch (dxf_classify_group_code(code)) {
        case DxfValueType::Bool: {
            const auto* p = fixed(1);
            if (!p) return dxf_truncated_error();
            pair.text.assign(1, *p ? '1' : '0');
            fill_pair(pair, code, DxfNumber::from_bool(*p != 0));
            break;
        }
        case DxfValueType::Int8:
        case DxfValueType::Int16: {
            const auto* p = fixed(2);
            if (!p) return dxf_truncated_error();
            integer(load_le<std::int16_t>(p));
            break;
        }
        case DxfValueType::Int32: {
            const auto* p = fixed(4);
            if (!p) return dxf_truncated_error();
            integer(load_le<std::int32_t>(p));
            break;
        }
        case DxfValueType::Int64: {
            const auto* p = fixed(8);
            if (!p) return dxf_truncated_error();
            integer(load_le<std::int64_t>(p));
            break;
        }
        case DxfValueType::Double: {
            const auto* p = fixed(8);
            if (!p) return dxf_truncated_error();
            const auto bits = load_le<std::uint64_t>(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            std::array<char, DXF_DOUBLE_TEXT_CAPACITY> buffer;
            pair.text.assign(buffer.data(), dxf_double_chars(v, buffer));
            fill_pair(pair, code, DxfNumber::from_double(v));
            break;
        }
        case DxfValueType::Binary: {
            const auto* length = fixed(1);
            if (!length) return dxf_truncated_error();
            const auto* p = fixed(*length);
            if (!p) return dxf_truncated_error();
            static constexpr char HEX[] = "0123456789ABCDEF";
            std::string& text = pair.text;
            text.resize(std::size_t{*length} * 2);
            for (std::size_t i = 0; i < *length; ++i) {
                text[2 * i] = HEX[p[i] >> 4];
                text[2 * i + 1] = HEX[p[i] & 15];
            }
            fill_pair(pair, code);
            break;
        }
        default: {
            const char* base = reinterpret_cast<const char*>(data + position_);
            const void* nul = std::memchr(base, 0, remaining());
            std::string_view bytes;
            if (nul) {
                bytes =
                    std::string_view(base, static_cast<std::size_t>(static_cast<const char*>(nul) - base));
                position_ += bytes.size() + 1;
            } else {
                bytes = std::string_view(base, remaining());
                position_ = size;
            }
            if (dxf_is_valid_utf8(bytes)) {
                pair.text.assign(bytes);
            } else {
                pair.text = platform::utf8_sanitize(bytes);
            }
            fill_pair(pair, code);
            break;
        }
    }
    track_pair_location(pair);
    return result;
}

DxfPairResult DxfBinaryReader::resync(bool variables) {
    // Binary pairs delimit themselves: after a record that failed on its values the pairs go on
    // as read; a read that fails has met the end of the file.
    for (;;) {
        auto next = read_pair();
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

}  // namespace cad
