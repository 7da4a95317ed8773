/*
 * Answers questions about ACIS bodies from their parsed records: the placement transform, the
 * centre of the body's points and its translation. Data is first parsed as binary or text into one
 * model form, which the queries then search by record type name. The transform is read as a flat
 * run of thirteen numbers however its fields were encoded, and can also be written back into a
 * model. A separate helper cuts SAT text at its end marker without parsing it.
 */
#include "core/embedded/acis/acis_body_queries.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/acis/sat_reader.h"
#include "core/embedded/embedded_bytes.h"

namespace cad {

namespace {

using embedded_bytes::f64_at;

bool is_ascii_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The numbers of a text split at ASCII white space, up to its first word that is no number.
void text_numbers(std::string_view text, std::vector<double>& numbers) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_ascii_space(text[pos]))
            ++pos;
        if (pos >= text.size()) return;
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_space(text[pos]))
            ++pos;
        const auto number = sat_parse_real(text.substr(start, pos - start));
        // Numbers before the stop are kept: "1 0 x 5" adds 1 and 0, and the 5 is not reached.
        if (!number) return;
        numbers.push_back(*number);
    }
}

// Appends the numbers a field brings to the transform record's reading.
void field_numbers(const AcisValue& field, std::vector<double>& numbers) {
    // Decoded fields are taken by type, raw ones by tag and exact size, since the reads below
    // depend on the byte count. Fields of other types, such as pointers, add nothing.
    if (const auto* real = std::get_if<AcisReal>(&field)) {
        numbers.push_back(real->value);
    } else if (const auto* integer = std::get_if<AcisInteger>(&field)) {
        numbers.push_back(static_cast<double>(integer->value));
    } else if (const auto* vector = std::get_if<AcisVector>(&field)) {
        numbers.insert(numbers.end(), vector->components.begin(), vector->components.end());
    } else if (const auto* text = std::get_if<AcisText>(&field)) {
        text_numbers(text->text, numbers);
    } else if (const auto* raw = std::get_if<AcisRaw>(&field)) {
        const std::span<const std::uint8_t> bytes(raw->bytes);
        const std::size_t n = bytes.size();
        if (raw->tag == 5 && n == 4) {
            std::uint32_t bits = 0;
            // Assembled lowest byte first, whatever the machine's own order: 00 00 80 3F gives
            // 0x3F800000, which is 1.0.
            for (std::size_t i = 0; i < 4; ++i)
                bits |= std::uint32_t{bytes[i]} << (8 * i);
            numbers.push_back(static_cast<double>(std::bit_cast<float>(bits)));
        } else if (raw->tag == 6 && n == 8) {
            numbers.push_back(f64_at(bytes, 0));
        } else if ((raw->tag == 19 || raw->tag == 20) && n == 24) {
            for (std::size_t i = 0; i < 3; ++i)
                numbers.push_back(f64_at(bytes, 8 * i));
        } else if (raw->tag == 22 && n == 16) {
            for (std::size_t i = 0; i < 2; ++i)
                numbers.push_back(f64_at(bytes, 8 * i));
        } else if (const auto payload = sab_tag_payload(raw->tag, bytes)) {
            // A raw field whose payload is text is read like a text field, but only if it is valid
            // UTF-8.
            const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
            if (acis_is_valid_utf8(text)) text_numbers(text, numbers);
        }
    }
}

// The result points into `model.records`, so adding or removing records makes it invalid.
const AcisRecord* first_named(const AcisModel& model, std::string_view name) {
    for (const AcisRecord& record : model.records)
        if (record.type_name == name) return &record;
    return nullptr;
}

// A point record's position: its last vector, else its last tag-19 position, else its last three
// real or integer fields.
std::optional<std::array<double, 3>> point_position(const AcisRecord& record) {
    // Each search runs from the back, so the last match wins and leading fields, such as
    // references, do not get in the way.
    for (auto it = record.fields.rbegin(); it != record.fields.rend(); ++it)
        if (const auto* vector = std::get_if<AcisVector>(&*it)) return vector->components;
    for (auto it = record.fields.rbegin(); it != record.fields.rend(); ++it) {
        const auto* raw = std::get_if<AcisRaw>(&*it);
        if (raw && raw->tag == 19 && raw->bytes.size() == 24) {
            const std::span<const std::uint8_t> bytes(raw->bytes);
            return std::array<double, 3>{f64_at(bytes, 0), f64_at(bytes, 8), f64_at(bytes, 16)};
        }
    }
    std::array<double, 3> last{};
    std::size_t found = 0;
    for (auto it = record.fields.rbegin(); it != record.fields.rend() && found < 3; ++it) {
        if (const auto* real = std::get_if<AcisReal>(&*it)) {
            // Filled from the end to keep the fields' order: from 7, 1.5, 2, 3.5 the values 3.5, 2
            // and 1.5 go to places 2, 1 and 0, and the 7 is not used.
            last[2 - found++] = real->value;
        } else if (const auto* integer = std::get_if<AcisInteger>(&*it)) {
            last[2 - found++] = static_cast<double>(integer->value);
        }
    }
    if (found < 3) return std::nullopt;
    return last;
}

}  // namespace

// Empty data and data that fails to parse give the same empty result, so callers cannot tell them
// apart. The model is moved out of the parse result, not copied.
std::optional<AcisModel> acis_parse_data(const AcisData& data) {
    if (data.is_binary) {
        if (data.sab_bytes.empty()) return std::nullopt;
        auto parsed = sab_parse(data.sab_bytes);
        if (auto* ok = std::get_if<SabParsed>(&parsed)) return std::move(ok->model);
        return std::nullopt;
    }
    if (data.sat_text.empty()) return std::nullopt;
    auto parsed = sat_parse(data.sat_text);
    if (auto* model = std::get_if<AcisModel>(&parsed)) return std::move(*model);
    return std::nullopt;
}

// Uses the first transform record: nine matrix values, three for the translation, then the scale.
// With no such record or fewer than thirteen numbers the default `AcisTransform` is returned,
// never a partly filled one.
AcisTransform acis_model_transform(const AcisModel& model) {
    const AcisRecord* record = first_named(model, "transform");
    if (!record) return {};
    std::vector<double> numbers;
    for (const AcisValue& field : record->fields) {
        // Checked between fields, so a vector can carry the count past thirteen; the surplus is
        // ignored.
        if (numbers.size() >= 13) break;
        field_numbers(field, numbers);
    }
    if (numbers.size() < 13) return {};
    AcisTransform transform;
    for (std::size_t i = 0; i < 9; ++i)
        transform.matrix[i] = numbers[i];
    for (std::size_t i = 0; i < 3; ++i)
        transform.translation[i] = numbers[9 + i];
    transform.scale = numbers[12];
    return transform;
}

// Overwrites the fields of the first transform record, or adds a record and links the first body
// to it. The fields are laid out so that `acis_model_transform` reads back the same values.
void acis_model_set_transform(AcisModel& model, const std::array<double, 9>& matrix,
                              const std::array<double, 3>& translation, double scale) {
    std::vector<AcisValue> fields;
    // One pointer, nine matrix values, three translation values, the scale and three integers make
    // 17. The leading pointer yields no number, so the matrix is still read first, and the
    // trailing integers lie beyond the thirteenth number.
    fields.reserve(17);
    fields.emplace_back(AcisPointer{-1});
    for (const double value : matrix)
        fields.emplace_back(AcisReal{value});
    for (const double value : translation)
        fields.emplace_back(AcisReal{value});
    fields.emplace_back(AcisReal{scale});
    fields.emplace_back(AcisInteger{0});
    fields.emplace_back(AcisInteger{0});
    fields.emplace_back(AcisInteger{1});
    for (AcisRecord& record : model.records) {
        if (record.type_name == "transform") {
            // The record keeps its place and index, so references to it stay valid and no body has
            // to be changed.
            record.fields = std::move(fields);
            return;
        }
    }
    // The end marker has to stay last, so it is taken out while the new record is appended. With
    // five records, the marker last, the transform gets position 4 and the marker follows it. The
    // loop must stop after the erase, which invalidates its iterator.
    std::optional<AcisRecord> held_back;
    for (auto it = model.records.begin(); it != model.records.end(); ++it) {
        if (it->type_name.size() > 5 && it->type_name.starts_with("End-of")) {
            held_back = std::move(*it);
            model.records.erase(it);
            break;
        }
    }
    const std::size_t position = model.records.size();
    AcisRecord transform;
    transform.type_name = "transform";
    transform.fields = std::move(fields);
    transform.index = static_cast<std::uint32_t>(position);
    model.records.push_back(std::move(transform));
    for (AcisRecord& record : model.records) {
        if (record.type_name != "body") continue;
        // The link is the record's position in the list. A body with fewer than four fields is
        // left as it is, and later bodies are not linked.
        if (record.fields.size() >= 4) record.fields[3] = AcisPointer{static_cast<std::int32_t>(position)};
        break;
    }
    if (held_back) model.records.push_back(std::move(*held_back));
    // Counts the end marker too, hence after it is put back.
    model.record_count = model.records.size();
}

// The centre of the box around all transformed points, not their average, so many points in one
// corner do not pull it there. Empty if the data has no readable point.
std::optional<Point3> acis_body_center(const AcisData& data) {
    const auto model = acis_parse_data(data);
    if (!model || model->records.empty()) return std::nullopt;
    const AcisTransform t = acis_model_transform(*model);
    constexpr double LARGEST = std::numeric_limits<double>::max();
    // The limits start reversed so that the first number on an axis replaces both.
    std::array<double, 3> low{LARGEST, LARGEST, LARGEST};
    std::array<double, 3> high{-LARGEST, -LARGEST, -LARGEST};
    bool counted = false;
    for (const AcisRecord& record : model->records) {
        if (record.type_name != "point") continue;
        const auto position = point_position(record);
        if (!position) continue;
        counted = true;
        const auto [x, y, z] = *position;
        // The point is multiplied as a row vector, then scaled, then translated. With an identity
        // matrix, scale 2 and translation (10, 0, 0), the point (1, 2, 3) goes to (12, 4, 6).
        const std::array<double, 3> moved{
            ((x * t.matrix[0] + y * t.matrix[3]) + z * t.matrix[6]) * t.scale + t.translation[0],
            ((x * t.matrix[1] + y * t.matrix[4]) + z * t.matrix[7]) * t.scale + t.translation[1],
            ((x * t.matrix[2] + y * t.matrix[5]) + z * t.matrix[8]) * t.scale + t.translation[2]};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // A NaN is skipped on its own axis only. If an axis has nothing else, its untouched
            // limits cancel out and the centre there is 0.
            if (std::isnan(moved[axis])) continue;
            low[axis] = std::min(low[axis], moved[axis]);
            high[axis] = std::max(high[axis], moved[axis]);
        }
    }
    if (!counted) return std::nullopt;
    return Point3{(low[0] + high[0]) * 0.5, (low[1] + high[1]) * 0.5, (low[2] + high[2]) * 0.5};
}

std::optional<Vector3> acis_body_translation(const AcisData& data) {
    const auto model = acis_parse_data(data);
    // The record is looked for separately because `acis_model_transform` returns the default both
    // for a missing record and for one that is too short; only the missing one gives an empty
    // result here.
    if (!model || !first_named(*model, "transform")) return std::nullopt;
    const AcisTransform t = acis_model_transform(*model);
    return Vector3{t.translation[0], t.translation[1], t.translation[2]};
}

// Copies the lines before the end marker and ends each with a plain line feed, also a last line
// that had none: "a\r\nb" becomes "a\nb\n". That added character is the extra one reserved.
// Without a marker the whole text is kept.
std::string sat_text_until_end_marker(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        // Only a carriage return before a line feed is part of the line end; one at the very end
        // of the text is kept.
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("End-of-ACIS-data") || line.starts_with("End-of-ASM-data")) break;
        out += line;
        out.push_back('\n');
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return out;
}

}  // namespace cad
