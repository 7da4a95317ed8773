// The drawings of ../shared/fixtures/kinds/ that hold dimensions, leaders and multileaders, opened
// through the preview interface: what each kind draws and where, the same scene from the DWG twin,
// and the free search finding the texts they show. Each test skips when the folder is absent.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/preview.h"
#include "core/preview/preview_snapshot.h"
#include "tests/preview/preview_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace annotation_kinds_test {

using testing_preview::units_of;
using testing_preview::utf16_of;
using testing_preview::utf8_of;

std::optional<std::filesystem::path> kinds_file(const std::string& name) {
    const std::filesystem::path path = test::fixtures_root() / "kinds" / name;
    if (!std::filesystem::exists(path)) return std::nullopt;
    return path;
}

#define REQUIRE_KINDS_FILE(var, name)                                        \
    const std::optional<std::filesystem::path> var##_opt = kinds_file(name); \
    if (!var##_opt) GTEST_SKIP() << "kinds fixture absent: " << name;        \
    const std::filesystem::path& var = *var##_opt

// One open through the interface; the snapshot is released with the object.
struct KindsOpen {
    explicit KindsOpen(const std::filesystem::path& path) {
        const std::u16string units = utf16_of(utf8_of(path));
        status = preview_open_drawing(units_of(units), &snapshot, nullptr);
    }
    ~KindsOpen() { preview_release_snapshot(snapshot); }
    KindsOpen(const KindsOpen&) = delete;
    KindsOpen& operator=(const KindsOpen&) = delete;

    std::int32_t status = 0;
    PreviewSnapshot* snapshot = nullptr;
};

std::u16string text_of(const PreviewSnapshot* s, std::uint32_t index) {
    const SceneText& t = preview_get_texts(s)[index];
    const std::uint16_t* units = preview_get_text_chars(s) + t.first_unit;
    return std::u16string(units, units + t.unit_count);
}

// Whether the snapshot holds a segment from (x1, y1) to (x2, y2), either way round.
bool has_segment(const PreviewSnapshot* s, double x1, double y1, double x2, double y2, double tolerance) {
    const auto near = [&](double a, double b) { return std::fabs(a - b) <= tolerance; };
    for (std::uint32_t i = 0; i < preview_count_segments(s); ++i) {
        const SceneSegment& g = preview_get_segments(s)[i];
        if (near(g.x1, x1) && near(g.y1, y1) && near(g.x2, x2) && near(g.y2, y2)) return true;
        if (near(g.x1, x2) && near(g.y1, y2) && near(g.x2, x1) && near(g.y2, y1)) return true;
    }
    return false;
}

// The vertices of fill `index`, separators left out.
std::vector<Point2> fill_of(const PreviewSnapshot* s, std::uint32_t index) {
    const SceneFill& f = preview_get_fills(s)[index];
    const double* v = preview_get_fill_vertices(s);
    std::vector<Point2> points;
    for (std::uint32_t i = 0; i < f.vertex_count; ++i) {
        const double x = v[2 * (f.first_vertex + i)];
        const double y = v[2 * (f.first_vertex + i) + 1];
        if (std::isfinite(x)) points.push_back({x, y});
    }
    return points;
}

// The two snapshots agree segment by segment and fill by fill within `tolerance`.
void expect_same_line_work(const PreviewSnapshot* a, const PreviewSnapshot* b, double tolerance,
                           const std::string& what) {
    ASSERT_EQ(preview_count_segments(a), preview_count_segments(b)) << what;
    for (std::uint32_t i = 0; i < preview_count_segments(a); ++i) {
        const SceneSegment& p = preview_get_segments(a)[i];
        const SceneSegment& q = preview_get_segments(b)[i];
        EXPECT_NEAR(p.x1, q.x1, tolerance) << what << " segment " << i;
        EXPECT_NEAR(p.y1, q.y1, tolerance) << what << " segment " << i;
        EXPECT_NEAR(p.x2, q.x2, tolerance) << what << " segment " << i;
        EXPECT_NEAR(p.y2, q.y2, tolerance) << what << " segment " << i;
        EXPECT_EQ(p.colour, q.colour) << what << " segment " << i;
    }
}

// The results of a free search for `keyword` among every kind of record.
std::vector<std::uint32_t> search_hits(PreviewSnapshot* s, const std::u16string& keyword) {
    std::uint32_t total = 0;
    std::uint32_t exact = 0;
    EXPECT_EQ(preview_search_texts(s, units_of(keyword), 1, 0, nullptr, 0, &total, &exact), 0);
    std::vector<std::uint32_t> ids(total);
    EXPECT_EQ(preview_search_texts(s, units_of(keyword), 1, 0, ids.data(), total, &total, &exact), 0);
    return ids;
}

TEST(KindsFixtures, DimensionsDrawTheirBlocksAtTheirDefinitionPoints) {
    REQUIRE_KINDS_FILE(path, "dims.dxf");
    const KindsOpen opened(path);
    ASSERT_EQ(opened.status, 0);
    const PreviewSnapshot* s = opened.snapshot;
    // The five measurements, each drawn by its dimension.
    const std::vector<std::u16string> texts = {u"10000", u"5000", u"R2500", u"\u00D84000", u"300\u00B0"};
    const std::vector<std::uint64_t> owners = {0x8B, 0x9A, 0xAA, 0xB5, 0xBF};
    ASSERT_EQ(preview_count_texts(s), texts.size());
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(text_of(s, i), texts[i]) << i;
        EXPECT_EQ(preview_get_text_owner_handle(s, i), owners[i]) << i;
    }
    EXPECT_NEAR(preview_get_texts(s)[0].x, 50.0, 1e-9);
    EXPECT_NEAR(preview_get_texts(s)[0].y, -9.9, 1e-9);
    // The linear dimension of the line (0, 0)-(100, 0): its dimension line between the extension
    // lines at its definition point's height, the extension lines from the line down past it.
    EXPECT_TRUE(has_segment(s, 0, -10, 100, -10, 1e-9));
    EXPECT_TRUE(has_segment(s, 0, -0.125, 0, -10.375, 1e-9));
    EXPECT_TRUE(has_segment(s, 100, -0.125, 100, -10.375, 1e-9));
    // The aligned dimension's line between its definition points (-4, 23) and (26, 63).
    EXPECT_TRUE(has_segment(s, -4, 23, 26, 63, 1e-9));
    // The radius dimension's leader from its chord point on the circle of radius 25 round (200, 0).
    EXPECT_TRUE(
        has_segment(s, 217.85444622496033, 17.854446224960324, 218.80904037956216, 18.809040379562163, 1e-9));
}

TEST(KindsFixtures, DimensionsOfTheDwgTwinDrawTheSame) {
    REQUIRE_KINDS_FILE(dxf_path, "dims.dxf");
    REQUIRE_KINDS_FILE(dwg_path, "dims_r2000.dwg");
    const KindsOpen dxf(dxf_path);
    const KindsOpen dwg(dwg_path);
    ASSERT_EQ(dxf.status, 0);
    ASSERT_EQ(dwg.status, 0);
    expect_same_line_work(dwg.snapshot, dxf.snapshot, 1e-9, "dims");
    EXPECT_EQ(preview_count_fills(dwg.snapshot), preview_count_fills(dxf.snapshot));
    ASSERT_EQ(preview_count_texts(dwg.snapshot), preview_count_texts(dxf.snapshot));
    for (std::uint32_t i = 0; i < preview_count_texts(dxf.snapshot); ++i) {
        const SceneText& a = preview_get_texts(dwg.snapshot)[i];
        const SceneText& b = preview_get_texts(dxf.snapshot)[i];
        EXPECT_NEAR(a.x, b.x, 1e-9) << i;
        EXPECT_NEAR(a.y, b.y, 1e-9) << i;
        EXPECT_NEAR(a.height, b.height, 1e-9) << i;
        EXPECT_NEAR(a.rotation, b.rotation, 1e-9) << i;
        EXPECT_EQ(preview_get_text_owner_handle(dwg.snapshot, i),
                  preview_get_text_owner_handle(dxf.snapshot, i));
    }
    // The DWG's writer stored the degree sign of "300°" as its two UTF-8 bytes in a drawing of code
    // page 1252: the twin shows them as two characters. Every other text is the same.
    for (std::uint32_t i = 0; i + 1 < preview_count_texts(dxf.snapshot); ++i)
        EXPECT_EQ(text_of(dwg.snapshot, i), text_of(dxf.snapshot, i)) << i;
    EXPECT_EQ(text_of(dwg.snapshot, 4), u"300\u00C2\u00B0");
}

TEST(KindsFixtures, LeadersDrawTheirVerticesAndArrowheads) {
    REQUIRE_KINDS_FILE(path, "leader.dxf");
    const KindsOpen opened(path);
    ASSERT_EQ(opened.status, 0);
    const PreviewSnapshot* s = opened.snapshot;
    // The straight leader's two segments.
    EXPECT_TRUE(has_segment(s, 0, 0, 20, 20, 1e-9));
    EXPECT_TRUE(has_segment(s, 20, 20, 40, 20, 1e-9));
    // The spline leader's curve from (0, -30) to (45, -5), through its vertices.
    bool starts = false;
    bool ends = false;
    bool through = false;
    for (std::uint32_t i = 0; i < preview_count_segments(s); ++i) {
        const SceneSegment& g = preview_get_segments(s)[i];
        starts = starts || (std::hypot(g.x1, g.y1 + 30.0) < 1e-9);
        ends = ends || (std::hypot(g.x2 - 45.0, g.y2 + 5.0) < 1e-9);
        through = through || (std::hypot(g.x1 - 30.0, g.y1 + 25.0) < 1e-6);
    }
    EXPECT_TRUE(starts);
    EXPECT_TRUE(ends);
    EXPECT_TRUE(through);
    // Two closed filled arrowheads of the style's size (DIMASZ 0.175, DIMSCALE 1), their tips at
    // the first vertices, their bases along the first segments (to (20, 20), and to (15, -10)).
    ASSERT_EQ(preview_count_fills(s), 2u);
    struct Arrow {
        double tip_x, tip_y, base_x, base_y;
    };
    const Arrow arrows[2] = {{0.0, 0.0, 0.175 / std::sqrt(2.0), 0.175 / std::sqrt(2.0)},
                             {0.0, -30.0, 0.175 * 0.6, -30.0 + 0.175 * 0.8}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::vector<Point2> points = fill_of(s, i);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_NEAR(points[0].x, arrows[i].tip_x, 1e-9) << i;
        EXPECT_NEAR(points[0].y, arrows[i].tip_y, 1e-9) << i;
        EXPECT_NEAR((points[1].x + points[2].x) / 2.0, arrows[i].base_x, 1e-9) << i;
        EXPECT_NEAR((points[1].y + points[2].y) / 2.0, arrows[i].base_y, 1e-9) << i;
    }
}

TEST(KindsFixtures, LeadersOfTheDwgTwinDrawTheSameLines) {
    REQUIRE_KINDS_FILE(dxf_path, "leader.dxf");
    REQUIRE_KINDS_FILE(dwg_path, "leader_r2000.dwg");
    const KindsOpen dxf(dxf_path);
    const KindsOpen dwg(dwg_path);
    ASSERT_EQ(dxf.status, 0);
    ASSERT_EQ(dwg.status, 0);
    expect_same_line_work(dwg.snapshot, dxf.snapshot, 1e-9, "leaders");
    ASSERT_EQ(preview_count_texts(dwg.snapshot), 1u);
    EXPECT_EQ(text_of(dwg.snapshot, 0), text_of(dxf.snapshot, 0));
    // The DWG's writer cleared both leaders' arrowhead flag, which the DXF sets: the twin draws no
    // arrowhead.
    EXPECT_EQ(preview_count_fills(dwg.snapshot), 0u);
    EXPECT_EQ(preview_count_fills(dxf.snapshot), 2u);
}

TEST(KindsFixtures, MultileadersDrawTheirLinesDoglegsAndContent) {
    REQUIRE_KINDS_FILE(path, "mleader.dxf");
    const KindsOpen opened(path);
    ASSERT_EQ(opened.status, 0);
    const PreviewSnapshot* s = opened.snapshot;
    // The text multileader: its line to the connection point, its dogleg, "W-101" attached at its
    // top left at (20, 12), 2.5 high.
    EXPECT_TRUE(has_segment(s, 0, 0, 10, 10, 1e-9));
    EXPECT_TRUE(has_segment(s, 10, 10, 10, 10.75, 1e-9));
    EXPECT_TRUE(has_segment(s, 10, 10.75, 18, 10.75, 1e-9));
    ASSERT_EQ(preview_count_texts(s), 1u);
    EXPECT_EQ(text_of(s, 0), u"W-101");
    EXPECT_NEAR(preview_get_texts(s)[0].x, 20.0, 1e-9);
    EXPECT_NEAR(preview_get_texts(s)[0].y, 9.5, 1e-9);
    EXPECT_NEAR(preview_get_texts(s)[0].height, 2.5, 1e-9);
    EXPECT_EQ(preview_get_text_owner_handle(s, 0), 0x8Au);
    // The block multileader: its line, its dogleg and the block TERM at (70, 10): a line across its
    // circle of radius 2.
    EXPECT_TRUE(has_segment(s, 50, 0, 60, 10, 1e-9));
    EXPECT_TRUE(has_segment(s, 60, 10, 68, 10, 1e-9));
    EXPECT_TRUE(has_segment(s, 68, 10, 72, 10, 1e-9));
    // The arrowheads, 4 long, at the lines' first points.
    ASSERT_EQ(preview_count_fills(s), 2u);
    const std::vector<Point2> arrow = fill_of(s, 1);
    ASSERT_EQ(arrow.size(), 3u);
    EXPECT_NEAR(std::hypot(arrow[0].x - 50.0, arrow[0].y), 0.0, 1e-9);
    EXPECT_NEAR(std::hypot((arrow[1].x + arrow[2].x) / 2.0 - 50.0, (arrow[1].y + arrow[2].y) / 2.0), 4.0,
                1e-9);
}

TEST(KindsFixtures, FreeSearchFindsTheTextsAnnotationsShow) {
    struct Case {
        const char* file;
        std::u16string keyword;
    };
    const std::vector<Case> cases = {
        {"dims.dxf", u"R2500"},
        {"dims_r2000.dwg", u"R2500"},
        {"mleader.dxf", u"W-101"},
    };
    for (const Case& c : cases) {
        const std::optional<std::filesystem::path> path = kinds_file(c.file);
        if (!path) continue;
        KindsOpen opened(*path);
        ASSERT_EQ(opened.status, 0) << c.file;
        const std::vector<std::uint32_t> hits = search_hits(opened.snapshot, c.keyword);
        ASSERT_EQ(hits.size(), 1u) << c.file;
        // The result's item links to the scene text that shows it.
        const SearchResult& result = preview_get_search_results(opened.snapshot)[hits[0]];
        ASSERT_EQ(preview_count_result_texts(opened.snapshot, result.first_item), 1u) << c.file;
        const std::uint32_t text = preview_get_result_texts(opened.snapshot, result.first_item)[0];
        EXPECT_EQ(text_of(opened.snapshot, text), c.keyword) << c.file;
    }
}

}  // namespace annotation_kinds_test
}  // namespace cad
