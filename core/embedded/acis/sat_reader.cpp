/*
 * Reads the text form into the record model. sat_parse takes the header by lines, then hands the
 * remaining text to parse_records, which joins the lines, cuts them at '#' into record texts and
 * passes these to sat_parse_record; that function draws typed values from sat_tokenize until its
 * text ends. The major version steers the record steps, since counted strings, sequence prefixes
 * and entity ids are read from version 7 on. A missing version or units line ends the parse with
 * an error, whereas unreadable values in records fall back to defaults or plain words.
 */
#include "core/embedded/acis/sat_reader.h"

#include <charconv>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "core/platform/native_thread.h"
#include "core/platform/unicode.h"
#include "core/platform/utf8.h"

namespace cad {

namespace {

constexpr std::string_view END_ACIS = "End-of-ACIS-data";
constexpr std::string_view END_ASM = "End-of-ASM-data";

// The ASCII blanks that separate tokens in records; header words are split at Unicode white space
// by next_word instead.
bool is_blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The next word of `text` from `pos`, words split at Unicode white space; `pos` moves past it.
std::optional<std::string_view> next_word(std::string_view text, std::size_t& pos) {
    std::size_t start = text.size();
    while (pos < text.size()) {
        // Decoded at a trial position, so that pos stays at the start of the character until it is
        // known to be one to skip.
        std::size_t at = pos;
        const char32_t cp = platform::utf8_next(text, at);
        if (!platform::is_white_space(cp)) {
            start = pos;
            break;
        }
        pos = at;
    }
    if (start == text.size()) {
        pos = text.size();
        return std::nullopt;
    }
    while (pos < text.size()) {
        std::size_t at = pos;
        const char32_t cp = platform::utf8_next(text, at);
        if (platform::is_white_space(cp)) break;
        pos = at;
    }
    return text.substr(start, pos - start);
}

// The next blank-delimited token from `pos`, or none at the end; `pos` moves past it.
std::optional<std::string_view> next_blank_token(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (pos >= text.size()) return std::nullopt;
    const std::size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        if (!platform::is_white_space(platform::utf8_next(text, at))) break;
        pos = at;
    }
    return text.substr(pos);
}

template <class T>
std::optional<T> parse_unsigned(std::string_view word, bool allow_plus) {
    if (allow_plus && !word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || !is_digit(word.front())) return std::nullopt;
    T value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up: 700x and a number too large for T both give none.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// An optional sign and decimal digits only, fitting the type.
template <class T>
std::optional<T> parse_signed(std::string_view token) {
    std::string_view digits = token;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (!is_digit(c)) return std::nullopt;
    // std::from_chars takes a minus sign but no plus sign. A value outside T gives none, so in
    // sat_tokenize an integer of twenty nines goes on to be read as a real.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    T value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// Lines: up to the next LF, every CR at the end removed.
std::optional<std::string_view> sat_next_line(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// One text of header line 2: an optional '@' (required in the at form), a byte count, one space and
// that many bytes; the rest of the line, trimmed, when fewer remain.
std::optional<std::string> read_header_text(std::string_view line, std::size_t& pos, bool at_form) {
    // Works on a copy of pos and writes it back on success, so after a failure the next call
    // starts at the same place. In "@3 abc @10 xyz" the first call gives abc and the second, with
    // 10 bytes announced and 3 left, gives xyz and moves to the end of the line.
    std::size_t at = pos;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at_form) {
        if (at >= line.size() || line[at] != '@') return std::nullopt;
        ++at;
    }
    const std::size_t digits = at;
    while (at < line.size() && is_digit(line[at]))
        ++at;
    const auto count = parse_unsigned<std::uint64_t>(line.substr(digits, at - digits), false);
    if (!count) return std::nullopt;
    if (at < line.size() && line[at] == ' ') ++at;
    const std::size_t remaining = line.size() - at;
    if (*count <= remaining) {
        const std::string_view text = line.substr(at, static_cast<std::size_t>(*count));
        if (!acis_is_valid_utf8(text)) return std::nullopt;
        pos = at + text.size();
        return std::string(text);
    }
    pos = line.size();
    return std::string(platform::trim_white_space(line.substr(at)));
}

// A product or version that cannot be read leaves its field empty and its text to the next part. A
// date that cannot be read becomes whatever is left of the line, so free text without counts ends
// up whole in the date.
void read_header_line_2(std::string_view line, AcisModel& model) {
    const bool at_form = trim_leading_white_space(line).starts_with('@');
    std::size_t pos = 0;
    if (auto text = read_header_text(line, pos, at_form)) model.product = std::move(*text);
    if (auto text = read_header_text(line, pos, at_form)) model.acis_version = std::move(*text);
    if (auto text = read_header_text(line, pos, at_form)) {
        model.date = std::move(*text);
    } else {
        model.date = std::string(platform::trim_white_space(line.substr(pos)));
    }
}

// Tolerates missing or unreadable words: units and tolerance become 0.000001 and the normal
// tolerance stays absent. The order of the three next_word calls matters, as they share pos.
void sat_parse_units_line(std::string_view line, AcisModel& model) {
    std::size_t pos = 0;
    const auto word_1 = next_word(line, pos);
    const auto word_2 = next_word(line, pos);
    const auto word_3 = next_word(line, pos);
    const auto real = [](const std::optional<std::string_view>& word) -> std::optional<double> {
        return word ? sat_parse_real(*word) : std::nullopt;
    };
    model.units = real(word_1).value_or(0.000001);
    model.tolerance = real(word_2).value_or(0.000001);
    model.normal_tolerance = real(word_3);
}

// The record data as one line: LF and CR removed, except inside the counted strings of version 7
// and later ('@' at a token start, blanks, the count, blanks, that many bytes), which keep their
// bytes as stored so that they still match their counts.
std::string join_record_lines(std::string_view text, bool counted_strings) {
    std::string flat;
    flat.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // An '@' inside a word is an ordinary character; one at the start or after a blank may
        // open a counted string.
        if (c == '@' && counted_strings && (i == 0 || is_blank(text[i - 1]))) {
            std::size_t at = i + 1;
            while (at < text.size() && is_blank(text[at]))
                ++at;
            const std::size_t digits = at;
            std::uint64_t count = 0;
            while (at < text.size() && is_digit(text[at])) {
                const auto digit = static_cast<std::uint64_t>(text[at] - '0');
                // Saturates at the largest value instead of wrapping, so a huge count is later
                // clipped to the remaining text.
                count = count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
                            ? std::numeric_limits<std::uint64_t>::max()
                            : count * 10 + digit;
                ++at;
            }
            if (at > digits && (at == text.size() || is_blank(text[at]))) {
                while (at < text.size() && is_blank(text[at]))
                    ++at;
                const std::size_t remaining = text.size() - at;
                at += count < remaining ? static_cast<std::size_t>(count) : remaining;
                // Copied unchanged from the '@' on. In "@5 " followed by ab, LF and cd, the LF is
                // one of the five bytes, and dropping it would make the tokenizer take a byte of
                // what follows.
                flat.append(text.substr(i, at - i));
                i = at;
                continue;
            }
        }
        // A line break leaves no blank behind, so a token split over two lines is joined: 12, LF,
        // 34 becomes 1234.
        if (c != '\n' && c != '\r') flat.push_back(c);
        ++i;
    }
    return flat;
}

// Whether a piece between two '#' begins a record: a type name (a letter, then letters, digits, '-'
// and '_') followed by a pointer or an integer, after an optional sequence prefix.
bool piece_starts_record(std::string_view piece) {
    // A '#' can also stand inside a string, and the piece after it then looks unlike a record.
    // Empty pieces count as starts, so they form ranges of their own that parse_records skips.
    std::string_view rest = trim_leading_white_space(piece);
    if (rest.empty() || rest.starts_with("End-of-")) return true;
    // The sequence prefix is a minus sign, digits and white space, as in "-12 body $-1"; a bare
    // minus or digits running into other characters mean no record.
    if (rest.front() == '-') {
        std::size_t at = 1;
        while (at < rest.size() && is_digit(rest[at]))
            ++at;
        if (at == 1 || at == rest.size()) return false;
        std::size_t next = at;
        if (!platform::is_white_space(platform::utf8_next(rest, next))) return false;
        rest = trim_leading_white_space(rest.substr(at));
    }
    std::size_t pos = 0;
    const auto name = next_word(rest, pos);
    if (!name || !is_letter(name->front())) return false;
    for (const char c : *name)
        if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
    const auto second = next_word(rest, pos);
    if (!second) return false;
    // The second word tells a record from prose: "body $-1" passes, "body of text" does not.
    return second->front() == '$' || parse_signed<std::int64_t>(*second).has_value();
}

void parse_records(std::string_view data, AcisModel& model) {
    const bool counted_strings = model.version_major > 6;
    // The texts and pieces below are views into flat, so it must outlive them; the records copy
    // what they keep.
    const std::string flat = join_record_lines(data, counted_strings);
    const std::string_view all(flat);
    // Record texts as ranges of the joined data: a continuation piece with its '#' put back is the
    // data between the two pieces, so every record text is one contiguous range.
    std::vector<std::pair<std::size_t, std::size_t>> texts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hash = all.find('#', start);
        const std::size_t end = hash == std::string_view::npos ? all.size() : hash;
        const std::string_view piece = all.substr(start, end - start);
        if (texts.empty() || piece_starts_record(piece)) {
            texts.emplace_back(start, end);
        } else {
            // Extends the last range over the '#' between them: "body $-1 @3 a#b #" is cut before
            // b, and b is joined again because no second word follows it.
            texts.back().second = end;
        }
        if (hash == std::string_view::npos) break;
        start = hash + 1;
    }
    std::uint32_t counter = 0;
    model.records.reserve(texts.size());  // one per piece at most: bounded by the data
    const auto parse = [&](std::string_view text) {
        auto record = sat_parse_record(text, model.version_major, counter);
        // A text without a type name adds no record, and reading goes on with the next one.
        if (auto* kept = std::get_if<AcisRecord>(&record)) model.records.push_back(std::move(*kept));
    };
    for (const auto& [first, last] : texts) {
        const std::string_view text = platform::trim_white_space(all.substr(first, last - first));
        if (text.empty()) continue;
        if (text.starts_with(END_ACIS) || text.starts_with(END_ASM)) break;
        // The marker can sit in the text of the last record when no '#' closes that record; what
        // precedes it is still parsed.
        if (text.find(END_ACIS) != std::string_view::npos || text.find(END_ASM) != std::string_view::npos) {
            const std::string_view before = platform::trim_white_space(text.substr(0, text.find("End-of-")));
            if (!before.empty()) parse(before);
            break;
        }
        parse(text);
    }
    model.record_count = model.records.size();
}

}  // namespace

std::optional<double> sat_parse_real(std::string_view text) {
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts no plus; a second sign is
    // refused, or +-1 would pass as -1.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<AcisValue> sat_tokenize(SatCursor& cursor) {
    const std::string_view text = cursor.text;
    std::size_t& pos = cursor.pos;
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (pos >= text.size()) return std::nullopt;
    const char first = text[pos];
    // Before version 7 an '@' has no special meaning and the token falls through to a plain word.
    if (first == '@' && cursor.counted_strings) {
        ++pos;
        const auto count_token = next_blank_token(text, pos);
        const std::uint64_t count =
            count_token ? parse_unsigned<std::uint64_t>(*count_token, false).value_or(0) : 0;
        while (pos < text.size() && is_blank(text[pos]))
            ++pos;
        const std::size_t remaining = text.size() - pos;
        if (count > remaining) {
            const std::string_view rest = platform::trim_white_space(text.substr(pos));
            pos = text.size();
            return AcisText{std::string(rest)};
        }
        std::size_t end = pos + static_cast<std::size_t>(count);
        // A count that ends inside a character takes that character whole.
        for (int extra = 0; extra < 3 && end > pos && end < text.size() &&
                            (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
             ++extra)
            ++end;
        AcisText value{std::string(text.substr(pos, end - pos))};
        pos = end;
        return value;
    }
    // Taken as one character even when more text follows it directly; a '#' further inside a word
    // stays part of that word.
    if (first == '#') {
        ++pos;
        return AcisTerminator{};
    }
    if (first == '$') {
        ++pos;
        const auto token = next_blank_token(text, pos);
        // A '$' with nothing after it ends the token stream; an index that does not parse gives
        // -1, the value for no record.
        if (!token) return std::nullopt;
        return AcisPointer{parse_signed<std::int32_t>(*token).value_or(-1)};
    }
    // pos is at a non-blank character, so a token is certain. The order of the tests decides the
    // type: 1 is an integer, 1.0 a real.
    const auto token = *next_blank_token(text, pos);
    if (const auto integer = parse_signed<std::int64_t>(token)) return AcisInteger{*integer};
    if (const auto real = sat_parse_real(token)) return AcisReal{*real};
    if (token == "T") return AcisTrue{};
    if (token == "F") return AcisFalse{};
    std::string lower(token);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "true") return AcisTrue{};
    if (lower == "false") return AcisFalse{};
    if (lower == "in" || lower == "out" || lower == "single" || lower == "double" || lower == "forward" ||
        lower == "unknown" || lower == "reversed")
        return AcisKeyword{std::move(lower)};
    return AcisWord{std::string(token)};
}

SatRecordResult sat_parse_record(std::string_view text, std::uint32_t version_major, std::uint32_t& counter) {
    const bool from_7 = version_major > 6;
    std::size_t pos = 0;
    AcisRecord record;
    const std::size_t before_prefix = pos;
    const auto first = next_blank_token(text, pos);
    bool prefixed = false;
    if (from_7 && first && first->front() == '-') {
        prefixed = true;
        for (const char c : first->substr(1))
            if (!is_digit(c)) prefixed = false;
    }
    if (prefixed) {
        // "-12 body" gets index 12 and sets the counter to 13 for a following record without a
        // prefix. A number that does not fit 32 bits, or a bare minus, falls back to the counter.
        const auto number = parse_signed<std::int32_t>(*first);
        // Widened before negation, because the smallest 32-bit integer has no positive counterpart
        // in its own type.
        const std::int64_t wide = number ? static_cast<std::int64_t>(*number) : 0;
        record.index = number ? static_cast<std::uint32_t>(wide < 0 ? -wide : wide) : counter;
        counter = record.index + 1;
    } else {
        pos = before_prefix;
        record.index = counter++;
    }
    const auto type_name = next_blank_token(text, pos);
    if (!type_name)
        return SatError{SatError::Kind::MissingEntityType, "missing entity type in: " + std::string(text)};
    record.type_name = std::string(*type_name);

    SatCursor cursor{text, pos, from_7};
    // The token after the type name is used up whatever its kind; one that is neither pointer nor
    // integer leaves the attribute at -1.
    if (auto attribute = sat_tokenize(cursor)) {
        if (const auto* pointer = std::get_if<AcisPointer>(&*attribute)) {
            record.attribute = pointer->index;
        } else if (const auto* integer = std::get_if<AcisInteger>(&*attribute)) {
            record.attribute = static_cast<std::int32_t>(static_cast<std::uint32_t>(integer->value));
        }
    }
    if (from_7) {
        // Looks ahead on a copy: a token that is no integer is left to become the first field.
        std::size_t at = cursor.pos;
        if (const auto token = next_blank_token(text, at)) {
            if (const auto id = parse_signed<std::int64_t>(*token)) {
                record.entity_id = static_cast<std::int32_t>(static_cast<std::uint32_t>(*id));
                cursor.pos = at;
            }
        }
    }
    // The fields are gathered in a scratch list that each thread reuses, then stored at their size.
    static platform::PerThread<std::vector<AcisValue>> scratches;
    std::vector<AcisValue>& scratch = scratches.get();
    scratch.clear();
    while (auto token = sat_tokenize(cursor)) {
        // A '#' within a counted string was already taken with its string; one that starts a token
        // ends the fields, and the rest of the text is ignored.
        if (std::holds_alternative<AcisTerminator>(*token)) break;
        scratch.push_back(std::move(*token));
    }
    record.fields.reserve(scratch.size() + (from_7 ? 0 : 3));
    std::move(scratch.begin(), scratch.end(), std::back_inserter(record.fields));
    if (scratch.capacity() > 4096) scratch = {};
    if (!from_7) acis_upgrade_legacy_fields(record.type_name, record.fields);
    // The text as passed in, prefix included; for old versions the fields can hold placeholders
    // that it does not show.
    record.source_text = std::string(text);
    return record;
}

SatParseResult sat_parse(std::string_view input) {
    const std::string_view text = platform::trim_white_space(input);
    if (text.empty()) return SatError{SatError::Kind::Empty, {}};
    std::size_t pos = 0;
    const std::string_view line_1 = *sat_next_line(text, pos);
    std::size_t word_pos = 0;
    const auto version_word = next_word(line_1, word_pos);
    if (!version_word) return SatError{SatError::Kind::Header, "empty header line"};
    const auto version = parse_unsigned<std::uint32_t>(*version_word, true);
    if (!version) return SatError{SatError::Kind::Header, "invalid version: " + std::string(*version_word)};
    AcisModel model;
    acis_set_version(model, *version);
    const auto word_2 = next_word(line_1, word_pos);
    const auto word_3 = next_word(line_1, word_pos);
    const auto word_4 = next_word(line_1, word_pos);
    static_cast<void>(word_2);  // the header's record count is not kept
    // A first line "700 0 1 0" means version 7.0.0, one body and no history; numbers here that do
    // not parse become 0.
    if (word_3) model.body_count = parse_unsigned<std::uint64_t>(*word_3, false).value_or(0);
    if (word_4) model.has_history = parse_unsigned<std::uint32_t>(*word_4, false).value_or(0) != 0;

    std::size_t records_start = pos;
    std::size_t peek = pos;
    const auto line_2 = sat_next_line(text, peek);
    if (!line_2 || line_2->find('$') != std::string_view::npos) {
        model.units = 0.000001;
        model.tolerance = 0.0000000001;
    } else {
        read_header_line_2(*line_2, model);
        const auto line_3 = sat_next_line(text, peek);
        if (!line_3) return SatError{SatError::Kind::MissingUnitsLine, "missing"};
        sat_parse_units_line(*line_3, model);
        records_start = peek;
    }
    parse_records(text.substr(records_start), model);
    return model;
}

}  // namespace cad
