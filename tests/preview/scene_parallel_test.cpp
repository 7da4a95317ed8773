// The model-space pass drawn on work pools of 2 to 8 threads gives the snapshot of the pass on one
// thread, byte for byte: on every corpus drawing, on drawings of many kinds built in memory, and
// when a budget (scene bytes, hatch work, block copies) cuts the drawing short part-way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/platform/work_pool.h"
#include "core/preview/build.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_walk.h"
#include "core/search/free_search.h"
#include "tests/preview/hatch_support.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/dxf_read_identity.h"
#include "tests/support/electrical_drawing.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

// The first difference between two arrays of plain records, compared byte for byte.
template <class T, class A>
std::string parallel_scene_array_difference(const char* what, const std::vector<T, A>& expected,
                                            const std::vector<T, A>& actual) {
    if (expected.size() != actual.size()) {
        return std::string(what) + ": " + std::to_string(expected.size()) + " expected, " +
               std::to_string(actual.size()) + " drawn";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0)
            return std::string(what) + " " + std::to_string(i);
    }
    return {};
}

bool parallel_scene_same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The first difference between two snapshots (every array, the styles, the notifications in order
// and the extents to the bit), or empty when they are the same.
std::string parallel_snapshot_difference(const PreviewSnapshot& e, const PreviewSnapshot& a) {
    const std::string parts[] = {
        parallel_scene_array_difference("segments", e.segments, a.segments),
        parallel_scene_array_difference("texts", e.texts, a.texts),
        parallel_scene_array_difference("text anchors", e.text_anchors, a.text_anchors),
        parallel_scene_array_difference("text pool", e.text_pool, a.text_pool),
        parallel_scene_array_difference("layers", e.layers, a.layers),
        parallel_scene_array_difference("layer names", e.layer_names, a.layer_names),
        parallel_scene_array_difference("fills", e.fills, a.fills),
        parallel_scene_array_difference("fill vertices", e.fill_vertices, a.fill_vertices),
        parallel_scene_array_difference("image placements", e.image_placements, a.image_placements),
        parallel_scene_array_difference("placement images", e.placement_images, a.placement_images),
        parallel_scene_array_difference("line patterns", e.line_patterns, a.line_patterns),
        parallel_scene_array_difference("line pattern elements", e.line_pattern_elements,
                                        a.line_pattern_elements),
        parallel_scene_array_difference("masks", e.masks, a.masks),
        parallel_scene_array_difference("infinite lines", e.infinite_lines, a.infinite_lines),
        parallel_scene_array_difference("curves", e.curves, a.curves),
        parallel_scene_array_difference("entity records", e.entity_records, a.entity_records),
    };
    for (const std::string& part : parts) {
        if (!part.empty()) return part;
    }
    if (e.images.size() != a.images.size()) return "image count";
    for (std::size_t i = 0; i < e.images.size(); ++i) {
        if (e.images[i].pixels != a.images[i].pixels || e.images[i].width != a.images[i].width ||
            e.images[i].height != a.images[i].height) {
            return "image " + std::to_string(i);
        }
    }
    if (e.images_not_shown != a.images_not_shown) return "images not shown";
    if (e.display_flags != a.display_flags) return "display flags";
    if (e.text_styles.size() != a.text_styles.size()) return "text style count";
    for (const auto& [key, style] : e.text_styles) {
        const auto found = a.text_styles.find(key);
        if (found == a.text_styles.end()) return "text style " + std::to_string(key) + " missing";
        if (std::memcmp(&style, &found->second, sizeof(style)) != 0)
            return "text style " + std::to_string(key);
    }
    if (e.notifications.entries != a.notifications.entries) return "notifications";
    if (!parallel_scene_same_bits(e.min_x, a.min_x) || !parallel_scene_same_bits(e.min_y, a.min_y) ||
        !parallel_scene_same_bits(e.max_x, a.max_x) || !parallel_scene_same_bits(e.max_y, a.max_y)) {
        return "extents";
    }
    return {};
}

std::string parallel_extents_difference(const SceneExtents& e, const SceneExtents& a) {
    const bool same =
        parallel_scene_same_bits(e.min_x, a.min_x) && parallel_scene_same_bits(e.min_y, a.min_y) &&
        parallel_scene_same_bits(e.max_x, a.max_x) && parallel_scene_same_bits(e.max_y, a.max_y);
    return same ? std::string() : "content extents";
}

// One walk's whole result: snapshot, both content extents and the spent flag.
std::string parallel_walk_difference(const SceneBuildResult& e, const SceneBuildResult& a) {
    std::string difference = parallel_snapshot_difference(e.snapshot, a.snapshot);
    if (difference.empty()) difference = parallel_extents_difference(e.content_extents, a.content_extents);
    if (difference.empty()) {
        difference =
            parallel_extents_difference(e.model_space_content_extents, a.model_space_content_extents);
    }
    if (difference.empty() && e.budget_spent != a.budget_spent) difference = "budget spent";
    return difference;
}

// The pools of 2 to 8 threads (one thread draws on the caller alone).
std::vector<platform::WorkPool*> parallel_scene_pools() {
    std::vector<platform::WorkPool*> pools;
    for (platform::WorkPool* pool : test::dxf_identity_pools()) {
        if (pool->thread_count() > 1) pools.push_back(pool);
    }
    return pools;
}

// Every walk option with each pool against the same walk on the calling thread. The drawings here
// are far lighter than a pass worth the pool, so the pool takes them whatever they weigh unless the
// options ask for a least weight. Gives the walk on the calling thread.
SceneBuildResult expect_walks_match(const Document& document, const SceneClipBox& clip,
                                    SceneWalkOptions options, const std::string& label,
                                    std::uint64_t pool_min_weight = 0) {
    options.pool = nullptr;
    SceneBuildResult expected = build_display_scene(document, clip, options);
    options.pool_min_weight = pool_min_weight;
    for (platform::WorkPool* pool : parallel_scene_pools()) {
        options.pool = pool;
        const SceneBuildResult actual = build_display_scene(document, clip, options);
        EXPECT_EQ(parallel_walk_difference(expected, actual), "")
            << label << " on " << pool->thread_count() << " threads";
    }
    return expected;
}

// --- Drawings built in memory, like the generated benchmark mixes ---------------------------------

template <class Kind>
void parallel_scene_add_on(Document& document, const std::string& layer_name, Kind record) {
    record.common.layer = layer_name;
    add(document, std::move(record));
}

Attribute parallel_scene_attribute(const std::string& value, double x, double y) {
    Attribute attribute;
    attribute.text.value = value;
    attribute.text.insertion = {x, y, 0.0};
    attribute.text.height = 1.0;
    return attribute;
}

// The mix of a wiring drawing: lines, texts of every alignment, MTEXT, references with attributes
// to a block of a circle, a line and an arc, bulged LWPOLYLINEs, on table layers, on layers the
// table lacks (new rows made during the pass), on an off layer and invisible.
Document parallel_basic_mix(int rows) {
    Document document = drawing();
    document.layers.insert_new(layer("WIRES"));
    document.layers.insert_new(layer("TEXT"));
    LayerRecord off = layer("HIDDEN");
    off.is_off = true;
    document.layers.insert_new(off);
    const Handle terminal = new_block(document, "TERMINAL");
    Circle circle = default_circle();
    circle.radius = 0.5;
    add_to(document, terminal, circle);
    Line stub = line(0, 0, 2, 0);
    stub.common.layer = "0";
    add_to(document, terminal, stub);
    Arc arc = default_arc();
    arc.radius = 1.0;
    arc.end_angle = 2.0;
    add_to(document, terminal, arc);
    Text inner = text("T", 0, 1);
    add_to(document, terminal, inner);
    for (int row = 0; row < rows; ++row) {
        const double y = 3.0 * row;
        parallel_scene_add_on(document, "WIRES", line(0, y, 40, y));
        Text label = text("W" + std::to_string(row), 1, y + 0.2, 0.8);
        label.text.horizontal_alignment = static_cast<std::uint8_t>(row % 6);
        label.alignment_point = Point3{2, y + 0.2, 0};
        parallel_scene_add_on(document, "TEXT", label);
        Insert insert;
        insert.block_name = "TERMINAL";
        insert.insertion = {42, y, 0};
        insert.rotation = 0.1 * (row % 7);
        insert.scale_x = row % 5 == 0 ? 2.0 : 1.0;
        insert.attributes.push_back(parallel_scene_attribute("X" + std::to_string(row), 43, y));
        insert.attributes.push_back(parallel_scene_attribute("%%c" + std::to_string(row), 44, y));
        // Every 13th row on a layer of its own that the table lacks.
        insert.common.layer = row % 13 == 0 ? "NEW" + std::to_string(row % 39) : "0";
        add(document, insert);
        LwPolyline cell = default_lwpolyline();
        for (int k = 0; k < 20; ++k)
            cell.vertices.push_back(LwVertex{50.0 + k, y + (k % 2), k % 3 == 0 ? 0.4 : 0.0, 0.0, 0.0, 0});
        cell.common.layer = row % 17 == 0 ? "HIDDEN" : "WIRES";
        add(document, cell);
        if (row % 10 == 0) {
            MText note = default_mtext();
            note.contents = "\\A1;row\\P{\\H2;" + std::to_string(row) + "}";
            note.insertion = {80, y, 0};
            note.height = 1.0;
            add(document, note);
        }
        if (row % 11 == 0) {
            Line hidden = line(0, y, 1, y);
            hidden.common.invisible = true;
            add(document, hidden);
        }
    }
    return document;
}

Hatch parallel_scene_hatch(std::vector<HatchBoundaryPath> paths, bool solid) {
    Hatch hatch = default_hatch();
    hatch.boundary_paths = std::move(paths);
    hatch.solid_fill = solid;
    if (!solid) {
        hatch.pattern_name = "ANSI31";
        hatch.pattern_lines = {pattern_line(0.785, 0, 0, -0.2, 0.2),
                               pattern_line(0.0, 0, 0, 0, 0.5, {0.4, -0.2})};
    }
    return hatch;
}

// The mix of fills: solid and pattern hatches over bulged polyline paths and over edge paths of
// every kind, with holes.
Document parallel_fills_mix(int count) {
    Document document = drawing();
    document.layers.insert_new(layer("FILL"));
    for (int i = 0; i < count; ++i) {
        const double x = 12.0 * (i % 40);
        const double y = 12.0 * (i / 40);
        std::vector<HatchPolylineVertex> vertices;
        for (int k = 0; k < 12; ++k) {
            const double angle = 2.0 * 3.14159265358979 * k / 12.0;
            vertices.push_back(
                {x + 5 + 4 * std::cos(angle), y + 5 + 4 * std::sin(angle), k % 2 == 0 ? 0.3 : 0.0});
        }
        std::vector<HatchBoundaryPath> paths;
        paths.push_back(boundary_path({polyline_edge(std::move(vertices), true)}, 2));
        if (i % 3 == 0) paths.push_back(rectangle_path(x + 4, y + 4, x + 6, y + 6));
        if (i % 4 == 1) {
            paths = {
                boundary_path({line_edge(x, y, x + 8, y), arc_edge(x + 8, y + 4, 4, -1.5707963, 1.5707963),
                               line_edge(x + 8, y + 8, x, y + 8), line_edge(x, y + 8, x, y)})};
        }
        Hatch hatch = parallel_scene_hatch(std::move(paths), i % 2 == 0);
        hatch.common.layer = i % 9 == 0 ? "SHADE" : "FILL";
        add(document, hatch);
    }
    return document;
}

// References in a grid and nested, with attributes, beside texts: most of the drawing is block
// contents.
Document parallel_blocks_mix(int count) {
    Document document = drawing();
    const Handle leaf = new_block(document, "LEAF");
    add_to(document, leaf, line(0, 0, 1, 1));
    Circle circle = default_circle();
    circle.radius = 0.3;
    add_to(document, leaf, circle);
    add_to(document, leaf, parallel_scene_hatch({rectangle_path(0, 0, 1, 1)}, true));
    const Handle outer = new_block(document, "OUTER");
    Insert inner;
    inner.block_name = "LEAF";
    inner.column_count = 3;
    inner.row_count = 2;
    inner.column_spacing = 2;
    inner.row_spacing = 2;
    add_to(document, outer, inner);
    add_to(document, outer, text("OUT", 0, -1));
    for (int i = 0; i < count; ++i) {
        Insert insert;
        insert.block_name = i % 4 == 0 ? "LEAF" : "OUTER";
        insert.insertion = {10.0 * (i % 50), 10.0 * (i / 50), 0};
        insert.attributes.push_back(parallel_scene_attribute("A" + std::to_string(i), 0, 0));
        add(document, insert);
        add(document, text("T" + std::to_string(i), 10.0 * (i % 50), 10.0 * (i / 50) - 2));
    }
    return document;
}

// The mix of points, solids, multilines, meshes, wipeouts and tolerances, with infinite lines in
// model space and inside references (those runs are drawn again on the walk, which keeps the lines).
Document parallel_kinds_mix(int count) {
    Document document = drawing();
    document.header.pdmode = 35;
    document.header.pdsize = 0.5;
    const Handle guide = new_block(document, "GUIDE");
    XLine inside;
    static_cast<RayLine&>(inside) = new_ray_or_xline({0, 0, 0}, {1, 1, 0});
    add_to(document, guide, inside);
    add_to(document, guide, line(0, 0, 1, 0));
    for (int i = 0; i < count; ++i) {
        const double x = 10.0 * (i % 40);
        const double y = 10.0 * (i / 40);
        Point point = default_point();
        point.location = {x, y, 0};
        add(document, point);
        add(document, new_solid({x, y, 0}, {x + 2, y, 0}, {x, y + 2, 0}, {x + 2, y + 2, 0}));
        MLine mline = default_mline();
        MLineVertex a;
        a.position = {x, y + 3, 0};
        a.direction = {1, 0, 0};
        a.miter_direction = {0, 1, 0};
        MLineVertex b = a;
        b.position = {x + 5, y + 3, 0};
        mline.vertices = {a, b};
        add(document, mline);
        PolygonMesh grid = default_polygon_mesh();
        grid.m_count = 2;
        grid.n_count = 2;
        for (const Point3& p :
             {Point3{x, y + 5, 0}, Point3{x + 1, y + 5, 0}, Point3{x, y + 6, 0}, Point3{x + 1, y + 6, 0}}) {
            MeshVertex v;
            v.location = p;
            grid.vertices.push_back(v);
        }
        add(document, grid);
        if (i % 7 == 0) {
            Ray ray;
            static_cast<RayLine&>(ray) = new_ray_or_xline({x, y, 0}, {0, 1, 0});
            add(document, ray);
        }
        if (i % 11 == 0) add(document, new_insert("GUIDE", {x, y, 0}));
        if (i % 13 == 0) {
            Wipeout wipeout = default_wipeout();
            wipeout.insertion = {x + 1, y + 1, 0};
            wipeout.u_vector = {3, 0, 0};
            wipeout.v_vector = {0, 3, 0};
            add(document, wipeout);
        }
        if (i % 5 == 0) {
            Tolerance tolerance = default_tolerance();
            tolerance.text = "{\\Fgdt;j}%%v0.1%%vA";
            tolerance.insertion = {x + 6, y, 0};
            add(document, tolerance);
            Wipeout wipeout = default_wipeout();
            wipeout.insertion = {x + 6, y + 6, 0};
            add(document, wipeout);
        }
    }
    return document;
}

// Lines, arcs and polylines in linetypes at many scales, their own and through scaled references
// whose block entities are by block, so that each run interns patterns the walk has and others it
// has not, in its own order.
Document parallel_patterns_mix(int count) {
    Document document = drawing();
    for (const char* name : {"DASHED", "DOTS"}) {
        LinetypeRecord record;
        record.name = name;
        for (const double length : {0.5, -0.25, 0.0, -0.25}) {
            LinetypeElement e;
            e.length = length;
            record.elements.push_back(e);
        }
        document.linetypes.insert_or_replace(record);
    }
    const Handle leaf = new_block(document, "LEAF");
    Line by_block = line(0, 0, 1, 1);
    by_block.common.linetype = "ByBlock";
    add_to(document, leaf, by_block);
    Circle circle = default_circle();
    circle.radius = 0.3;
    circle.common.linetype = "DOTS";
    add_to(document, leaf, circle);
    for (int i = 0; i < count; ++i) {
        const double x = 10.0 * (i % 50);
        const double y = 10.0 * (i / 50);
        Line own = line(x, y, x + 5, y);
        own.common.linetype = i % 2 == 0 ? "DASHED" : "DOTS";
        own.common.linetype_scale = 1.0 + (i * 7919) % 97;
        add(document, own);
        LwPolyline polyline = default_lwpolyline();
        for (int k = 0; k < 4; ++k) {
            LwVertex v;
            v.x = x + k;
            v.y = y + 2 + (k % 2);
            v.bulge = k == 1 ? 0.5 : 0.0;
            polyline.vertices.push_back(v);
        }
        polyline.plinegen = i % 3 == 0;
        polyline.common.linetype = "DASHED";
        add(document, polyline);
        Insert insert;
        insert.block_name = "LEAF";
        insert.insertion = {x, y + 5, 0};
        insert.scale_x = 1.0 + i % 13;
        insert.scale_y = i % 5 == 0 ? 2.0 : insert.scale_x;
        insert.common.linetype = "DASHED";
        add(document, insert);
    }
    return document;
}

// The basic mix drawn in the reverse of its stored order, model space and its terminal block each by
// a sort table of its own.
Document parallel_sorted_mix(int rows) {
    Document document = parallel_basic_mix(rows);
    for (const char* name : {"*Model_Space", "TERMINAL"}) {
        const BlockRecord* block = block_record_by_name(document.block_records, name);
        SortEntitiesTable table = new_sort_entities_table();
        table.common.handle = take_handles(document, 1);
        table.block_handle = block->handle;
        const std::vector<Handle>& handles = block->entity_handles;
        for (std::size_t i = 0; i < handles.size(); ++i)
            (void)sort_entities_insert(table, handles[i], Handle{1} << 40 | (handles.size() - i));
        document.objects.insert(table.common.handle, DocObject{std::move(table)});
    }
    return document;
}

struct ParallelMixCase {
    const char* name;
    std::function<Document()> build;
};

const ParallelMixCase PARALLEL_MIX_CASES[] = {
    {"basic", [] { return parallel_basic_mix(2000); }},
    {"fills", [] { return parallel_fills_mix(1000); }},
    {"blocks", [] { return parallel_blocks_mix(1500); }},
    {"kinds", [] { return parallel_kinds_mix(1200); }},
    {"patterns", [] { return parallel_patterns_mix(1500); }},
    {"sorted", [] { return parallel_sorted_mix(2000); }},
};

// The mixes, built once for the suite's process: two cases walk the same drawings.
const std::vector<Document>& parallel_mix_documents() {
    static const std::vector<Document> documents = [] {
        std::vector<Document> built;
        for (const ParallelMixCase& c : PARALLEL_MIX_CASES)
            built.push_back(c.build());
        return built;
    }();
    return documents;
}

TEST(SceneParallel, GeneratedMixesDrawTheSameOnEveryPool) {
    for (std::size_t i = 0; i < std::size(PARALLEL_MIX_CASES); ++i) {
        const ParallelMixCase& c = PARALLEL_MIX_CASES[i];
        const Document& document = parallel_mix_documents()[i];
        // Without a clip box, and with one that culls about half the drawing.
        const SceneBuildResult whole =
            expect_walks_match(document, SceneClipBox{}, SceneWalkOptions{}, c.name);
        const SceneExtents& box = whole.content_extents;
        ASSERT_TRUE(box.all_finite()) << c.name;
        const SceneClipBox half{true, box.min_x, box.min_y, (box.min_x + box.max_x) / 2,
                                (box.min_y + box.max_y) / 2};
        expect_walks_match(document, half, SceneWalkOptions{}, std::string(c.name) + " clipped");
    }
}

// The same with circles, arcs and ellipses drawn in segments (as under a linetype with texts), in
// model space and block copies.
TEST(SceneParallel, CurvesInSegmentsDrawTheSameOnEveryPool) {
    SceneWalkOptions options;
    options.curves = false;
    for (std::size_t i = 0; i < std::size(PARALLEL_MIX_CASES); ++i) {
        const ParallelMixCase& c = PARALLEL_MIX_CASES[i];
        const Document& document = parallel_mix_documents()[i];
        const SceneBuildResult whole =
            expect_walks_match(document, SceneClipBox{}, options, std::string(c.name) + " segments");
        const SceneExtents& box = whole.content_extents;
        ASSERT_TRUE(box.all_finite()) << c.name;
        const SceneClipBox half{true, box.min_x, box.min_y, (box.min_x + box.max_x) / 2,
                                (box.min_y + box.max_y) / 2};
        expect_walks_match(document, half, options, std::string(c.name) + " segments clipped");
    }
}

// Each budget cut short part-way, with and without a clip box: the pools cut at the same place.
TEST(SceneParallel, BudgetsCutShortAtTheSamePlaceOnEveryPool) {
    struct BudgetCase {
        const char* name;
        std::function<Document()> build;
        // Sets the budget from the drawing's unlimited walk.
        std::function<void(SceneWalkOptions&, const SceneBuildResult&)> limit;
        const char* message;
    };
    const BudgetCase cases[] = {
        {"scene bytes, basic", [] { return parallel_basic_mix(1500); },
         [](SceneWalkOptions& o, const SceneBuildResult& r) {
             o.budget_bytes = 4 * r.snapshot.segments.size() * sizeof(SceneSegment) / 10;
         },
         SCENE_BUDGET_MESSAGE},
        {"scene bytes, fills", [] { return parallel_fills_mix(800); },
         [](SceneWalkOptions& o, const SceneBuildResult& r) {
             o.budget_bytes = r.snapshot.fill_vertices.size() * sizeof(SceneFillVertex) / 2 +
                              r.snapshot.segments.size() * sizeof(SceneSegment) / 2;
         },
         SCENE_BUDGET_MESSAGE},
        {"hatch work", [] { return parallel_fills_mix(800); },
         [](SceneWalkOptions& o, const SceneBuildResult&) { o.hatch_work = 200000; }, HATCH_WORK_MESSAGE},
        {"block copies", [] { return parallel_blocks_mix(1500); },
         [](SceneWalkOptions& o, const SceneBuildResult&) { o.expansion_budget = 10000; },
         BLOCK_EXPANSION_MESSAGE},
    };
    for (const BudgetCase& c : cases) {
        const Document document = c.build();
        const SceneBuildResult unlimited = build_display_scene(document, SceneClipBox{});
        SceneWalkOptions options;
        c.limit(options, unlimited);
        // The budget cuts part-way: something is drawn, less than without it, and it is noted.
        const SceneBuildResult cut = build_display_scene(document, SceneClipBox{}, options);
        const std::size_t drawn = cut.snapshot.segments.size() + cut.snapshot.fills.size();
        EXPECT_GT(drawn, 0u) << c.name;
        EXPECT_LT(drawn, unlimited.snapshot.segments.size() + unlimited.snapshot.fills.size()) << c.name;
        bool noted = false;
        for (const Notification& n : cut.snapshot.notifications.entries)
            noted = noted || n.message == c.message;
        EXPECT_TRUE(noted) << c.name;
        expect_walks_match(document, SceneClipBox{}, options, c.name);
        const SceneExtents& box = unlimited.content_extents;
        const SceneClipBox clip{true, box.min_x, box.min_y, (box.min_x + box.max_x) / 2, box.max_y};
        expect_walks_match(document, clip, options, std::string(c.name) + " clipped");
    }
}

// A polyline of `count` vertices that all bulge: one entity that makes thousands of segments.
LwPolyline parallel_scene_bulged_polyline(int count, double y) {
    LwPolyline polyline = default_lwpolyline();
    for (int k = 0; k < count; ++k)
        polyline.vertices.push_back(LwVertex{static_cast<double>(k), y, 0.8, 0.0, 0.0, 0});
    return polyline;
}

// A block "WHEEL" of `circles` circles side by side.
void parallel_scene_wheel(Document& document, int circles) {
    const Handle wheel = new_block(document, "WHEEL");
    for (int k = 0; k < circles; ++k) {
        Circle circle = default_circle();
        circle.center = {1.0 * k, 0.0, 0.0};
        add_to(document, wheel, circle);
    }
}

// The pass goes to the pool only when its weight, each entity counted at most one run's weight,
// reaches the least weight; at the boundary and either side of it the scene is the one thread's.
TEST(SceneParallel, OnlyAPassHeavyEnoughGoesToThePool) {
    struct WeightCase {
        const char* name;
        std::function<void(Document&)> fill;
        // The pass's weight: a line 1 + 1 segment, a circle 1 + 96 (48 in a block, drawn as an
        // ellipse), a text 1 + SCENE_TEXT_WEIGHT, a solid fill its fill vertices, a handle that
        // names nothing 1.
        std::uint64_t weight;
    };
    const WeightCase cases[] = {
        {"lines",
         [](Document& d) {
             for (int i = 0; i < 300; ++i)
                 add(d, line(0, i, 1, i));
         },
         600},
        {"texts and circles",
         [](Document& d) {
             for (int i = 0; i < 40; ++i) {
                 add(d, text("T", 0, i));
                 Circle circle = default_circle();
                 circle.center = {5.0, 1.0 * i, 0.0};
                 add(d, circle);
             }
         },
         40 * (1 + SCENE_TEXT_WEIGHT) + 40 * 97},
        // One polyline of far more than a run's segments counts as one run.
        {"one heavy polyline",
         [](Document& d) {
             add(d, parallel_scene_bulged_polyline(3000, 0.0));
             add(d, line(0, 0, 1, 1));
         },
         SCENE_RUN_WEIGHT + 2},
        // References weigh their block's contents: ten circles each, drawn as ellipses.
        {"references",
         [](Document& d) {
             parallel_scene_wheel(d, 10);
             for (int i = 0; i < 20; ++i) {
                 Insert insert;
                 insert.block_name = "WHEEL";
                 insert.insertion = {0.0, 3.0 * i, 0.0};
                 add(d, insert);
             }
         },
         20 * (1 + 10 * 48)},
        // References to a solid fill weigh its fill vertices too: the path's separator and two for
        // each of the square's four edges.
        {"references to a solid fill",
         [](Document& d) {
             const Handle dot = new_block(d, "DOT");
             add_to(d, dot, parallel_scene_hatch({rectangle_path(0, 0, 1, 1)}, true));
             for (int i = 0; i < 20; ++i) {
                 Insert insert;
                 insert.block_name = "DOT";
                 insert.insertion = {0.0, 3.0 * i, 0.0};
                 add(d, insert);
             }
         },
         20 * (1 + 9)},
    };
    for (const WeightCase& c : cases) {
        Document document = drawing();
        c.fill(document);
        const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
        ASSERT_NE(model_space, nullptr);
        std::vector<Handle> handles = model_space->entity_handles;
        EXPECT_EQ(plan_scene_pass(document, handles, nullptr, {}).pool_weight, c.weight) << c.name;
        handles.push_back(0xFFFFFF);
        EXPECT_EQ(plan_scene_pass(document, handles, nullptr, {}).pool_weight, c.weight + 1) << c.name;
        for (const std::uint64_t least : {c.weight - 1, c.weight, c.weight + 1})
            expect_walks_match(document, SceneClipBox{}, SceneWalkOptions{}, c.name, least);
    }
}

// The plan of a pass looks each entity up once and cuts the pass into runs that end as soon as their
// entities weigh the run weight, or where a piece of the plan ends; each run's estimate is that of
// its entities, and the plan is the same on every pool, the job beside it run once.
TEST(SceneParallel, PlansCutThePassIntoRunsOfTheRunWeight) {
    Document document = drawing();
    parallel_scene_wheel(document, 3);
    // Lines alone first, whose weights reach a run's weight exactly; then texts and references among them.
    for (int i = 0; i < 5000; ++i) {
        add(document, line(0, i, 1, i));
        if (i < 1000) continue;
        if (i % 7 == 0) add(document, text("T" + std::to_string(i), 2, i));
        if (i % 13 == 0) {
            Insert insert;
            insert.block_name = i % 2 == 0 ? "WHEEL" : "wheel";
            insert.insertion = {5.0, 1.0 * i, 0.0};
            add(document, insert);
        }
    }
    const BlockRecord* model_space = block_record_by_name(document.block_records, "*Model_Space");
    ASSERT_NE(model_space, nullptr);
    std::vector<Handle> handles = model_space->entity_handles;
    handles.insert(handles.begin() + 100, 0xFFFFFF);
    ASSERT_GT(handles.size(), SCENE_PLAN_PIECE + 1000);

    const auto same = [](const SceneCapacity& a, const SceneCapacity& b) {
        return a.segments == b.segments && a.texts == b.texts && a.text_units == b.text_units &&
               a.fills == b.fills && a.fill_vertices == b.fill_vertices && a.curves == b.curves;
    };
    const auto weight_of = [&](std::size_t i) -> std::uint64_t {
        const Entity* entity = entity_by_handle(document, handles[i]);
        if (entity == nullptr) return 1;
        return scene_entity_weight(*entity, SceneCapacityEstimator(document).of_entity(*entity));
    };
    for (const std::uint64_t run_weight : {std::uint64_t{64}, SCENE_RUN_WEIGHT}) {
        const ScenePassPlan plan = plan_scene_pass(document, handles, nullptr, {}, false, run_weight);
        ASSERT_EQ(plan.entities.size(), handles.size());
        for (std::size_t i = 0; i < handles.size(); ++i) {
            ASSERT_EQ(plan.entities[i], entity_by_handle(document, handles[i])) << i;
        }
        EXPECT_TRUE(same(plan.capacity, estimate_scene_capacity(document, handles)));
        ASSERT_FALSE(plan.runs.empty());
        std::size_t begin = 0;
        for (const ScenePassRun& run : plan.runs) {
            ASSERT_EQ(run.begin, begin) << run_weight;
            ASSERT_LT(run.begin, run.end) << run_weight;
            std::uint64_t weight = 0;
            for (std::size_t i = run.begin; i + 1 < run.end; ++i)
                weight += weight_of(i);
            EXPECT_LT(weight, run_weight) << "run at " << run.begin << " goes on past its weight";
            const bool piece_end = run.end % SCENE_PLAN_PIECE == 0 || run.end == handles.size();
            if (!piece_end) {
                EXPECT_GE(weight + weight_of(run.end - 1), run_weight) << "run at " << run.begin;
            }
            EXPECT_EQ(run.begin / SCENE_PLAN_PIECE, (run.end - 1) / SCENE_PLAN_PIECE) << run.begin;
            const std::span<const Handle> own(handles.data() + run.begin, run.end - run.begin);
            EXPECT_TRUE(same(run.capacity, estimate_scene_capacity(document, own))) << run.begin;
            begin = run.end;
        }
        EXPECT_EQ(begin, handles.size());
        for (platform::WorkPool* pool : parallel_scene_pools()) {
            int beside = 0;
            const ScenePassPlan on_pool = plan_scene_pass(
                document, handles, pool, [&] { ++beside; }, false, run_weight);
            EXPECT_EQ(beside, 1);
            EXPECT_EQ(on_pool.entities, plan.entities);
            EXPECT_EQ(on_pool.pool_weight, plan.pool_weight);
            ASSERT_EQ(on_pool.runs.size(), plan.runs.size());
            for (std::size_t r = 0; r < plan.runs.size(); ++r) {
                EXPECT_EQ(on_pool.runs[r].begin, plan.runs[r].begin);
                EXPECT_EQ(on_pool.runs[r].end, plan.runs[r].end);
                EXPECT_TRUE(same(on_pool.runs[r].capacity, plan.runs[r].capacity));
            }
        }
    }
}

// Recordings are kept from round to round. A run heavier than its share of the byte budget cannot be
// taken and is drawn again by the walk, which has room for it; the recordings of later rounds start
// empty all the same, and after the shares shrink below what a recording holds its storage is let go.
TEST(SceneParallel, RecordingsKeptFromRoundToRoundStartEmpty) {
    Document document = drawing();
    document.layers.insert_new(layer("NOTES"));
    int row = 0;
    const auto add_texts = [&](int count) {
        for (int i = 0; i < count; ++i, ++row) {
            Text note = text("N" + std::to_string(row), 0, row);
            note.common.layer = row % 7 == 0 ? "LATE" + std::to_string(row % 5) : "NOTES";
            add(document, note);
            if (row % 3 == 0) add(document, line(0, row, 4, row));
        }
    };
    add_texts(1500);
    add(document, parallel_scene_bulged_polyline(4000, -10.0));
    add_texts(3000);
    add(document, parallel_scene_bulged_polyline(4000, -20.0));
    add_texts(4000);

    // The bulges drawn in segments (as under a linetype with texts), so that each polyline weighs.
    SceneWalkOptions in_segments;
    in_segments.curves = false;
    const SceneBuildResult whole = build_display_scene(document, SceneClipBox{}, in_segments);
    const PreviewSnapshot& s = whole.snapshot;
    const std::uint64_t need =
        s.segments.size() * sizeof(SceneSegment) + s.texts.size() * sizeof(SceneText) +
        s.text_anchors.size() * sizeof(SceneTextAnchor) + s.text_pool.size() * sizeof(std::uint16_t) +
        s.layers.size() * sizeof(SceneLayer) + s.layer_names.size() * sizeof(std::uint16_t);
    Document alone = drawing();
    add(alone, parallel_scene_bulged_polyline(4000, -10.0));
    const std::uint64_t polyline_bytes =
        build_display_scene(alone, SceneClipBox{}, in_segments).snapshot.segments.size() *
        sizeof(SceneSegment);
    struct BudgetCase {
        const char* name;
        std::uint64_t budget;
        bool cut;
    };
    // With twice the room the drawing needs, each polyline is more than an eighth of the budget (the
    // share of a run on two threads) and the walk draws it itself; with less than the drawing needs
    // the walk is cut short part-way.
    const BudgetCase cases[] = {{"room for all", 2 * need, false}, {"cut short", need * 3 / 4, true}};
    ASSERT_GT(polyline_bytes, 2 * need / 8);
    for (const BudgetCase& c : cases) {
        SceneWalkOptions options = in_segments;
        options.budget_bytes = c.budget;
        EXPECT_EQ(build_display_scene(document, SceneClipBox{}, options).budget_spent, c.cut) << c.name;
        expect_walks_match(document, SceneClipBox{}, options, c.name);
    }
}

// A run draws its segments straight into a slot of the walk's array sized by the capacity estimate of
// its entities, and moves down to its place once taken. A run that draws fewer than estimated (ends
// beyond the coordinate limit, culled by the clip box) leaves a gap that the runs after it close; one
// that draws more (a pattern hatch is estimated at none) leaves its slot, and so do the runs after
// it, whose places have moved past their slots. Short runs, so that each round holds many of them,
// with room for all and with a budget that refuses a run part-way through a round.
TEST(SceneParallel, RunsDrawnInTheWalksArrayEndWhereTheWalkDrawsThem) {
    struct SlotCase {
        const char* name;
        // The entity drawn after every few lines.
        std::function<void(Document&, int)> add_other;
    };
    const SlotCase cases[] = {
        {"fewer than estimated",
         [](Document& d, int i) {
             Circle circle = default_circle();
             circle.center = {i % 2 == 0 ? 2e300 : 3.0 * i, 0.0, 0.0};
             add(d, circle);
         }},
        {"more than estimated",
         [](Document& d, int i) {
             // Runs of lines alone between them, drawn in their slots.
             if (i % 100 == 4) add(d, parallel_scene_hatch({rectangle_path(i, 0, i + 4, 40)}, false));
         }},
        {"both",
         [](Document& d, int i) {
             if (i % 3 == 0) {
                 add(d, parallel_scene_hatch({rectangle_path(i, 0, i + 4, 4)}, false));
                 return;
             }
             Circle circle = default_circle();
             circle.center = {i % 3 == 1 ? -2e300 : 3.0 * i, 1.0, 0.0};
             add(d, circle);
         }},
    };
    for (const SlotCase& c : cases) {
        Document document = drawing();
        document.layers.insert_new(layer("WIRES"));
        for (int i = 0; i < 600; ++i) {
            Line wire = line(i, 5, i + 1, 9);
            // Layers the table lacks, so that runs make new rows of their own.
            wire.common.layer = i % 11 == 0 ? "NEW" + std::to_string(i % 4) : "WIRES";
            add(document, wire);
            if (i % 5 == 4) c.add_other(document, i);
        }
        const SceneBuildResult whole = build_display_scene(document, SceneClipBox{});
        SceneWalkOptions options;
        options.pool_run_weight = 64;
        expect_walks_match(document, SceneClipBox{}, options, c.name);
        const SceneExtents& box = whole.content_extents;
        const SceneClipBox half{true, box.min_x, box.min_y, (box.min_x + box.max_x) / 2, box.max_y};
        expect_walks_match(document, half, options, std::string(c.name) + " clipped");
        options.budget_bytes = whole.snapshot.segments.size() * sizeof(SceneSegment) / 2;
        ASSERT_TRUE(build_display_scene(document, SceneClipBox{}, options).budget_spent) << c.name;
        expect_walks_match(document, SceneClipBox{}, options, std::string(c.name) + " cut short");
    }
}

// --- Real drawings ----------------------------------------------------------------------------------

// The whole snapshot build (up to three walks, and the redraw with bounded chords) of every corpus
// drawing, DXF and DWG.
TEST(SceneParallel, CorpusSnapshotsAreTheSameOnEveryPool) {
    CAD_REQUIRE_CORPUS(root);
    const std::vector<std::string> paths = test::corpus_drawing_paths(root);
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        const bool dwg = test::is_dwg_path(path);
        Result<DrawingReadResult> read =
            dwg ? read_dwg_drawing(path, DwgProgress{}, 0) : read_dxf_drawing(path);
        if (!read) {
            // Every supported DWG reads; a DXF of the corpus may be one that fails on purpose.
            EXPECT_FALSE(dwg) << path << " does not read";
            continue;
        }
        Document& document = read->document;
        const std::uint64_t budget = SCENE_BUDGET_FLOOR_BYTES;
        const PreviewSnapshot expected = build_display_snapshot(document, budget, nullptr);
        // Every pass takes the pool, however light: corpus drawings weigh far less than the
        // product's threshold.
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            const PreviewSnapshot actual = build_display_snapshot(document, budget, pool, 1);
            EXPECT_EQ(parallel_snapshot_difference(expected, actual), "")
                << path << " on " << pool->thread_count() << " threads";
        }
        // Runs of a few entities each, so that the pass takes many rounds and each round's records
        // are copied while the next one is drawn.
        SceneWalkOptions short_runs;
        short_runs.pool_run_weight = 64;
        expect_walks_match(document, SceneClipBox{}, short_runs, path + " short runs", 1);
        // A budget of a tenth of what the drawing needs cuts it part-way.
        const SceneBuildResult whole = build_display_scene(document, SceneClipBox{});
        SceneWalkOptions tight;
        tight.budget_bytes = whole.snapshot.segments.size() * sizeof(SceneSegment) / 10;
        if (tight.budget_bytes > 0) expect_walks_match(document, SceneClipBox{}, tight, path + " tight");
    }
}

// The first difference between two search states as the front end and the queries see them:
// results, texts, items and their text anchors and scene texts, records, summary and report.
std::string parallel_search_difference(const SearchState& e, const SearchState& a) {
    std::string difference = parallel_scene_array_difference("results", e.results, a.results);
    if (difference.empty())
        difference = parallel_scene_array_difference("result text", e.result_text, a.result_text);
    if (difference.empty()) difference = parallel_scene_array_difference("items", e.items, a.items);
    if (!difference.empty()) return difference;
    if (e.item_text_anchors.size() != a.item_text_anchors.size()) return "item text anchors";
    for (std::size_t i = 0; i < e.item_text_anchors.size(); ++i) {
        const ItemTextAnchor& x = e.item_text_anchors[i];
        const ItemTextAnchor& y = a.item_text_anchors[i];
        if (x.present != y.present || !parallel_scene_same_bits(x.x, y.x) ||
            !parallel_scene_same_bits(x.y, y.y) || x.handle != y.handle || x.root_handle != y.root_handle)
            return "item text anchor " + std::to_string(i);
    }
    if (e.index.records.size() != a.index.records.size()) return "records";
    for (std::size_t i = 0; i < e.index.records.size(); ++i) {
        const SearchRecord& x = e.index.records[i];
        const SearchRecord& y = a.index.records[i];
        if (x.key != y.key || x.text != y.text || x.more != y.more || x.kind != y.kind)
            return "record " + std::to_string(i);
    }
    if (std::memcmp(&e.load_summary, &a.load_summary, sizeof(ReadSummary)) != 0) return "load summary";
    if (e.report.failure_messages != a.report.failure_messages) return "failure messages";
    return {};
}

// The open builds the search index beside the scene on a pool of more than one thread (and before
// it when the scene moves blocks to their base points): the snapshot and its search state are those
// of the open on one thread, for every corpus DXF drawing, the DWG forms of the example drawing and a
// wiring drawing.
TEST(SceneParallel, OpenOnEveryPoolGivesTheSameSearchState) {
    std::vector<std::string> paths;
    TempFolder folder;
    {
        std::vector<test::DxfTestPair> blocks;
        std::vector<test::DxfTestPair> entities;
        test::ranking_drawing_pairs(blocks, entities);
        std::string error;
        const std::vector<std::uint8_t> bytes =
            test::write_electrical_drawing(blocks, entities, test::ElectricalForm::AsciiUtf8, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        paths.push_back(utf8_of(folder.write("wiring.dxf", std::string(bytes.begin(), bytes.end()))));
    }
    if (const std::optional<std::filesystem::path> root = test::corpus_root()) {
        for (const std::filesystem::path& path : test::corpus_dxf_files(*root)) {
            const std::u8string u8 = path.u8string();
            paths.emplace_back(u8.begin(), u8.end());
        }
        // The DWG forms of the example drawing.
        for (const std::string& path : test::supported_corpus_dwgs(*root)) {
            if (path.starts_with("example_")) {
                const std::u8string u8 = (*root / path).u8string();
                paths.emplace_back(u8.begin(), u8.end());
            }
        }
    }
    platform::WorkPool one(1);
    for (const std::string& path : paths) {
        PreviewBuildOptions alone;
        alone.pool = &one;
        const PreviewBuildResult expected = build_preview_with(path, nullptr, alone);
        for (platform::WorkPool* pool : test::dxf_identity_pools()) {
            PreviewBuildOptions options;
            options.pool = pool;
            const PreviewBuildResult actual = build_preview_with(path, nullptr, options);
            ASSERT_EQ(expected.index(), actual.index()) << path;
            if (const auto* message = std::get_if<std::string>(&expected)) {
                EXPECT_EQ(*message, std::get<std::string>(actual)) << path;
                continue;
            }
            const PreviewSnapshot& e = std::get<PreviewSnapshot>(expected);
            const PreviewSnapshot& a = std::get<PreviewSnapshot>(actual);
            EXPECT_EQ(parallel_snapshot_difference(e, a), "") << path << " on " << pool->thread_count();
            ASSERT_NE(e.search_state, nullptr) << path;
            ASSERT_NE(a.search_state, nullptr) << path;
            EXPECT_EQ(parallel_search_difference(*e.search_state, *a.search_state), "")
                << path << " on " << pool->thread_count();
            EXPECT_TRUE(e.search_item_texts == a.search_item_texts) << path << " on " << pool->thread_count();
        }
    }
}

// The preview's open with a pool of its own gives the snapshot of the open on the shared pool.
TEST(SceneParallel, OpenOnAPoolOfItsOwnGivesTheSameSnapshot) {
    CAD_REQUIRE_CORPUS(root);
    const std::filesystem::path path = root / "example_2000.dxf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "absent: " << path;
    const std::u8string u8 = path.u8string();
    const std::string utf8(u8.begin(), u8.end());
    const PreviewBuildResult shared = build_preview(utf8, nullptr);
    ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(shared));
    for (platform::WorkPool* pool : test::dxf_identity_pools()) {
        PreviewBuildOptions options;
        options.pool = pool;
        const PreviewBuildResult own = build_preview_with(utf8, nullptr, options);
        ASSERT_TRUE(std::holds_alternative<PreviewSnapshot>(own)) << pool->thread_count();
        EXPECT_EQ(
            parallel_snapshot_difference(std::get<PreviewSnapshot>(shared), std::get<PreviewSnapshot>(own)),
            "")
            << pool->thread_count() << " threads";
    }
}

}  // namespace
}  // namespace cad
