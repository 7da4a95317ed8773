/*
 * Builds SAT text by appending to one string: three header lines, a line per record, then the end
 * marker. The model's major version picks between two layouts, before 7 and from 7 on, which
 * differ in the record count, the '@' before counted strings, the entity id and the fields
 * written. Reals share one number format, and values still in raw SAB form are turned into text by
 * tag and size. No state is kept between calls.
 */
#include "core/embedded/acis/sat_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/embedded_bytes.h"

namespace cad {

namespace {

// Without a precision, `std::to_chars` gives the shortest digits that read back as the same
// double, whatever the locale. The buffer must hold the longest fixed form: the largest doubles
// take 309 digits and the smallest need over 320 characters of leading zeros and digits, so 400 is
// enough.
std::string chars(double value, std::chars_format format) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

using embedded_bytes::f64_at;

// Tests run from specific to general, each tag paired with the size it needs; a value that matches
// none ends as a tag-and-size mark.
std::string raw_to_text(const AcisRaw& raw) {
    const std::size_t n = raw.bytes.size();
    const auto join = [&raw](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) text.push_back(' ');
            text += acis_shortest_decimal(f64_at(raw.bytes, 8 * i));
        }
        return text;
    };
    // `join` reads 8 bytes at offset 8 * i, so two reals need 16 bytes and three need 24. The size
    // test keeps those reads inside `raw.bytes`.
    if (raw.tag == 22 && n == 16) return join(2);
    if ((raw.tag == 19 || raw.tag == 20) && n == 24) return join(3);
    if (const auto integer = acis_value_as_integer(AcisValue{raw})) return std::to_string(*integer);
    if (raw.tag == 6 && n == 8) return acis_shortest_decimal(f64_at(raw.bytes, 0));
    if (raw.tag == 5 && n == 4) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i)
            bits |= std::uint32_t{raw.bytes[i]} << (8 * i);
        // The float is widened before formatting, so its digits are those of the double: 0.1f
        // comes out as 0.10000000149011612.
        return acis_shortest_decimal(static_cast<double>(std::bit_cast<float>(bits)));
    }
    const bool text_tag =
        raw.tag == 7 || raw.tag == 8 || raw.tag == 9 || raw.tag == 13 || raw.tag == 14 || raw.tag == 18;
    if (text_tag) {
        // A missing payload or invalid UTF-8 falls through to the mark at the end, so broken text
        // never enters the output.
        if (const auto payload = sab_tag_payload(raw.tag, raw.bytes)) {
            const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
            if (acis_is_valid_utf8(text)) {
                if (raw.tag == 13 || raw.tag == 14) return std::string(text);
                // The count is in bytes, not characters, and is taken from the payload alone.
                return "@" + std::to_string(text.size()) + " " + std::string(text);
            }
        }
    }
    if (raw.tag == 15) return "{";
    if (raw.tag == 16) return "}";
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Keeps only the tag in two hex digits and the byte count: tag 200 with 3 bytes gives
    // "<sab:C8:3>".
    std::string text = "<sab:";
    text.push_back(HEX[raw.tag >> 4]);
    text.push_back(HEX[raw.tag & 15]);
    text += ":" + std::to_string(n) + ">";
    return text;
}

// The field position that the older layout lacks, by base name; none for other records.
std::optional<std::size_t> legacy_left_out(std::string_view type_name, std::size_t n) {
    // With no fields, n - 1 below would wrap around to a huge position.
    if (n == 0) return std::nullopt;
    const std::string_view base = acis_base_name(type_name);
    // A lump normally loses field 1, but with a single field the cap gives position 0; the shell
    // case caps position 2 likewise.
    if (base == "lump") return std::min<std::size_t>(1, n - 1);
    if (base == "shell") return std::min<std::size_t>(2, n - 1);
    if (acis_legacy_leading_pointer(base)) return 0;
    return std::nullopt;
}

void write_counted(std::string& out, std::string_view text, bool at_sign) {
    if (at_sign) out.push_back('@');
    out += std::to_string(text.size());
    out.push_back(' ');
    out += text;
}

}  // namespace

std::string acis_shortest_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return chars(value, std::chars_format::fixed);
}

std::string sat_format_real(double value) {
    // Catches negative zero as well, which the fixed format would write as "-0".
    if (value == 0.0) return "0";
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const double magnitude = std::fabs(value);
    // Whole numbers leave here, so the fixed form has no decimal point: 1500.0 gives "1500".
    if (magnitude < 1e15 && std::trunc(value) == value) return chars(value, std::chars_format::fixed);
    // Rebuilds the exponent form by hand because `std::to_chars` writes at least two exponent
    // digits, not three. 0.0005 arrives as "5e-04" and leaves as "5e-004"; 1.5e20 becomes
    // "1.5e+020".
    if (magnitude < 0.001 || magnitude >= 1e15) {
        const std::string shortest = chars(value, std::chars_format::scientific);
        const std::size_t e = shortest.find('e');
        std::string mantissa = shortest.substr(0, e);
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0')
                mantissa.pop_back();
            if (mantissa.back() == '.') mantissa.pop_back();
        }
        std::string_view exponent = std::string_view(shortest).substr(e + 1);
        const bool negative = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        // Leaves at least one digit, then the padding below brings it to three: "04" becomes "4",
        // then "004", while "308" stays as it is.
        while (exponent.size() > 1 && exponent.front() == '0')
            exponent.remove_prefix(1);
        std::string digits(exponent);
        while (digits.size() < 3)
            digits.insert(digits.begin(), '0');
        return mantissa + (negative ? "e-" : "e+") + digits;
    }
    return chars(value, std::chars_format::fixed);
}

// Knows no file version, so counted text gets its '@' here in every case. A vector becomes three
// plain numbers separated by spaces, with no brackets. Each alternative of `AcisValue` needs an
// overload in the visitor.
std::string acis_value_to_sat_text(const AcisValue& value) {
    struct Visitor {
        std::string operator()(const AcisWord& v) const { return v.text; }
        std::string operator()(const AcisKeyword& v) const { return v.text; }
        std::string operator()(const AcisPointer& v) const { return "$" + std::to_string(v.index); }
        std::string operator()(const AcisInteger& v) const { return std::to_string(v.value); }
        std::string operator()(const AcisReal& v) const { return sat_format_real(v.value); }
        std::string operator()(const AcisText& v) const {
            std::string out;
            write_counted(out, v.text, true);
            return out;
        }
        std::string operator()(const AcisVector& v) const {
            return sat_format_real(v.components[0]) + " " + sat_format_real(v.components[1]) + " " +
                   sat_format_real(v.components[2]);
        }
        std::string operator()(const AcisTrue&) const { return "TRUE"; }
        std::string operator()(const AcisFalse&) const { return "FALSE"; }
        std::string operator()(const AcisTerminator&) const { return "#"; }
        std::string operator()(const AcisRaw& v) const { return raw_to_text(v); }
    };
    return std::visit(Visitor{}, value);
}

std::string sat_write(const AcisModel& model) {
    const bool from_7 = model.version_major > 6;
    std::string out;
    out += std::to_string(acis_version_number(model));
    out += ' ';
    // From version 7 on the record count is written as 0, whatever the model holds.
    out += std::to_string(from_7 ? 0 : model.record_count);
    out += ' ';
    out += std::to_string(model.body_count);
    out += model.has_history ? " 1\n" : " 0\n";
    write_counted(out, model.product, from_7);
    out.push_back(' ');
    write_counted(out, model.acis_version, from_7);
    out.push_back(' ');
    write_counted(out, model.date, from_7);
    out.push_back('\n');
    out += sat_format_real(model.units);
    out.push_back(' ');
    out += sat_format_real(model.tolerance);
    // The third number on this line appears only when the model has one; no default is written in
    // its place.
    if (model.normal_tolerance) {
        out.push_back(' ');
        out += sat_format_real(*model.normal_tolerance);
    }
    out.push_back('\n');
    for (const AcisRecord& record : model.records) {
        out += record.type_name;
        out += " $";
        out += std::to_string(record.attribute);
        if (from_7) {
            out.push_back(' ');
            out += std::to_string(record.entity_id);
        }
        // Only the older layout drops a field, and at most one per record.
        const auto left_out = from_7 ? std::nullopt : legacy_left_out(record.type_name, record.fields.size());
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            // An empty optional equals no position, so nothing is skipped when there is no field
            // to leave out.
            if (left_out == i) continue;
            out.push_back(' ');
            const AcisValue& field = record.fields[i];
            if (const auto* real = std::get_if<AcisReal>(&field)) {
                out += sat_format_real(real->value);
            } else if (const auto* text = std::get_if<AcisText>(&field)) {
                // Text is written here rather than through `acis_value_to_sat_text` because the
                // '@' depends on the version: "abc" gives "@3 abc" from 7 on and "3 abc" before.
                write_counted(out, text->text, from_7);
            } else {
                out += acis_value_to_sat_text(field);
            }
        }
        out += " #\n";
    }
    out += "End-of-ACIS-data\n";
    return out;
}

}  // namespace cad
