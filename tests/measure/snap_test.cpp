// Object snaps and picking through the flat interface, on a small drawing written for the test: each
// snap kind in model space and in a block reference that is turned, scaled and mirrored; hidden
// layers; a circle drawn as segments, whose centre is no snap; the entity map behind picking and
// highlighting; and the viewport of ../shared/fixtures/kinds/layout.dxf.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/measure/measure.h"
#include "core/platform/environment.h"
#include "core/preview/preview_snapshot.h"
#include "tests/preview/preview_support.h"
#include "tests/preview/scene_support.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using testing_preview::last_error_utf8;
using testing_preview::OpenedDrawing;

std::string dxf_pairs(std::initializer_list<std::pair<int, std::string>> values) {
    std::string out;
    for (const auto& [code, value] : values)
        out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

std::string snap_line(const std::string& handle, const std::string& layer, double x1, double y1, double x2,
                      double y2) {
    return dxf_pairs({{0, "LINE"},
                      {5, handle},
                      {8, layer},
                      {10, std::to_string(x1)},
                      {20, std::to_string(y1)},
                      {11, std::to_string(x2)},
                      {21, std::to_string(y2)}});
}

// A drawing of every kind a snap finds. Model space: line 10 from (0, 0) to (10, 0) crossed by line
// 11 at x = 7; circle 12 at (30, 0) of radius 5; arc 13 at (50, 0) of radius 5 from 0° to 90°; point
// 14 at (70, 0); text 15 at (80, 0); reference 16 of block SYM at (100, 0) turned 90° and scaled
// (2, -2); line 17 on layer HID from (200, 0) to (210, 0). SYM holds line 20 from (0, 0) to (1, 0),
// circle 21 at (3, 0) of radius 1 and point 22 at (0, 2): placed, (100, 0) to (100, 2), a circle at
// (100, 6) of radius 2 and a point at (104, 0).
std::string snap_drawing() {
    std::string d = dxf_pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}});
    d += dxf_pairs({{0, "SECTION"},
                    {2, "BLOCKS"},
                    {0, "BLOCK"},
                    {5, "1F"},
                    {8, "0"},
                    {2, "SYM"},
                    {70, "0"},
                    {10, "0"},
                    {20, "0"},
                    {30, "0"},
                    {3, "SYM"}});
    d += snap_line("20", "0", 0, 0, 1, 0);
    d += dxf_pairs({{0, "CIRCLE"}, {5, "21"}, {8, "0"}, {10, "3"}, {20, "0"}, {40, "1"}});
    d += dxf_pairs({{0, "POINT"}, {5, "22"}, {8, "0"}, {10, "0"}, {20, "2"}});
    d += dxf_pairs({{0, "ENDBLK"}, {5, "23"}, {8, "0"}, {0, "ENDSEC"}});
    d += dxf_pairs({{0, "SECTION"}, {2, "ENTITIES"}});
    d += snap_line("10", "L1", 0, 0, 10, 0);
    d += snap_line("11", "L1", 7, -5, 7, 5);
    d += dxf_pairs({{0, "CIRCLE"}, {5, "12"}, {8, "L1"}, {10, "30"}, {20, "0"}, {40, "5"}});
    d += dxf_pairs(
        {{0, "ARC"}, {5, "13"}, {8, "L1"}, {10, "50"}, {20, "0"}, {40, "5"}, {50, "0"}, {51, "90"}});
    d += dxf_pairs({{0, "POINT"}, {5, "14"}, {8, "L1"}, {10, "70"}, {20, "0"}});
    d += dxf_pairs({{0, "TEXT"}, {5, "15"}, {8, "L1"}, {10, "80"}, {20, "0"}, {40, "2.5"}, {1, "T1"}});
    d += dxf_pairs({{0, "INSERT"},
                    {5, "16"},
                    {8, "L1"},
                    {2, "SYM"},
                    {10, "100"},
                    {20, "0"},
                    {41, "2"},
                    {42, "-2"},
                    {50, "90"}});
    d += snap_line("17", "HID", 200, 0, 210, 0);
    d += dxf_pairs({{0, "ENDSEC"}, {0, "EOF"}});
    return d;
}

std::filesystem::path snap_drawing_file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("snap_test_" + std::to_string(platform::process_id()) + "_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A snapshot's snap index, released with it.
struct HeldSnapIndex {
    explicit HeldSnapIndex(const PreviewSnapshot* snapshot) {
        status = preview_build_snap_index(snapshot, &index);
    }
    ~HeldSnapIndex() { preview_release_snap_index(index); }
    HeldSnapIndex(const HeldSnapIndex&) = delete;
    HeldSnapIndex& operator=(const HeldSnapIndex&) = delete;
    PreviewSnapIndex* index = nullptr;
    std::int32_t status = -1;
};

std::vector<PreviewSnapCandidate> snap_at(const PreviewSnapIndex* index, double x, double y, double aperture,
                                          std::uint32_t kinds, const double* last = nullptr,
                                          const std::vector<std::uint8_t>& hidden = {}) {
    std::vector<PreviewSnapCandidate> out(64);
    const std::int32_t n = preview_snap(
        index, x, y, aperture, kinds, last, hidden.empty() ? nullptr : hidden.data(),
        static_cast<std::uint32_t>(hidden.size()), out.data(), static_cast<std::uint32_t>(out.size()));
    EXPECT_GE(n, 0) << last_error_utf8();
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

std::uint32_t snap_layer_row(const PreviewSnapshot* snapshot, const std::u16string& name) {
    const SceneLayer* layers = preview_get_layers(snapshot);
    const std::uint16_t* names = preview_get_layer_names(snapshot);
    for (std::uint32_t i = 0; i < preview_count_layers(snapshot); ++i) {
        if (std::u16string(names + layers[i].name_start,
                           names + layers[i].name_start + layers[i].name_length) == name)
            return i;
    }
    ADD_FAILURE() << "no layer row";
    return 0;
}

struct SnapCase {
    const char* name;
    double x;
    double y;
    std::uint32_t kinds;
    bool has_last;
    double last_x;
    double last_y;
    double want_x;
    double want_y;
};

TEST(Snap, EachKindInModelSpaceAndInATurnedScaledMirroredReference) {
    OpenedDrawing opened(snap_drawing_file("kinds.dxf", snap_drawing()));
    ASSERT_EQ(opened.status, 0) << opened.message;
    HeldSnapIndex index(opened.snapshot);
    ASSERT_EQ(index.status, 0) << last_error_utf8();
    const double r = 0.5;
    const double d45 = 5.0 * std::sqrt(0.5);
    const SnapCase cases[] = {
        {"endpoint", 0.1, 0.1, PREVIEW_SNAP_ENDPOINT, false, 0, 0, 0, 0},
        {"midpoint", 5.1, 0.1, PREVIEW_SNAP_MIDPOINT, false, 0, 0, 5, 0},
        {"nearest", 3.0, 0.2, PREVIEW_SNAP_NEAREST, false, 0, 0, 3, 0},
        {"intersection", 7.2, 0.1, PREVIEW_SNAP_INTERSECTION, false, 0, 0, 7, 0},
        {"perpendicular", 3.2, 0.1, PREVIEW_SNAP_PERPENDICULAR, true, 3, 4, 3, 0},
        {"centre from the circle", 35.1, 0.0, PREVIEW_SNAP_CENTER, false, 0, 0, 30, 0},
        {"centre at the centre", 30.1, 0.1, PREVIEW_SNAP_CENTER, false, 0, 0, 30, 0},
        {"quadrant", 30.1, 5.1, PREVIEW_SNAP_QUADRANT, false, 0, 0, 30, 5},
        {"perpendicular to a circle", 25.1, 0.1, PREVIEW_SNAP_PERPENDICULAR, true, 40, 0, 25, 0},
        {"arc endpoint", 50.1, 5.1, PREVIEW_SNAP_ENDPOINT, false, 0, 0, 50, 5},
        {"arc midpoint", 50 + d45, d45 + 0.1, PREVIEW_SNAP_MIDPOINT, false, 0, 0, 50 + d45, d45},
        {"arc quadrant", 55.1, 0.1, PREVIEW_SNAP_QUADRANT, false, 0, 0, 55, 0},
        {"node", 70.1, 0.1, PREVIEW_SNAP_NODE, false, 0, 0, 70, 0},
        {"text insertion", 80.1, 0.1, PREVIEW_SNAP_INSERTION, false, 0, 0, 80, 0},
        {"reference insertion", 100.1, -0.1, PREVIEW_SNAP_INSERTION, false, 0, 0, 100, 0},
        {"endpoint in the reference", 100.1, 2.1, PREVIEW_SNAP_ENDPOINT, false, 0, 0, 100, 2},
        {"midpoint in the reference", 99.9, 1.1, PREVIEW_SNAP_MIDPOINT, false, 0, 0, 100, 1},
        {"centre in the reference", 102.0, 6.1, PREVIEW_SNAP_CENTER, false, 0, 0, 100, 6},
        {"quadrant in the reference", 100.1, 8.1, PREVIEW_SNAP_QUADRANT, false, 0, 0, 100, 8},
        {"node in the reference", 104.1, 0.1, PREVIEW_SNAP_NODE, false, 0, 0, 104, 0},
        {"best of all kinds: the endpoint", 0.2, 0.0, PREVIEW_SNAP_ALL, false, 0, 0, 0, 0},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double last[] = {c.last_x, c.last_y};
        const std::vector<PreviewSnapCandidate> found =
            snap_at(index.index, c.x, c.y, r, c.kinds, c.has_last ? last : nullptr);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].kind & c.kinds, found[0].kind);
        EXPECT_NEAR(found[0].x, c.want_x, 1e-9);
        EXPECT_NEAR(found[0].y, c.want_y, 1e-9);
        EXPECT_NEAR(found[0].distance, std::hypot(found[0].x - c.x, found[0].y - c.y), 1e-12);
    }
    // Nothing within the aperture, and a kind that is not there.
    EXPECT_TRUE(snap_at(index.index, 0.0, 3.0, r, PREVIEW_SNAP_ALL).empty());
    EXPECT_TRUE(snap_at(index.index, 70.1, 0.1, r, PREVIEW_SNAP_CENTER).empty());
    // A nearest point comes after every other kind.
    const std::vector<PreviewSnapCandidate> both =
        snap_at(index.index, 0.3, 0.0, r, PREVIEW_SNAP_NEAREST | PREVIEW_SNAP_ENDPOINT);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].kind, static_cast<std::uint32_t>(PREVIEW_SNAP_ENDPOINT));
    EXPECT_EQ(both[1].kind, static_cast<std::uint32_t>(PREVIEW_SNAP_NEAREST));
    // Bad arguments.
    PreviewSnapCandidate one{};
    EXPECT_EQ(preview_snap(nullptr, 0, 0, 1, PREVIEW_SNAP_ALL, nullptr, nullptr, 0, &one, 1), -1);
    EXPECT_EQ(preview_snap(index.index, 0, 0, -1, PREVIEW_SNAP_ALL, nullptr, nullptr, 0, &one, 1), -1);
    EXPECT_EQ(preview_snap(index.index, NAN, 0, 1, PREVIEW_SNAP_ALL, nullptr, nullptr, 0, &one, 1), -1);
}

TEST(Snap, ZoomedFarOutTheQueryStopsAtItsBudgetNearTheCursor) {
    // 3,000 short lines in a row, more than a query tests: an aperture over all of them still finds
    // the endpoint nearest the cursor, and returns at most its candidate limit.
    std::string d = dxf_pairs({{0, "SECTION"}, {2, "ENTITIES"}});
    for (int i = 0; i < 3000; ++i)
        d += snap_line(std::to_string(0x100 + i), "0", 2.0 * i, 0, 2.0 * i + 1, 0);
    d += dxf_pairs({{0, "ENDSEC"}, {0, "EOF"}});
    OpenedDrawing opened(snap_drawing_file("many.dxf", d));
    ASSERT_EQ(opened.status, 0) << opened.message;
    HeldSnapIndex index(opened.snapshot);
    ASSERT_EQ(index.status, 0);
    std::vector<PreviewSnapCandidate> out(1024);
    const std::int32_t n = preview_snap(index.index, 4001.2, 0.3, 1e6, PREVIEW_SNAP_ENDPOINT, nullptr,
                                        nullptr, 0, out.data(), static_cast<std::uint32_t>(out.size()));
    ASSERT_GT(n, 0);
    EXPECT_LE(n, 256);
    EXPECT_NEAR(out[0].x, 4001.0, 1e-9);
    EXPECT_NEAR(out[0].y, 0.0, 1e-9);
}

TEST(Snap, HiddenLayersAreNotSnapped) {
    OpenedDrawing opened(snap_drawing_file("hidden.dxf", snap_drawing()));
    ASSERT_EQ(opened.status, 0) << opened.message;
    HeldSnapIndex index(opened.snapshot);
    ASSERT_EQ(index.status, 0);
    std::vector<std::uint8_t> hidden(preview_count_layers(opened.snapshot), 0);
    EXPECT_FALSE(snap_at(index.index, 200.1, 0.1, 0.5, PREVIEW_SNAP_ALL, nullptr, hidden).empty());
    hidden[snap_layer_row(opened.snapshot, u"HID")] = 1;
    EXPECT_TRUE(snap_at(index.index, 200.1, 0.1, 0.5, PREVIEW_SNAP_ALL, nullptr, hidden).empty());
    // The other layers still snap, the reference's insertion point and the point among them.
    hidden[snap_layer_row(opened.snapshot, u"L1")] = 1;
    EXPECT_TRUE(snap_at(index.index, 100.1, -0.1, 0.5, PREVIEW_SNAP_INSERTION, nullptr, hidden).empty());
    EXPECT_TRUE(snap_at(index.index, 70.1, 0.1, 0.5, PREVIEW_SNAP_NODE, nullptr, hidden).empty());
    EXPECT_FALSE(snap_at(index.index, 0.1, 0.1, 0.5, PREVIEW_SNAP_ALL, nullptr, {}).empty());
}

// A ring of 96 straight sides of radius 5 around (30, 0), as another program writes a circle it
// has cut into segments: a closed polyline without bulges, one vertex at (35, 0).
std::string ring_of_segments_drawing() {
    std::string d = dxf_pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}});
    d += dxf_pairs({{0, "SECTION"}, {2, "ENTITIES"}});
    d += dxf_pairs({{0, "LWPOLYLINE"}, {5, "30"}, {8, "0"}, {90, "96"}, {70, "1"}});
    for (int i = 0; i < 96; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / 96.0;
        d += dxf_pairs(
            {{10, std::to_string(30.0 + 5.0 * std::cos(a))}, {20, std::to_string(5.0 * std::sin(a))}});
    }
    d += dxf_pairs({{0, "ENDSEC"}, {0, "EOF"}});
    return d;
}

TEST(Snap, ACircleDrawnAsSegmentsHasNoCentre) {
    // The ring's ends and middles snap, but nothing among its segments is taken for a centre.
    OpenedDrawing opened(snap_drawing_file("segments.dxf", ring_of_segments_drawing()));
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_count_curves(opened.snapshot), 0u);
    HeldSnapIndex index(opened.snapshot);
    ASSERT_EQ(index.status, 0);
    EXPECT_TRUE(snap_at(index.index, 35.0, 0.0, 0.5, PREVIEW_SNAP_CENTER | PREVIEW_SNAP_QUADRANT).empty());
    EXPECT_TRUE(snap_at(index.index, 30.0, 0.0, 0.5, PREVIEW_SNAP_ALL).empty());
    EXPECT_FALSE(snap_at(index.index, 35.0, 0.0, 0.5, PREVIEW_SNAP_ENDPOINT).empty());
}

// Terminal dots: a block of a solid hatch bounded by one circle and the circle around it, placed
// twice, once evenly scaled and once unevenly; the second dot has no outline in its block.
std::string dots_drawing() {
    std::string d = dxf_pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}});
    d += dxf_pairs({{0, "SECTION"}, {2, "BLOCKS"}});
    const auto dot_block = [](const char* name, const char* handle, bool outline) {
        std::string b = dxf_pairs({{0, "BLOCK"},
                                   {5, handle},
                                   {8, "0"},
                                   {2, name},
                                   {70, "0"},
                                   {10, "0"},
                                   {20, "0"},
                                   {30, "0"},
                                   {3, name}});
        b += dxf_pairs({{0, "HATCH"}, {8, "0"},    {100, "AcDbEntity"}, {100, "AcDbHatch"}, {10, "0"},
                        {20, "0"},    {30, "0"},   {210, "0"},          {220, "0"},         {230, "1"},
                        {2, "SOLID"}, {70, "1"},   {71, "0"},           {91, "1"},          {92, "1"},
                        {93, "1"},    {72, "2"},   {10, "0"},           {20, "0"},          {40, "1"},
                        {50, "0"},    {51, "360"}, {73, "1"},           {97, "0"},          {75, "0"},
                        {76, "1"},    {98, "0"}});
        if (outline) b += dxf_pairs({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}});
        b += dxf_pairs({{0, "ENDBLK"}, {8, "0"}});
        return b;
    };
    d += dot_block("DOT", "40", true);
    d += dot_block("BARE", "41", false);
    d += dxf_pairs({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    d += dxf_pairs(
        {{0, "INSERT"}, {5, "50"}, {8, "0"}, {2, "DOT"}, {10, "50"}, {20, "20"}, {41, "2"}, {42, "2"}});
    d += dxf_pairs(
        {{0, "INSERT"}, {5, "51"}, {8, "0"}, {2, "BARE"}, {10, "80"}, {20, "20"}, {41, "4"}, {42, "2"}});
    d += dxf_pairs({{0, "ENDSEC"}, {0, "EOF"}});
    return d;
}

// A dot kept as a filled curve snaps to its centre through its outline as before, and a click picks
// its reference inside its disc but not in the corners of the record's parallelogram around it.
TEST(Snap, TerminalDotsSnapToTheirCentresAndArePickedInside) {
    OpenedDrawing opened(snap_drawing_file("dots.dxf", dots_drawing()));
    ASSERT_EQ(opened.status, 0) << opened.message;
    const PreviewSnapshot* s = opened.snapshot;
    ASSERT_EQ(preview_count_fills(s), 2u);
    for (std::uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(preview_get_fills(s)[i].fill_rule, static_cast<std::uint32_t>(PREVIEW_FILL_CURVE));
    HeldSnapIndex index(s);
    ASSERT_EQ(index.status, 0);
    const std::vector<PreviewSnapCandidate> centre =
        snap_at(index.index, 50.2, 20.1, 0.5, PREVIEW_SNAP_CENTER);
    ASSERT_FALSE(centre.empty());
    EXPECT_NEAR(centre[0].x, 50.0, 1e-9);
    EXPECT_NEAR(centre[0].y, 20.0, 1e-9);
    struct PickCase {
        const char* name;
        double x;
        double y;
        std::size_t depth;
    };
    const PickCase cases[] = {
        {"inside the dot", 50.5, 20.3, 1},
        {"in a corner of its square", 51.7, 21.7, 0},
        {"inside the uneven dot", 83.0, 21.0, 1},
        {"in a corner of the uneven dot's box", 83.5, 21.7, 0},
    };
    for (const PickCase& c : cases) {
        std::uint64_t path[4] = {};
        const std::int32_t depth = preview_pick_entity(s, index.index, c.x, c.y, 0.3, nullptr, 0, path, 4);
        EXPECT_EQ(depth, static_cast<std::int32_t>(c.depth)) << c.name;
    }
}

TEST(Snap, PickingAndTheEntityMap) {
    OpenedDrawing opened(snap_drawing_file("pick.dxf", snap_drawing()));
    ASSERT_EQ(opened.status, 0) << opened.message;
    const PreviewSnapshot* s = opened.snapshot;
    HeldSnapIndex index(s);
    ASSERT_EQ(index.status, 0);
    struct PickCase {
        const char* name;
        double x;
        double y;
        std::vector<std::uint64_t> path;
    };
    const PickCase cases[] = {
        {"line", 2.0, 0.1, {0x10}},
        {"circle", 30.0, 5.1, {0x12}},
        {"text", 80.5, 0.5, {0x15}},
        {"line in the reference", 100.1, 1.0, {0x16, 0x20}},
        {"circle in the reference", 102.1, 6.0, {0x16, 0x21}},
        {"nothing", 0.0, 20.0, {}},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t path[4] = {};
        const std::int32_t depth = preview_pick_entity(s, index.index, c.x, c.y, 0.3, nullptr, 0, path, 4);
        ASSERT_EQ(depth, static_cast<std::int32_t>(c.path.size()));
        EXPECT_EQ(std::vector<std::uint64_t>(path, path + depth), c.path);
    }
    // The records of each entity, for its highlight: the reference drew its line and circle.
    PreviewEntityRecords records{};
    ASSERT_EQ(preview_get_entity_records(s, 0x16, &records), 1);
    EXPECT_GE(records.segment_count, 1u);
    EXPECT_EQ(records.curve_count, 1u);
    const SceneCurve& placed = preview_get_curves(s)[records.first_curve];
    EXPECT_NEAR(placed.cx, 100.0, 1e-9);
    EXPECT_NEAR(placed.cy, 6.0, 1e-9);
    ASSERT_EQ(preview_get_entity_records(s, 0x10, &records), 1);
    ASSERT_EQ(records.segment_count, 1u);
    EXPECT_EQ(preview_get_segments(s)[records.first_segment].x2, 10.0);
    ASSERT_EQ(preview_get_entity_records(s, 0x15, &records), 1);
    EXPECT_EQ(records.text_count, 1u);
    EXPECT_EQ(preview_get_entity_records(s, 0x999, &records), 0);
    EXPECT_EQ(preview_get_entity_records(nullptr, 0x10, &records), -1);
    // Every record of the walk is one entity's, in order.
    const auto& map = s->entity_records;
    ASSERT_GE(map.size(), 2u);
    EXPECT_EQ(map.back().segment, preview_count_segments(s));
    EXPECT_EQ(map.back().curve, preview_count_curves(s));
    EXPECT_EQ(map.back().text, preview_count_texts(s));
    EXPECT_GT(preview_get_entity_map_bytes(s), 0u);
}

TEST(Snap, ThroughALayoutViewport) {
    const std::filesystem::path path = test::fixtures_root() / "kinds" / "layout.dxf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no fixture " << path;
    OpenedDrawing opened(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_open_layout(opened.snapshot, 1, &opened.layout, nullptr), 0) << last_error_utf8();
    HeldSnapIndex index(opened.layout);
    ASSERT_EQ(index.status, 0);
    // The circle of radius 50 at the origin, seen 5/3 as large around the viewport's centre (210, 150).
    const double k = 200.0 / 120.0;
    const double rim = 50.0 * k;
    struct ViewportCase {
        const char* name;
        double x;
        double y;
        std::uint32_t kinds;
        double want_x;
        double want_y;
    };
    const ViewportCase cases[] = {
        {"centre", 210.0 + rim, 150.3, PREVIEW_SNAP_CENTER, 210.0, 150.0},
        {"quadrant", 210.3, 150.0 + rim + 0.3, PREVIEW_SNAP_QUADRANT, 210.0, 150.0 + rim},
        {"nearest", 210.0 - rim - 0.3, 150.0, PREVIEW_SNAP_NEAREST, 210.0 - rim, 150.0},
    };
    for (const ViewportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PreviewSnapCandidate> found = snap_at(index.index, c.x, c.y, 1.0, c.kinds);
        ASSERT_FALSE(found.empty());
        EXPECT_NEAR(found[0].x, c.want_x, 1e-6);
        EXPECT_NEAR(found[0].y, c.want_y, 1e-6);
    }
    // The model text's insertion point, through the viewport.
    const PreviewSnapshot* model = opened.snapshot;
    ASSERT_GE(model->text_anchors.size(), 1u);
    const double ax = 210.0 + k * model->text_anchors[0].anchor_x;
    const double ay = 150.0 + k * model->text_anchors[0].anchor_y;
    const std::vector<PreviewSnapCandidate> text =
        snap_at(index.index, ax + 0.2, ay, 1.0, PREVIEW_SNAP_INSERTION);
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR(text[0].x, ax, 1e-6);
    EXPECT_NEAR(text[0].y, ay, 1e-6);
    // Outside the viewport's clip, model space shows nothing to snap to.
    EXPECT_TRUE(snap_at(index.index, 210.0 + 150.0, 150.0, 1.0, PREVIEW_SNAP_CENTER).empty());
}

// The lines and the point of a layout's model space, seen through its viewport: the fixture's own
// entities with these put before them. Line 9F0 from (-30, -20) to (0, -20) is crossed by line 9F1
// from (-10, -30) to (-10, -5); point 9F2 at (20, 10).
std::string layout_with_lines(const std::string& fixture) {
    const std::string section = "ENTITIES\n";
    const std::size_t at = fixture.find(section);
    if (at == std::string::npos) return {};
    std::string added;
    added += snap_line("9F0", "0", -30, -20, 0, -20);
    added += snap_line("9F1", "0", -10, -30, -10, -5);
    added += dxf_pairs({{0, "POINT"}, {5, "9F2"}, {8, "0"}, {10, "20"}, {20, "10"}});
    std::string out = fixture;
    out.insert(at + section.size(), added);
    return out;
}

TEST(Snap, SegmentKindsThroughALayoutViewport) {
    const std::filesystem::path fixture = test::fixtures_root() / "kinds" / "layout.dxf";
    if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
    std::ifstream in(fixture, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string drawing = layout_with_lines(text);
    ASSERT_FALSE(drawing.empty());
    const std::filesystem::path path = snap_drawing_file("layout_lines.dxf", drawing);
    OpenedDrawing opened(path);
    std::filesystem::remove(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_open_layout(opened.snapshot, 1, &opened.layout, nullptr), 0) << last_error_utf8();
    HeldSnapIndex index(opened.layout);
    ASSERT_EQ(index.status, 0);
    // Model (x, y) is on paper at (210, 150) + 5/3 (x, y).
    const double k = 200.0 / 120.0;
    const auto px = [k](double x) { return 210.0 + k * x; };
    const auto py = [k](double y) { return 150.0 + k * y; };
    const double last[] = {px(-25.0), py(-5.0)};
    struct ViewportCase {
        const char* name;
        double x;  // model units, queried 0.3 paper units off
        double y;
        std::uint32_t kinds;
        bool with_last;
    };
    const ViewportCase cases[] = {
        {"endpoint", -30.0, -20.0, PREVIEW_SNAP_ENDPOINT, false},
        {"midpoint", -15.0, -20.0, PREVIEW_SNAP_MIDPOINT, false},
        {"intersection", -10.0, -20.0, PREVIEW_SNAP_INTERSECTION, false},
        {"perpendicular from the last point", -25.0, -20.0, PREVIEW_SNAP_PERPENDICULAR, true},
        {"node", 20.0, 10.0, PREVIEW_SNAP_NODE, false},
    };
    for (const ViewportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PreviewSnapCandidate> found =
            snap_at(index.index, px(c.x) + 0.3, py(c.y) - 0.2, 1.0, c.kinds, c.with_last ? last : nullptr);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].kind, c.kinds);
        EXPECT_NEAR(found[0].x, px(c.x), 1e-6);
        EXPECT_NEAR(found[0].y, py(c.y), 1e-6);
    }
    // Without the last point there is no perpendicular; model space itself snaps in its own units.
    EXPECT_TRUE(snap_at(index.index, px(-25.0) + 0.3, py(-20.0), 1.0, PREVIEW_SNAP_PERPENDICULAR).empty());
    HeldSnapIndex model(opened.snapshot);
    ASSERT_EQ(model.status, 0);
    const std::vector<PreviewSnapCandidate> end =
        snap_at(model.index, -29.9, -20.1, 0.5, PREVIEW_SNAP_ENDPOINT);
    ASSERT_FALSE(end.empty());
    EXPECT_NEAR(end[0].x, -30.0, 1e-9);
}

}  // namespace
}  // namespace cad
