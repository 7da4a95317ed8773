/*
 * Turns a binary block into the record model by walking a cursor forward over tagged values.
 * sab_parse checks the signature, reads the fixed header words and the tagged header values, then
 * calls sab_parse_record from offset to offset until a marker record or the end of the data.
 * Errors travel back as values in the result variants, so the first failure ends the parse without
 * a model. Legacy placeholders and keyword conversion come last, over the finished records, since
 * they need the version and the full type name.
 */
#include "core/embedded/acis/sab_reader.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string>
#include <string_view>

#include "core/platform/native_thread.h"

namespace cad {

namespace {

constexpr std::string_view ACIS_SIGNATURE = "ACIS BinaryFile";
constexpr std::string_view ASM_SIGNATURE = "ASM BinaryFile";
// The length of the ACIS signature. The ASM one is a character shorter, so in an ASM block one
// more byte lies between the signature and the header words.
constexpr std::size_t HEADER_START = 15;

// A cursor over the block; every read checks the remaining bytes first.
struct SabCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;

    // The offset may lie beyond the end: a block of just the 14 characters of the ASM signature
    // starts its header at 15. Without the comparison the subtraction would wrap to a huge count.
    std::size_t remaining() const { return offset < bytes.size() ? bytes.size() - offset : 0; }
    bool at_end() const { return offset >= bytes.size(); }
    std::uint8_t peek() const { return bytes[offset]; }

    // Little-endian, for widths up to 8. A failed read leaves the offset where it was.
    std::optional<std::uint64_t> read_le(std::size_t width) {
        if (remaining() < width) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t{bytes[offset + i]} << (8 * i);
        offset += width;
        return value;
    }
    // The count is compared in 64 bits before it is narrowed, so an oversized stored length fails
    // here instead of being cut to a small one.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t count) {
        if (remaining() < count) return std::nullopt;
        const auto part = bytes.subspan(offset, static_cast<std::size_t>(count));
        offset += static_cast<std::size_t>(count);
        return part;
    }
};

SabError unexpected_end() {
    return SabError{SabError::Kind::UnexpectedEnd, 0, 0};
}
// Reports the byte under the cursor, so it must be called before the tag is stepped over.
SabError unexpected_tag(const SabCursor& cursor) {
    return cursor.at_end() ? SabError{SabError::Kind::UnexpectedTag, 0, cursor.bytes.size()}
                           : SabError{SabError::Kind::UnexpectedTag, cursor.peek(), cursor.offset};
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The width of the length prefix of a text tag; 0 for other tags.
std::size_t length_width(std::uint8_t tag) {
    switch (tag) {
        case 7:
        case 13:
        case 14:
            return 1;
        case 8:
            return 2;
        case 9:
        case 18:
            return 4;
        default:
            return 0;
    }
}

// A tagged header string (tags 7, 8, 9, 18).
std::variant<std::string, SabError> sab_read_string(SabCursor& cursor) {
    if (cursor.at_end()) return unexpected_tag(cursor);
    const std::uint8_t tag = cursor.peek();
    if (tag != 7 && tag != 8 && tag != 9 && tag != 18) return unexpected_tag(cursor);
    ++cursor.offset;
    // The prefix width follows from the tag: tag 8 followed by 03 00 and three bytes is a string
    // of length 3.
    const auto length = cursor.read_le(length_width(tag));
    if (!length) return unexpected_end();
    const auto text = cursor.take(*length);
    if (!text) return unexpected_end();
    if (!acis_is_valid_utf8(as_text(*text))) return SabError{SabError::Kind::InvalidText, 0, 0};
    return std::string(as_text(*text));
}

// Tag 6 and an f64.
std::variant<double, SabError> sab_read_double(SabCursor& cursor) {
    if (cursor.at_end() || cursor.peek() != 6) return unexpected_tag(cursor);
    ++cursor.offset;
    const auto bits = cursor.read_le(8);
    if (!bits) return unexpected_end();
    return std::bit_cast<double>(*bits);
}

// A name part of tag 13 or 14, the tag already read.
std::variant<std::string_view, SabError> read_name_part(SabCursor& cursor) {
    // The returned view points into the block and stays valid as long as the block's bytes do;
    // sab_parse_record copies it into the name.
    const auto length = cursor.read_le(1);
    if (!length) return unexpected_end();
    const auto text = cursor.take(*length);
    if (!text) return unexpected_end();
    if (!acis_is_valid_utf8(as_text(*text))) return SabError{SabError::Kind::InvalidText, 0, 0};
    return as_text(*text);
}

// The payload width of a fixed-size field tag; none for tags with a length or without payload.
std::optional<std::size_t> fixed_width(std::uint8_t tag) {
    switch (tag) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
        case 5:
        case 21:
            return 4;
        case 6:
        case 23:
            return 8;
        case 19:
        case 20:
            return 24;
        case 22:
            return 16;
        default:
            return std::nullopt;
    }
}

// Appends values until tag 17, which is consumed and not stored. Running out of data between two
// values also ends the record normally, while running out inside a value is an error.
std::optional<SabError> read_fields(SabCursor& cursor, AcisRecord& record) {
    while (!cursor.at_end()) {
        const std::size_t tag_offset = cursor.offset;
        const std::uint8_t tag = cursor.peek();
        ++cursor.offset;
        if (tag == 17) return std::nullopt;
        if (tag == 10) {
            record.fields.emplace_back(AcisFalse{});
        } else if (tag == 11) {
            record.fields.emplace_back(AcisTrue{});
        } else if (tag == 12) {
            const auto value = cursor.read_le(4);
            if (!value) return unexpected_end();
            record.fields.emplace_back(
                AcisPointer{static_cast<std::int32_t>(static_cast<std::uint32_t>(*value))});
        } else if (tag == 15 || tag == 16) {
            record.fields.emplace_back(AcisRaw{tag, {}});
        } else if (const auto width = fixed_width(tag)) {
            const auto payload = cursor.take(*width);
            if (!payload) return unexpected_end();
            record.fields.emplace_back(AcisRaw{tag, {payload->begin(), payload->end()}});
        } else if (const std::size_t prefix = length_width(tag); prefix != 0) {
            // The length prefix is stored with the text: tag 7 with bytes 02 61 62 keeps all
            // three, and sab_tag_payload strips the first.
            const std::size_t start = cursor.offset;
            const auto length = cursor.read_le(prefix);
            if (!length || !cursor.take(*length)) return unexpected_end();
            const auto stored = cursor.bytes.subspan(start, cursor.offset - start);
            record.fields.emplace_back(AcisRaw{tag, {stored.begin(), stored.end()}});
        } else {
            return SabError{SabError::Kind::UnexpectedTag, tag, tag_offset};
        }
    }
    return std::nullopt;
}

bool is_logical(const AcisValue& value) {
    return std::holds_alternative<AcisTrue>(value) || std::holds_alternative<AcisFalse>(value);
}

// Anything but AcisTrue counts as false, so callers check is_logical first. The truth is read
// before the assignment replaces the value.
void to_keyword(AcisValue& value, std::string_view if_true, std::string_view if_false) {
    const bool truth = std::holds_alternative<AcisTrue>(value);
    value = AcisKeyword{std::string(truth ? if_true : if_false)};
}

// Logical fields as the words SAT text carries for them, by record type; the first rule whose name
// condition matches is used.
void sab_logicals_to_keywords(AcisRecord& record) {
    const std::string_view name = record.type_name;
    const std::string_view base = acis_base_name(name);
    auto& fields = record.fields;
    // Applies `rule(n, value)` to the n-th logical (0-based) of the fields.
    const auto each_logical = [&fields](auto rule) {
        // Counts logicals, not field positions, so placeholder pointers and reals inserted for old
        // versions do not shift n.
        std::size_t n = 0;
        for (AcisValue& value : fields)
            if (is_logical(value)) rule(n++, value);
    };
    if (base == "coedge" || base == "edge") {
        each_logical([](std::size_t n, AcisValue& value) {
            if (n == 0) to_keyword(value, "forward", "reversed");
        });
    } else if (base == "face") {
        // A face is addressed from the end: the last two fields are tested on their own, and one
        // that is no logical stays as it is. With True, False at the end the words are forward,
        // double.
        if (fields.size() < 2) return;
        AcisValue& second_last = fields[fields.size() - 2];
        if (is_logical(second_last)) to_keyword(second_last, "forward", "reversed");
        AcisValue& last = fields.back();
        if (is_logical(last)) to_keyword(last, "single", "double");
    } else if (name == "cone-surface") {
        // This case must precede the general surface rule, which would spell the first logical
        // forward_v or reverse_v. Here the third one carries the direction, so True, True, False
        // gives I, I, reversed.
        each_logical([](std::size_t n, AcisValue& value) {
            if (n == 2) {
                to_keyword(value, "forward", "reversed");
            } else {
                to_keyword(value, "I", "F");
            }
        });
    } else if (name.ends_with("-surface")) {
        each_logical([](std::size_t n, AcisValue& value) {
            if (n == 0) {
                to_keyword(value, "forward_v", "reverse_v");
            } else {
                to_keyword(value, "I", "F");
            }
        });
    } else if (name == "ellipse-curve" || name == "straight-curve") {
        each_logical([](std::size_t, AcisValue& value) { to_keyword(value, "I", "F"); });
    } else if (name.ends_with("-curve")) {
        each_logical([](std::size_t n, AcisValue& value) {
            if (n == 0) {
                to_keyword(value, "forward", "reversed");
            } else {
                to_keyword(value, "I", "F");
            }
        });
    }
}

}  // namespace

std::optional<std::span<const std::uint8_t>> sab_tag_payload(std::uint8_t tag,
                                                             std::span<const std::uint8_t> bytes) {
    std::size_t skip = 0;
    switch (tag) {
        case 7:
        case 13:
        case 14:
            skip = 1;
            break;
        case 8:
            skip = 2;
            break;
        case 9:
        case 18:
            skip = 4;
            break;
        default:
            return std::nullopt;
    }
    if (bytes.size() < skip) return std::nullopt;
    return bytes.subspan(skip);
}

// Returns the record as stored: logicals stay AcisTrue and AcisFalse and no legacy placeholders
// are added, since sab_parse does both afterwards. The name comes from tag 14 parts closed by one
// tag 13 part, so ellipse and curve give ellipse-curve with the prefix ellipse.
SabRecordResult sab_parse_record(std::span<const std::uint8_t> bytes, std::size_t offset,
                                 std::uint32_t index) {
    SabCursor cursor{bytes, offset};
    AcisRecord record;
    record.index = index;
    std::string name;
    while (!cursor.at_end() && cursor.peek() == 14) {
        ++cursor.offset;
        auto part = read_name_part(cursor);
        if (auto* error = std::get_if<SabError>(&part)) return *error;
        name.append(std::get<std::string_view>(part));
        name.push_back('-');
    }
    if (cursor.at_end() || cursor.peek() != 13) return unexpected_tag(cursor);
    ++cursor.offset;
    auto last = read_name_part(cursor);
    if (auto* error = std::get_if<SabError>(&last)) return *error;
    name.append(std::get<std::string_view>(last));
    if (const std::size_t dash = name.find('-'); dash != std::string::npos)
        record.name_prefix = name.substr(0, dash);
    record.type_name = std::move(name);
    // A marker has neither attribute nor fields, so the returned offset lies right after its name;
    // bytes that follow are not read as values.
    if (record.type_name == "End-of-ASM-data" || record.type_name == "End-of-ACIS-data")
        return SabRecordParsed{std::move(record), cursor.offset};
    // Attribute and entity id are optional and recognised by their tags. One that is absent stays
    // -1, and the value found in its place is left to the next step.
    if (!cursor.at_end() && cursor.peek() == 12) {
        ++cursor.offset;
        const auto value = cursor.read_le(4);
        if (!value) return unexpected_end();
        record.attribute = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }
    if (!cursor.at_end() && cursor.peek() == 4) {
        ++cursor.offset;
        const auto value = cursor.read_le(4);
        if (!value) return unexpected_end();
        record.entity_id = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }
    // The fields are gathered in a scratch record that each thread reuses, then stored at their size.
    static platform::PerThread<AcisRecord> scratches;
    AcisRecord& scratch = scratches.get();
    // Values of the previous record, moved out or left by an error, are dropped while the capacity
    // stays.
    scratch.fields.clear();
    if (auto error = read_fields(cursor, scratch)) return *error;
    // Room for the three values acis_upgrade_legacy_fields can insert into an edge, so that step
    // needs no reallocation.
    record.fields.reserve(scratch.fields.size() + 3);
    std::move(scratch.fields.begin(), scratch.fields.end(), std::back_inserter(record.fields));
    if (scratch.fields.capacity() > 4096) scratch.fields = {};
    return SabRecordParsed{std::move(record), cursor.offset};
}

SabParseResult sab_parse(std::span<const std::uint8_t> bytes) {
    const std::string_view text = as_text(bytes);
    // A shorter block can pass just as the bare ASM signature; the header read below then reports
    // the end of the data.
    const bool signed_block = bytes.size() >= HEADER_START
                                  ? text.starts_with(ACIS_SIGNATURE) || text.starts_with(ASM_SIGNATURE)
                                  : text == ASM_SIGNATURE;
    if (!signed_block) return SabError{SabError::Kind::BadSignature, 0, 0};
    SabCursor cursor{bytes, HEADER_START};
    std::uint64_t header[4] = {};
    // In order: version, record count, body count, history flag. The record count is kept as the
    // header states it and is not compared with the records read.
    for (auto& value : header) {
        const auto read = cursor.read_le(4);
        if (!read) return unexpected_end();
        value = *read;
    }
    SabParsed parsed;
    AcisModel& model = parsed.model;
    acis_set_version(model, static_cast<std::uint32_t>(header[0]));
    model.record_count = header[1];
    model.body_count = header[2];
    model.has_history = header[3] != 0;
    for (std::string* field : {&model.product, &model.acis_version, &model.date}) {
        auto read = sab_read_string(cursor);
        if (auto* error = std::get_if<SabError>(&read)) return *error;
        *field = std::move(std::get<std::string>(read));
    }
    for (double* field : {&model.units, &model.tolerance}) {
        auto read = sab_read_double(cursor);
        if (auto* error = std::get_if<SabError>(&read)) return *error;
        *field = std::get<double>(read);
    }
    // Records open with tag 13 or 14, so a tag 6 here can belong to nothing but the header.
    if (!cursor.at_end() && cursor.peek() == 6) {
        auto read = sab_read_double(cursor);
        if (auto* error = std::get_if<SabError>(&read)) return *error;
        model.normal_tolerance = std::get<double>(read);
    }
    // At most one record per three bytes (name tag, length, one byte of name): bounded by the data.
    model.records.reserve(std::min<std::size_t>(cursor.remaining() / 3, 1u << 16));
    while (!cursor.at_end()) {
        const std::uint8_t tag = cursor.peek();
        if (tag != 13 && tag != 14) return unexpected_tag(cursor);
        // The index equals the record's position in model.records, which is what pointers refer
        // to.
        auto read = sab_parse_record(bytes, cursor.offset, static_cast<std::uint32_t>(model.records.size()));
        if (auto* error = std::get_if<SabError>(&read)) return *error;
        auto& [record, next] = std::get<SabRecordParsed>(read);
        // Advanced before the marker test, so end_offset includes the marker record.
        cursor.offset = next;
        if (record.type_name == "End-of-ASM-data" || record.type_name == "End-of-ACIS-data") break;
        model.records.push_back(std::move(record));
    }
    parsed.end_offset = cursor.offset < bytes.size() ? cursor.offset : bytes.size();
    const bool legacy = acis_version_number(model) < 700;
    for (AcisRecord& record : model.records) {
        if (legacy) acis_upgrade_legacy_fields(record.type_name, record.fields);
        sab_logicals_to_keywords(record);
    }
    return parsed;
}

}  // namespace cad
