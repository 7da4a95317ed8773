// Line patterns of the scene: which linetype an entity draws with (its own, its layer's, its block
// reference's), the scaled elements of the interned pattern, where a pattern goes on from the
// segment before and where it starts afresh, the continuous fallbacks, the texts of a complex
// linetype, the drawing's line-weight display flag, and the small drawings of
// ../shared/fixtures/kinds/ with linetypes and line weights (each DXF and its R2000 DWG alike).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/line_work.h"
#include "tests/preview/hatch_support.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using namespace testing_preview;

// A drawing with DASHED (1, -0.5) and DOTS (0, -0.25), and the layer "DASH" drawn in DASHED.
Document patterned_drawing() {
    Document document = drawing();
    document.linetypes.insert_or_replace(linetype("DASHED", {1.0, -0.5}));
    document.linetypes.insert_or_replace(linetype("DOTS", {0.0, -0.25}));
    LayerRecord dash = layer("DASH");
    dash.linetype_name = "DASHED";
    document.layers.insert_or_replace(dash);
    return document;
}

template <class Kind>
Kind in_linetype(Kind record, std::string name, double scale = 1.0) {
    record.common.linetype = std::move(name);
    record.common.linetype_scale = scale;
    return record;
}

// The scaled elements of a segment's pattern; empty for a continuous segment.
std::vector<double> elements_of(const ScenePatternTable& table, std::uint32_t pattern) {
    const std::uint32_t number = pattern & SCENE_PATTERN_INDEX_MASK;
    if (number == 0) return {};
    const SceneLinePattern& p = table.patterns.at(number - 1);
    return std::vector<double>(table.elements.begin() + p.first_element,
                               table.elements.begin() + p.first_element + p.element_count);
}

// Per segment: 'F' when it starts a pattern afresh, 'C' when it goes on, '-' when continuous.
std::string runs_of(std::span<const SceneSegment> segments) {
    std::string runs;
    for (const SceneSegment& s : segments) {
        if ((s.pattern & SCENE_PATTERN_INDEX_MASK) == 0) {
            runs += '-';
        } else {
            runs += (s.pattern & SCENE_PATTERN_CONTINUES) != 0 ? 'C' : 'F';
        }
    }
    return runs;
}

void expect_elements(const std::vector<double>& actual, const std::vector<double>& expected,
                     const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " element " << i;
}

LwPolyline lwpolyline(std::vector<LwVertex> vertices, bool plinegen) {
    LwPolyline p = default_lwpolyline();
    p.vertices = std::move(vertices);
    p.plinegen = plinegen;
    return p;
}

LwVertex vertex(double x, double y, double bulge = 0.0) {
    LwVertex v;
    v.x = x;
    v.y = y;
    v.bulge = bulge;
    return v;
}

// Along each kind of curve: the first piece starts the pattern, the others go on with it; a polyline
// without flag 128 starts it again at each vertex (a bulge arc's pieces going on), with the flag it
// runs through.
TEST(LinePatterns, PiecesOfOneCurveGoOnWithThePattern) {
    Arc arc = default_arc();
    arc.radius = 5.0;
    arc.start_angle = 0.0;
    arc.end_angle = std::acos(-1.0) / 2.0;  // 12 pieces
    Circle circle = default_circle();
    circle.radius = 2.0;
    Polyline2D polyline_2d = default_polyline_2d();
    for (const double x : {0.0, 1.0, 2.0}) {
        Polyline2DVertex v;
        v.location = {x, 0.0, 0.0};
        polyline_2d.vertices.push_back(v);
    }
    Polyline2D through_2d = polyline_2d;
    through_2d.flags = 128;
    const struct {
        const char* name;
        Entity entity;
        std::string runs;
    } cases[] = {
        {"line", Entity{in_linetype(line(0, 0, 10, 0), "DASHED")}, "F"},
        {"arc", Entity{in_linetype(arc, "DASHED")}, "F" + std::string(11, 'C')},
        {"circle", Entity{in_linetype(circle, "DASHED")}, "F" + std::string(95, 'C')},
        {"polyline",
         Entity{in_linetype(lwpolyline({vertex(0, 0), vertex(5, 0), vertex(5, 5)}, false), "DASHED")}, "FF"},
        {"polyline 128",
         Entity{in_linetype(lwpolyline({vertex(0, 0), vertex(5, 0), vertex(5, 5)}, true), "DASHED")}, "FC"},
        // A half circle of 24 pieces from the first vertex, then a straight piece.
        {"bulged polyline",
         Entity{in_linetype(lwpolyline({vertex(0, 0, 1.0), vertex(4, 0), vertex(4, 4)}, false), "DASHED")},
         "F" + std::string(23, 'C') + "F"},
        {"bulged polyline 128",
         Entity{in_linetype(lwpolyline({vertex(0, 0, 1.0), vertex(4, 0), vertex(4, 4)}, true), "DASHED")},
         "F" + std::string(24, 'C')},
        {"2D polyline", Entity{in_linetype(polyline_2d, "DASHED")}, "FF"},
        {"2D polyline 128", Entity{in_linetype(through_2d, "DASHED")}, "FC"},
        {"continuous", Entity{in_linetype(line(0, 0, 10, 0), "Continuous")}, "-"},
    };
    for (const auto& c : cases) {
        Document document = patterned_drawing();
        add_entity(document, c.entity);
        const DisplayScene scene = draw_model_space(document);
        EXPECT_EQ(runs_of(scene.segments), c.runs) << c.name;
        for (const SceneSegment& s : scene.segments) {
            if (c.runs != "-")
                expect_elements(elements_of(scene.patterns.table, s.pattern), {1.0, -0.5}, c.name);
        }
    }
}

// Element lengths scaled by $LTSCALE, the entity's linetype scale and the reference's scale; a
// reference that turns and scales evenly is mapped from its block's geometry and one that does not
// is transformed, and both keep the runs of the block's curves.
TEST(LinePatterns, ElementsScaleWithTheDrawingTheEntityAndTheReference) {
    const struct {
        const char* name;
        double ltscale;
        double entity_scale;
        double reference_x;
        double reference_y;
        double factor;
    } cases[] = {
        {"plain", 1.0, 1.0, 0.0, 0.0, 1.0},
        {"drawing", 2.0, 1.0, 0.0, 0.0, 2.0},
        {"entity", 1.0, 0.25, 0.0, 0.0, 0.25},
        {"both", 3.0, 0.5, 0.0, 0.0, 1.5},
        {"reference even", 2.0, 1.0, 4.0, 4.0, 8.0},
        {"reference mirrored", 1.0, 1.0, -3.0, 3.0, 3.0},
        {"reference uneven", 1.0, 2.0, 2.0, 4.0, 6.0},
        // A reference of scale 2 placing a reference of (3, 3) or (1, 3) that places the arc.
        {"nested even", 1.0, 1.0, 2.0, 3.0, 6.0},
        {"nested uneven", 1.0, 1.0, 2.0, -1.0, 4.0},
        {"zero and non-finite scales count as 1", 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0,
         1.0},
    };
    for (const auto& c : cases) {
        Document document = patterned_drawing();
        document.header.ltscale = c.ltscale;
        Arc arc = default_arc();
        arc.radius = 5.0;
        arc.end_angle = 1.0;
        if (c.reference_x == 0.0) {
            add(document, in_linetype(arc, "DASHED", c.entity_scale));
        } else if (std::string(c.name).starts_with("nested")) {
            const Handle inner = new_block(document, "IN");
            add_to(document, inner, in_linetype(arc, "DASHED", c.entity_scale));
            const Handle outer = new_block(document, "OUT");
            Insert placed = reference("IN", 1, 1);
            // reference_y < 0 stands for the uneven inner scale (1, 3).
            placed.scale_x = c.reference_y < 0.0 ? 1.0 : c.reference_y;
            placed.scale_y = c.reference_y < 0.0 ? 3.0 : c.reference_y;
            add_to(document, outer, placed);
            Insert insert = reference("OUT", 10, 10);
            insert.scale_x = c.reference_x;
            insert.scale_y = c.reference_x;
            add(document, insert);
            add(document, insert);
        } else {
            const Handle block = new_block(document, "B");
            add_to(document, block, in_linetype(arc, "DASHED", c.entity_scale));
            Insert insert = reference("B", 10, 10);
            insert.scale_x = c.reference_x;
            insert.scale_y = c.reference_y;
            add(document, insert);
            add(document, insert);  // the second copy comes from the block's geometry when it can
        }
        const DisplayScene scene = draw_model_space(document);
        ASSERT_FALSE(scene.segments.empty()) << c.name;
        const std::string runs = runs_of(scene.segments);
        const std::size_t pieces = c.reference_x == 0.0 ? scene.segments.size() : scene.segments.size() / 2;
        const std::string one = "F" + std::string(pieces - 1, 'C');
        EXPECT_EQ(runs, c.reference_x == 0.0 ? one : one + one) << c.name;
        for (const SceneSegment& s : scene.segments)
            expect_elements(elements_of(scene.patterns.table, s.pattern), {c.factor, -0.5 * c.factor},
                            c.name);
        EXPECT_EQ(scene.patterns.table.patterns.size(), 1u) << c.name;
        EXPECT_NEAR(scene.patterns.table.patterns[0].period, 1.5 * c.factor, 1e-12) << c.name;
    }
}

// By layer: the layer's linetype; by block: the reference's, as colour is; continuous for an unknown
// name, a by-block linetype outside a block, a pattern without a gap or with a non-finite element,
// and for kinds drawn without patterns (a hatch's lines).
TEST(LinePatterns, LinetypesResolveThroughLayerAndReferenceOrDrawContinuous) {
    const auto first_pattern = [](Document& document, const std::function<void(Document&)>& add_entities) {
        add_entities(document);
        const DisplayScene scene = draw_model_space(document);
        EXPECT_FALSE(scene.segments.empty());
        return scene.segments.empty() ? std::vector<double>{}
                                      : elements_of(scene.patterns.table, scene.segments[0].pattern);
    };
    const struct {
        const char* name;
        std::function<void(Document&)> add_entities;
        std::vector<double> elements;
    } cases[] = {
        {"by layer",
         [](Document& d) {
             Line l = line(0, 0, 1, 0);
             l.common.layer = "DASH";
             add(d, l);
         },
         {1.0, -0.5}},
        {"by layer, spelled",
         [](Document& d) {
             Line l = in_linetype(line(0, 0, 1, 0), "bylayer");
             l.common.layer = "DASH";
             add(d, l);
         },
         {1.0, -0.5}},
        {"own over layer",
         [](Document& d) {
             Line l = in_linetype(line(0, 0, 1, 0), "dots");
             l.common.layer = "DASH";
             add(d, l);
         },
         {0.0, -0.25}},
        {"by block",
         [](Document& d) {
             const Handle block = new_block(d, "B");
             add_to(d, block, in_linetype(line(0, 0, 1, 0), "ByBlock"));
             add(d, in_linetype(reference("B", 0, 0), "DOTS"));
         },
         {0.0, -0.25}},
        {"by block, reference by layer",
         [](Document& d) {
             const Handle block = new_block(d, "B");
             add_to(d, block, in_linetype(line(0, 0, 1, 0), "ByBlock"));
             Insert insert = reference("B", 0, 0);
             insert.common.layer = "DASH";
             add(d, insert);
         },
         {1.0, -0.5}},
        {"by block, nested",
         [](Document& d) {
             const Handle inner = new_block(d, "IN");
             add_to(d, inner, in_linetype(line(0, 0, 1, 0), "ByBlock"));
             const Handle outer = new_block(d, "OUT");
             add_to(d, outer, in_linetype(reference("IN", 0, 0), "ByBlock"));
             add(d, in_linetype(reference("OUT", 0, 0), "DASHED"));
         },
         {1.0, -0.5}},
        {"by block in model space",
         [](Document& d) { add(d, in_linetype(line(0, 0, 1, 0), "ByBlock")); },
         {}},
        {"unknown name", [](Document& d) { add(d, in_linetype(line(0, 0, 1, 0), "HIDDEN")); }, {}},
        {"no gap",
         [](Document& d) {
             d.linetypes.insert_or_replace(linetype("SOLIDISH", {1.0, 2.0}));
             add(d, in_linetype(line(0, 0, 1, 0), "SOLIDISH"));
         },
         {}},
        {"non-finite element",
         [](Document& d) {
             d.linetypes.insert_or_replace(
                 linetype("BROKEN", {1.0, -std::numeric_limits<double>::infinity()}));
             add(d, in_linetype(line(0, 0, 1, 0), "BROKEN"));
         },
         {}},
        {"no elements",
         [](Document& d) {
             d.linetypes.insert_or_replace(linetype("EMPTY", {}));
             add(d, in_linetype(line(0, 0, 1, 0), "EMPTY"));
         },
         {}},
        {"period beyond the finite at a huge scale",
         [](Document& d) {
             d.header.ltscale = 10.0;
             add(d, in_linetype(line(0, 0, 1, 0), "DASHED", 1e308));
         },
         {}},
        {"hatch lines",
         [](Document& d) {
             Hatch hatch = default_hatch();
             hatch.solid_fill = false;
             hatch.boundary_paths.push_back(rectangle_path(0, 0, 10, 10));
             hatch.pattern_lines.push_back(pattern_line(0.7853981633974483, 0, 0, 0, 1));
             add(d, in_linetype(hatch, "DASHED"));
         },
         {}},
    };
    for (const auto& c : cases) {
        Document document = patterned_drawing();
        SCOPED_TRACE(c.name);
        expect_elements(first_pattern(document, c.add_entities), c.elements, c.name);
    }
}

// A complex linetype's text sits at the end of the element that carries it, moved by its offsets
// along and across the line, at its scale times the pattern's, turned with the line (or not, when its
// rotation is absolute), once per period.
TEST(LinePatterns, ComplexLinetypeTextsRepeatAlongTheLine) {
    Document document = patterned_drawing();
    document.header.ltscale = 2.0;
    LinetypeRecord gas = linetype("GAS", {0.5, -0.2, -0.25});
    LinetypeElement& text = gas.elements[1];
    text.complex_type = 2;
    text.text = "GAS";
    text.scale = 0.1;
    text.offset_x = -0.1;
    text.offset_y = -0.05;
    document.linetypes.insert_or_replace(gas);
    LinetypeRecord turned = gas;
    turned.name = "GAS_ABSOLUTE";
    turned.elements[1].complex_type = 3;
    turned.elements[1].rotation = 0.25;
    document.linetypes.insert_or_replace(turned);
    // Upward along x = 0, 4 units long: the period is 1.9, the texts at 1.4 - 0.2 and 3.3 - 0.2.
    add(document, in_linetype(line(0, 0, 0, 4), "GAS"));
    add(document, in_linetype(line(10, 0, 10, 4), "GAS_ABSOLUTE"));
    const DisplayScene scene = draw_model_space(document);
    ASSERT_EQ(scene.texts.size(), 4u);
    const double quarter = std::acos(-1.0) / 2.0;
    const struct {
        double x;
        double y;
        double rotation;
    } expected[] = {{0.1, 1.2, quarter}, {0.1, 3.1, quarter}, {10.1, 1.2, 0.25}, {10.1, 3.1, 0.25}};
    for (std::size_t i = 0; i < 4; ++i) {
        const SceneText& t = scene.texts[i];
        EXPECT_EQ(text_of(scene, i), u"GAS");
        EXPECT_NEAR(t.x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(t.y, expected[i].y, 1e-9) << i;
        EXPECT_NEAR(t.height, 0.2, 1e-12) << i;
        EXPECT_NEAR(t.rotation, expected[i].rotation, 1e-12) << i;
    }
    EXPECT_TRUE(scene.patterns.texts_left < LINETYPE_TEXT_BUDGET);
}

// A long line with a tiny period places texts up to the walk's budget, then stops and says so.
TEST(LinePatterns, ComplexLinetypeTextsStopAtTheirBudget) {
    Document document = patterned_drawing();
    LinetypeRecord tiny = linetype("TINY", {0.5, -0.5});
    tiny.elements[1].complex_type = 2;
    tiny.elements[1].text = "x";
    tiny.elements[1].scale = 0.1;
    document.linetypes.insert_or_replace(tiny);
    add(document, in_linetype(line(0, 0, 1e7, 0), "TINY"));
    DisplayScene scene = draw_model_space(document);
    EXPECT_EQ(scene.texts.size(), LINETYPE_TEXT_BUDGET);
    const PreviewSnapshot snapshot = take_scene_snapshot(scene);
    bool told = false;
    for (const Notification& n : snapshot.notifications.entries)
        told = told || n.message == LINETYPE_TEXT_MESSAGE;
    EXPECT_TRUE(told);
}

// The pattern table is bounded: past its size, further scales draw continuous and the walk says so.
TEST(LinePatterns, APatternTableFullDrawsContinuousAndIsTold) {
    Document document = patterned_drawing();
    for (std::uint32_t i = 0; i <= SCENE_MAX_LINE_PATTERNS; ++i)
        add(document, in_linetype(line(0, i, 1, i), "DASHED", 1.0 + i));
    DisplayScene scene = draw_model_space(document);
    EXPECT_EQ(scene.patterns.table.patterns.size(), SCENE_MAX_LINE_PATTERNS);
    EXPECT_EQ(scene.segments.back().pattern, 0u);
    EXPECT_NE(scene.segments.front().pattern, 0u);
    const PreviewSnapshot snapshot = take_scene_snapshot(scene);
    EXPECT_EQ(snapshot.line_patterns.size(), SCENE_MAX_LINE_PATTERNS);
    bool told = false;
    for (const Notification& n : snapshot.notifications.entries)
        told = told || n.message == LINE_PATTERN_TABLE_MESSAGE;
    EXPECT_TRUE(told);
}

// The snapshot carries the drawing's line-weight display and the weights resolved as colour is.
TEST(LinePatterns, LineWeightsAndTheirDisplayFlag) {
    for (const bool shown : {false, true}) {
        Document document = patterned_drawing();
        document.header.lwdisplay = shown;
        LayerRecord heavy = layer("HEAVY");
        heavy.line_weight = LineWeight{LineWeightKind::Value, 50};
        document.layers.insert_or_replace(heavy);
        Line own = line(0, 0, 1, 0);
        own.common.line_weight = LineWeight{LineWeightKind::Value, 200};
        Line by_layer = line(0, 1, 1, 1);
        by_layer.common.layer = "HEAVY";
        by_layer.common.line_weight = LineWeight{LineWeightKind::ByLayer, -1};
        Line by_default = line(0, 2, 1, 2);
        by_default.common.line_weight = LineWeight{LineWeightKind::Default, -3};
        const Handle block = new_block(document, "B");
        Line by_block = line(0, 3, 1, 3);
        by_block.common.line_weight = LineWeight{LineWeightKind::ByBlock, -2};
        add_to(document, block, by_block);
        add(document, own);
        add(document, by_layer);
        add(document, by_default);
        Insert insert = reference("B", 0, 0);
        insert.common.line_weight = LineWeight{LineWeightKind::Value, 13};
        add(document, insert);
        DisplayScene scene = draw_model_space(document);
        ASSERT_EQ(scene.segments.size(), 4u);
        EXPECT_EQ(scene.segments[0].line_weight, 200);
        EXPECT_EQ(scene.segments[1].line_weight, 50);
        EXPECT_EQ(scene.segments[2].line_weight, 25);
        EXPECT_EQ(scene.segments[3].line_weight, 13);
        const PreviewSnapshot snapshot = take_scene_snapshot(scene);
        EXPECT_EQ(snapshot.display_flags, shown ? std::uint32_t{PREVIEW_DISPLAY_LINEWEIGHTS} : 0u);
    }
}

std::filesystem::path kinds_file(const char* name) {
    return test::fixtures_root() / "kinds" / name;
}

// The segments of a snapshot that lie on the horizontal line y (both ends).
std::vector<SceneSegment> on_row(const PreviewSnapshot& s, double y) {
    std::vector<SceneSegment> row;
    for (const SceneSegment& segment : s.segments)
        if (std::fabs(segment.y1 - y) < 1e-9 && std::fabs(segment.y2 - y) < 1e-9) row.push_back(segment);
    return row;
}

std::vector<double> snapshot_elements(const PreviewSnapshot& s, std::uint32_t pattern) {
    const std::uint32_t count = preview_count_line_patterns(&s);
    const std::uint32_t number = pattern & SCENE_PATTERN_INDEX_MASK;
    if (number == 0 || number > count) return {};
    const SceneLinePattern& p = preview_get_line_patterns(&s)[number - 1];
    const double* elements = preview_get_line_pattern_elements(&s);
    return std::vector<double>(elements + p.first_element, elements + p.first_element + p.element_count);
}

// dashed.dxf ($LTSCALE 2): the DASHED layer's line, the CENTER line at scale 0.5, the circle in
// HIDDEN (a linetype the drawing does not define: continuous), the DASHED polyline with flag 128 run
// through its vertices and the continuous line; the R2000 DWG of it draws the same.
TEST(LinePatterns, DashedFixtureAndItsDwgTwin) {
    if (!std::filesystem::is_regular_file(kinds_file("dashed.dxf"))) GTEST_SKIP() << "kinds folder absent";
    for (const char* name : {"dashed.dxf", "dashed_r2000.dwg"}) {
        SCOPED_TRACE(name);
        const OpenedDrawing opened(kinds_file(name));
        ASSERT_EQ(opened.status, 0);
        const PreviewSnapshot& s = *opened.snapshot;
        const std::vector<SceneSegment> dashed = on_row(s, 0.0);
        ASSERT_EQ(dashed.size(), 1u);
        expect_elements(snapshot_elements(s, dashed[0].pattern), {2.54, -0.508}, "DASHED by layer");
        const std::vector<SceneSegment> center = on_row(s, 10.0);
        ASSERT_EQ(center.size(), 1u);
        expect_elements(snapshot_elements(s, center[0].pattern), {3.175, -0.635, 0.635, -0.635}, "CENTER");
        const std::vector<SceneSegment> plain = on_row(s, 90.0);
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].pattern, 0u);
        std::vector<SceneSegment> polyline;
        for (const SceneSegment& segment : s.segments) {
            // The circle is a curve record: none of its segments.
            EXPECT_GE(std::hypot(segment.x1 - 50.0, segment.y1 - 40.0), 20.5);
            if (segment.y1 >= 69.9 && segment.y1 <= 75.1 && segment.x1 < 40.1) polyline.push_back(segment);
        }
        // The whole circle, continuous.
        ASSERT_EQ(s.curves.size(), 1u);
        const SceneCurve& circle = s.curves[0];
        EXPECT_NEAR(circle.cx, 50.0, 1e-9);
        EXPECT_NEAR(circle.cy, 40.0, 1e-9);
        EXPECT_LT(std::hypot(circle.ux, circle.uy), 20.5);
        EXPECT_DOUBLE_EQ(std::hypot(circle.ux, circle.uy), std::hypot(circle.vx, circle.vy));
        EXPECT_DOUBLE_EQ(circle.sweep, 2 * std::acos(-1.0));
        EXPECT_EQ(circle.pattern, 0u);
        ASSERT_EQ(polyline.size(), 4u);
        EXPECT_EQ(runs_of(polyline), "FCCC");
        expect_elements(snapshot_elements(s, polyline[0].pattern), {2.54, -0.508}, "DASHED polyline");
        EXPECT_EQ(preview_get_display_flags(&s), 0u);
    }
}

// The corpus drawing Leader: its leaders are drawn in ACAD_ISO02W100, the same from the DXF and the DWG.
TEST(LinePatterns, CorpusLeadersAreDashedAlikeInBothForms) {
    const std::filesystem::path folder = test::fixtures_root() / "corpus" / "2018";
    if (!std::filesystem::is_regular_file(folder / "Leader.dwg")) GTEST_SKIP() << "corpus absent";
    std::vector<std::string> forms;
    for (const char* name : {"Leader.dxf", "Leader.dwg"}) {
        SCOPED_TRACE(name);
        const OpenedDrawing opened(folder / name);
        ASSERT_EQ(opened.status, 0);
        std::string runs = runs_of(opened.snapshot->segments);
        runs.erase(std::remove(runs.begin(), runs.end(), '-'), runs.end());
        EXPECT_FALSE(runs.empty());
        for (const SceneSegment& s : opened.snapshot->segments) {
            if (s.pattern != 0)
                expect_elements(snapshot_elements(*opened.snapshot, s.pattern), {18.0, -4.5}, name);
        }
        forms.push_back(runs);
    }
    EXPECT_EQ(forms[0], forms[1]);
}

// lweights.dxf: $LWDISPLAY on and lines of 0.13, 0.50 and 2.00 mm.
TEST(LinePatterns, LineWeightFixture) {
    if (!std::filesystem::is_regular_file(kinds_file("lweights.dxf"))) GTEST_SKIP() << "kinds folder absent";
    const OpenedDrawing opened(kinds_file("lweights.dxf"));
    ASSERT_EQ(opened.status, 0);
    std::vector<std::int32_t> weights;
    for (const SceneSegment& s : opened.snapshot->segments)
        weights.push_back(s.line_weight);
    std::sort(weights.begin(), weights.end());
    EXPECT_EQ(weights, (std::vector<std::int32_t>{13, 50, 200}));
    EXPECT_EQ(preview_get_display_flags(opened.snapshot), std::uint32_t{PREVIEW_DISPLAY_LINEWEIGHTS});
}

}  // namespace
}  // namespace cad
