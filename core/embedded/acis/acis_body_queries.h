#pragma once
// What the viewer reads from ACIS data: the centre of a body's points and the translation of its
// transform record; the transform record read and rewritten on a model; and SAT text cut at its
// end-marker line.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded/acis/acis_model.h"
#include "core/geometry/matrix.h"

namespace cad {

// The data of a body as the queries read it: the SAB bytes when binary, else the SAT text.
struct AcisData {
    bool is_binary = false;
    std::string_view sat_text;
    std::span<const std::uint8_t> sab_bytes;
};

// The content of a "transform" record: a point is a row vector times `matrix`, then scaled, then
// moved by `translation`.
struct AcisTransform {
    std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    std::array<double, 3> translation{};
    double scale = 1.0;

    bool operator==(const AcisTransform&) const = default;
};

// The model of a body's data (SAB when binary, else SAT); none for empty data or a parse error.
std::optional<AcisModel> acis_parse_data(const AcisData& data);

// The centre of the box of the body's points under its transform; none without points.
std::optional<Point3> acis_body_center(const AcisData& data);
// The translation of the body's first transform record; none without one.
std::optional<Vector3> acis_body_translation(const AcisData& data);

// The first transform record's 13 numbers; the identity without one or with fewer numbers.
AcisTransform acis_model_transform(const AcisModel& model);
// Writes the first transform record, or appends one (before an end-marker record) that the first
// body record's field 3 points to.
void acis_model_set_transform(AcisModel& model, const std::array<double, 9>& matrix,
                              const std::array<double, 3>& translation, double scale);

// The lines of the text, each ended by LF, up to the first line that begins with an end marker.
std::string sat_text_until_end_marker(std::string_view text);

}  // namespace cad
