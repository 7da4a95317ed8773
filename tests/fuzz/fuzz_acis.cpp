// ACIS data on arbitrary bytes, read as SAT text and as SAB: a model that reads is written as SAT
// text, which reads again; the queries and the transform record never fail.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>

#include "core/embedded/acis/acis_body_queries.h"
#include "core/embedded/acis/sab_reader.h"
#include "core/embedded/acis/sat_reader.h"
#include "core/embedded/acis/sat_writer.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void round_trip(cad::AcisModel model) {
    const std::string text = cad::sat_write(model);
    const auto again = cad::sat_parse(text);
    check(std::holds_alternative<cad::AcisModel>(again));
    cad::acis_model_set_transform(model, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, 1);
    check(cad::acis_model_transform(model).translation[2] == 3);
    const std::string moved = cad::sat_text_until_end_marker(cad::sat_write(model));
    check(std::holds_alternative<cad::AcisModel>(cad::sat_parse(moved)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto sat = cad::sat_parse(text);
    if (auto* model = std::get_if<cad::AcisModel>(&sat)) round_trip(std::move(*model));
    const std::span<const std::uint8_t> bytes(data, size);
    auto sab = cad::sab_parse(bytes);
    if (auto* parsed = std::get_if<cad::SabParsed>(&sab)) {
        check(parsed->end_offset <= size);
        round_trip(std::move(parsed->model));
    }
    static_cast<void>(cad::acis_body_center(cad::AcisData{false, text, {}}));
    static_cast<void>(cad::acis_body_center(cad::AcisData{true, {}, bytes}));
    return 0;
}
