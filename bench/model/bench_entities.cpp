// Copying entities: a large LWPOLYLINE and an INSERT with many attributes.

#include <benchmark/benchmark.h>

#include <string>

#include "core/model/entity.h"

namespace {

// Times copy construction of an Entity for two kinds that hold long vectors, a polyline with
// 10,000 vertices and an insert with 50 attributes. Each benchmark builds its original once before
// the loop, and since the copy dies at the end of every pass, its destruction is timed too.
cad::Entity lwpolyline_with(std::size_t vertices) {
    cad::LwPolyline polyline = cad::default_lwpolyline();
    polyline.common.layer = "Walls";
    for (std::size_t i = 0; i < vertices; ++i)
        polyline.vertices.push_back(
            cad::LwVertex{static_cast<double>(i), static_cast<double>(i % 7), 0.0, 0.0, 0.0, 0});
    return cad::Entity{std::move(polyline)};
}

// The values are 20 or 21 characters long, past the 15 that a libstdc++ string keeps inline, so a
// string holding one needs its own heap block there.
cad::Entity insert_with(std::size_t attributes) {
    cad::Insert insert = cad::new_insert("TITLE_BLOCK", {10, 20, 0});
    for (std::size_t i = 0; i < attributes; ++i) {
        cad::Attribute attribute =
            cad::new_attribute("TAG_" + std::to_string(i), "Value of attribute " + std::to_string(i));
        attribute.common.layer = "Annotations";
        insert.attributes.push_back(std::move(attribute));
    }
    return cad::Entity{std::move(insert)};
}

void BM_CopyLwPolyline10000(benchmark::State& state) {
    const cad::Entity original = lwpolyline_with(10'000);
    for (auto _ : state) {
        cad::Entity copy = original;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyLwPolyline10000);

void BM_CopyInsert50Attributes(benchmark::State& state) {
    const cad::Entity original = insert_with(50);
    for (auto _ : state) {
        cad::Entity copy = original;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyInsert50Attributes);

}  // namespace
