// Matrix transform throughput per kind (LINE, ARC, TEXT, a 50-vertex LWPOLYLINE, an INSERT with 5
// attributes, a 100-edge HATCH), and the inner step of block expansion: copy every entity of a
// 10,000-entity block and transform the copy.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/entity.h"
#include "core/shape/provided_transforms.h"

namespace cad {
namespace {

// A rotation about a skew axis: repeated application keeps every coordinate bounded.
Matrix4 rigid_matrix() {
    // Keep translation and scale out of this matrix: transform_repeatedly feeds each result back
    // in, so a scale of 1.001 would grow the entity more than 20,000-fold in 10,000 iterations,
    // and a translation would carry it steadily away.
    return rotation_matrix({0.3, -1.0, 0.7}, 0.01);
}

// What a block reference hands its contents: rotation, non-uniform scale and translation.
Matrix4 placement_matrix() {
    // The x and y factors are both 2 and only z differs, so the scale commutes with the rotation
    // about z, and circles in the XY plane stay circles. The translation does not commute with
    // either, so its place in the product matters.
    return matrix4_multiply(matrix4_translation({100, 50, 0}),
                            matrix4_multiply(rotation_matrix({0, 0, 1}, 0.7), matrix4_scale(2, 2, 1)));
}

Line sample_line() {
    Line line = default_line();
    line.start = {1, 2, 0};
    line.end = {4, -1, 0};
    return line;
}

Arc sample_arc() {
    Arc arc = default_arc();
    arc.center = {1, 2, 0};
    arc.radius = 3;
    arc.start_angle = 0.2;
    arc.end_angle = 2.5;
    return arc;
}

Text sample_text() {
    Text text = default_text();
    text.value = "Pump P-101";
    text.insertion = {3, 4, 0};
    text.alignment_point = Point3{5, 4, 0};
    text.height = 2.5;
    return text;
}

// Builds a zigzag with vertices one unit apart in x and y alternating between 0 and 1. Every fifth
// vertex carries 0.4 in its third field: vertex 5 is {5, 1, 0.4, 0, 0, 0}. A count of 50 gives ten
// such vertices, a count of 8 gives two (0 and 5).
LwPolyline sample_lwpolyline(std::size_t count) {
    LwPolyline poly = default_lwpolyline();
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = static_cast<double>(i);
        poly.vertices.push_back({x, (i % 2 == 0) ? 0.0 : 1.0, (i % 5 == 0) ? 0.4 : 0.0, 0, 0, 0});
    }
    return poly;
}

// The attributes share one tag and are stacked downwards one unit apart. With five of them the
// values run from V-100 to V-104 and y runs from 20 to 16.
Insert sample_insert(std::size_t attributes) {
    Insert insert = new_insert("VALVE", {10, 20, 0});
    insert.rotation = 0.3;
    for (std::size_t i = 0; i < attributes; ++i) {
        Attribute attribute = new_attribute("TAG", "V-10" + std::to_string(i));
        attribute.insertion = {10, 20 - static_cast<double>(i), 0};
        attribute.alignment_point = attribute.insertion;
        insert.attributes.push_back(attribute);
    }
    return insert;
}

// Cycles through line, arc and ellipse edges, so 100 edges are 34 lines, 33 arcs and 33 ellipses.
// The edges do not join into one outline; they are here to give the transform a mix of edge types.
Hatch sample_hatch(std::size_t edges) {
    Hatch hatch = default_hatch();
    hatch.pattern_name = "ANSI31";
    hatch.solid_fill = false;
    HatchPatternLine line;
    line.angle = 0.785;
    line.offset = {-0.1, 0.1};
    line.dash_lengths = {0.5, -0.25};
    hatch.pattern_lines = {line, line};
    HatchBoundaryPath path;
    for (std::size_t i = 0; i < edges; ++i) {
        const auto x = static_cast<double>(i);
        switch (i % 3) {
            case 0:
                path.edges.push_back(HatchLineEdge{{x, 0}, {x + 1, 0}});
                break;
            case 1:
                path.edges.push_back(HatchArcEdge{{x, 0}, 0.5, 0.0, 1.5, true});
                break;
            default:
                path.edges.push_back(HatchEllipseEdge{{x, 0}, {1, 0.5}, 0.4, 0.0, 2.0, true});
                break;
        }
    }
    hatch.boundary_paths = {path};
    hatch.seed_points = {{0.5, 0.5}};
    return hatch;
}

// Takes the entity by value, so each run works on its own copy and the sample is built before
// timing starts. Inside the loop the transform is applied in place, each pass starting from the
// previous result, so no copy is timed.
void transform_repeatedly(benchmark::State& state, Entity entity) {
    const Matrix4 m = rigid_matrix();
    for (auto _ : state) {
        transform_entity(entity, m);
        benchmark::DoNotOptimize(entity);
    }
    // One item is one whole entity, whatever its size: a 50-vertex polyline counts the same as a
    // line.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_TransformLine(benchmark::State& state) {
    transform_repeatedly(state, sample_line());
}
void BM_TransformArc(benchmark::State& state) {
    transform_repeatedly(state, sample_arc());
}
void BM_TransformText(benchmark::State& state) {
    transform_repeatedly(state, sample_text());
}
void BM_TransformLwPolyline50(benchmark::State& state) {
    transform_repeatedly(state, sample_lwpolyline(50));
}
void BM_TransformInsert5Attributes(benchmark::State& state) {
    transform_repeatedly(state, sample_insert(5));
}
void BM_TransformHatch100Edges(benchmark::State& state) {
    transform_repeatedly(state, sample_hatch(100));
}
BENCHMARK(BM_TransformLine);
BENCHMARK(BM_TransformArc);
BENCHMARK(BM_TransformText);
BENCHMARK(BM_TransformLwPolyline50);
BENCHMARK(BM_TransformInsert5Attributes);
BENCHMARK(BM_TransformHatch100Edges);

// A block of 10,000 entities of the kinds block definitions hold most.
std::vector<Entity> sample_block() {
    std::vector<Entity> block;
    block.reserve(10000);
    // Eight entities form one cycle, three of them lines. Over 10,000 entities that makes 3,750
    // lines and 1,250 each of arcs, texts, polylines, inserts and hatches.
    for (std::size_t i = 0; i < 10000; ++i) {
        switch (i % 8) {
            case 0:
            case 1:
            case 2:
                block.emplace_back(sample_line());
                break;
            case 3:
                block.emplace_back(sample_arc());
                break;
            case 4:
                block.emplace_back(sample_text());
                break;
            case 5:
                block.emplace_back(sample_lwpolyline(8));
                break;
            case 6:
                block.emplace_back(sample_insert(1));
                break;
            default:
                block.emplace_back(sample_hatch(4));
                break;
        }
    }
    return block;
}

void BM_CopyAndTransformBlock10000(benchmark::State& state) {
    const std::vector<Entity> block = sample_block();
    const Matrix4 m = placement_matrix();
    for (auto _ : state) {
        for (const Entity& entity : block) {
            // The copy is part of what is timed. It also keeps the block unchanged between passes:
            // placement_matrix doubles x and y sizes, so transforming in place would overflow a
            // double after roughly a thousand passes.
            Entity copy = entity;
            transform_entity(copy, m);
            benchmark::DoNotOptimize(copy);
        }
    }
    // Counts entities, not passes, so the rate can be set beside those of the single-entity
    // benchmarks.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_CopyAndTransformBlock10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cad
