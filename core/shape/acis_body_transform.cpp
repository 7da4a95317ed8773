/*
 * Moves an ACIS body by parsing its data, composing the model's transform with the matrix and
 * writing the model back as SAT text, whichever form it came in. The body is first written to
 * after parsing has succeeded, so the early returns leave it untouched. A process-wide counter
 * records the calls, including those that return early.
 */
#include "core/shape/acis_body_transform.h"

#include <atomic>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sat_writer.h"
#include "core/model/entities/acis_body_data.h"

namespace cad {

namespace {

std::atomic<std::uint64_t> call_count{0};

}  // namespace

AcisTransformOutcome acis_body_transform(AcisBody& body, const Matrix4& m) {
    call_count.fetch_add(1, std::memory_order_relaxed);
    if (body.is_binary) {
        if (body.sab_bytes.value().empty()) return AcisTransformOutcome::NoData;
    } else if (body.sat_text.value().empty()) {
        return AcisTransformOutcome::NoData;
    }
    auto model = acis_parse_data(acis_data_of(body));
    if (!model) return AcisTransformOutcome::Unparsed;

    // Rows of R are the images of the body's axes: each row becomes m3 · (c · row), the translation
    // m3 · t plus m's translation; the old scale is folded into the matrix.
    const AcisTransform old = acis_model_transform(*model);
    std::array<double, 9> matrix{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += m(i, k) * (old.scale * old.matrix[3 * row + k]);
            matrix[3 * row + i] = sum;
        }
    }
    // The old translation goes through m without the old scale, which was applied to the axes
    // alone.
    std::array<double, 3> translation{};
    for (std::size_t i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < 3; ++k)
            sum += m(i, k) * old.translation[k];
        translation[i] = sum + m(i, 3);
    }
    // The scale is written as 1 because the rows already hold it: an old scale of 3 under a
    // doubling m gives axes of length 6, and passing 3 again would make them 18.
    acis_model_set_transform(*model, matrix, translation, 1.0);

    body.sat_text.assign(sat_text_until_end_marker(sat_write(*model)));
    body.sab_bytes.reset();
    body.is_binary = false;
    body.is_text = true;
    body.cached_geometry.clear();
    body.second_body = {};
    body.format_version = 1;
    body.value_1 = 0.0;
    body.value_2 = 0.0;
    body.value_3 = 0.0;
    body.value_4 = 0;
    body.flag = 1;
    return AcisTransformOutcome::Rewritten;
}

std::uint64_t acis_body_transform_call_count() {
    return call_count.load(std::memory_order_relaxed);
}

}  // namespace cad
