// IMAGE, WIPEOUT, the underlays and VIEWPORT: clip boundaries, flags, handles and view data.

#include <functional>

#include <gtest/gtest.h>

#include "core/dxf/entities/raster_readers.h"
#include "core/dxf/entities/viewport_reader.h"
#include "tests/dxf/entities/entity_test_support.h"

namespace cad {
namespace {

using test::Pairs;

using test::ReaderCase;
using test::run_cases;

// A row with a fourth string, such as "0 LINE" here, also names the pair expected to be still
// unread when the reader stops.
TEST(DxfRasterReaders, ImageClipBoundaryAndFlags) {
    std::vector<ReaderCase<RasterImage>> cases = {
        {"default boundary",
         {},
         [](const RasterImage& i) {
             EXPECT_EQ(i.clip_boundary, (std::vector<Point2>{{-0.5, -0.5}, {0.5, 0.5}}));
         }},
        {"14 before 91 appends to the default",
         {{14, "3"}, {24, "4"}},
         [](const RasterImage& i) {
             // The two default corners stay and the new vertex becomes the third, because without
             // a 91 nothing clears the list first.
             EXPECT_EQ(i.clip_boundary.size(), 3u);
             EXPECT_EQ(i.clip_boundary[2], (Point2{3, 4}));
         }},
        {"91 empties the boundary",
         {{14, "3"}, {91, "2147483647"}, {14, "1"}, {24, "2"}, {14, "5"}, {24, "6"}, {71, "2"}, {0, "LINE"}},
         [](const RasterImage& i) {
             // The 91 throws away the defaults and the vertex opened by the earlier 14. Its value
             // is a huge count for two real vertices, so the result must follow the vertices read
             // and not the declared number.
             EXPECT_EQ(i.clip_boundary, (std::vector<Point2>{{1, 2}, {5, 6}}));
             EXPECT_EQ(i.clip_boundary_type, 2);
         },
         "0 LINE"},
        {"flags, size and handles",
         {{70, "23"},
          {13, "300"},
          {23, "168"},
          {280, "1"},
          {281, "300"},
          {282, "60"},
          {283, "5"},
          {290, "1"},
          {340, "80F"},
          {360, " 810"},
          {10, "1"},
          {20, "2"},
          {11, "0.5"},
          {21, "0"}},
         [](const RasterImage& i) {
             // 23 is 16 + 4 + 2 + 1, and the expected 7 is its low three bits.
             EXPECT_EQ(i.display_flags, 7);
             EXPECT_EQ(i.width, 300.0);
             EXPECT_EQ(i.height, 168.0);
             EXPECT_TRUE(i.clipping && i.clip_mode);
             // Brightness keeps the low byte of the value: 300 - 256 = 44. The contrast of 60
             // already fits and comes back unchanged.
             EXPECT_EQ(i.brightness, 300 & 255);
             EXPECT_EQ(i.contrast, 60);
             EXPECT_EQ(i.image_definition, std::optional<Handle>(0x80F));
             // The 360 value begins with a space. The handle is expected to stay absent, not to
             // become 0x810 or 0.
             EXPECT_FALSE(i.image_definition_reactor.has_value());
             EXPECT_EQ(i.insertion, (Point3{1, 2, 0}));
             EXPECT_EQ(i.u_vector, (Vector3{0.5, 0, 0}));
         }},
        {"later of 62 and 420 wins",
         {{420, "255"}, {62, "3"}},
         [](const RasterImage& i) { EXPECT_EQ(i.common.color, EntityColor::index(3)); }},
    };
    run_cases(cases, dxf_read_entity_image);
}

TEST(DxfRasterReaders, WipeoutAndUnderlay) {
    std::vector<ReaderCase<Wipeout>> wipeouts = {
        {"boundary",
         {{91, "3"}, {14, "0"}, {24, "0"}, {14, "1"}, {24, "0"}, {14, "1"}, {24, "1"}, {70, "1"}},
         [](const Wipeout& w) {
             EXPECT_EQ(w.clip_boundary.size(), 3u);
             // The row writes 70 as 1 and still expects 7, so a wipeout's flags do not follow that
             // pair.
             EXPECT_EQ(w.display_flags, 7);
         }},
    };
    run_cases(wipeouts, dxf_read_entity_wipeout);
    std::vector<ReaderCase<Underlay>> underlays = {
        {"pdf fields",
         {{340, "275"},
          {41, "1.1"},
          {50, "5"},
          {280, "30"},
          {281, "67"},
          {282, "12"},
          {11, "1"},
          {21, "2"},
          {21, "3"}},
         [](const Underlay& u) {
             EXPECT_EQ(u.underlay_kind, 0);
             EXPECT_EQ(u.definition, 0x275u);
             EXPECT_EQ(u.scale[0], 1.1);
             // Code 50 is in degrees and the field in radians, so 5 becomes about 0.0873.
             EXPECT_NEAR(u.rotation, 5 * 0.017453292519943295, 1e-15);
             EXPECT_EQ(u.flags, 30);
             // Read this with the next row: 30 (16 + 8 + 4 + 2) expects true, while 15 (8 + 4 + 2
             // + 1) expects false.
             EXPECT_TRUE(u.adjust_for_background);
             EXPECT_EQ(u.contrast, 67);
             EXPECT_EQ(u.fade, 12);
             // An 11 opens a vertex and a 21 sets the y of the latest one, so the second 21
             // replaces 2 with 3 and adds no vertex.
             EXPECT_EQ(u.clip_boundary, (std::vector<Point2>{{1, 3}}));
         }},
        {"y without a vertex is dropped",
         {{21, "2"}, {280, "15"}},
         [](const Underlay& u) {
             EXPECT_TRUE(u.clip_boundary.empty());
             EXPECT_FALSE(u.adjust_for_background);
         }},
    };
    // The underlay reader also needs the entity name, which the lambda supplies to fit the
    // one-argument form that run_cases calls.
    run_cases(underlays, [](DxfPairReader& r) { return dxf_read_entity_underlay(r, "PDFUNDERLAY"); });
    auto source = test::dxf_source_after_marker({});
    // With no pairs to read, the name alone decides the kind: 2 here against 0 for the PDF name
    // above.
    EXPECT_EQ(dxf_read_entity_underlay(*source, "DGNUNDERLAY")->underlay_kind, 2);
}

TEST(DxfViewportReader, FieldsAndStatus) {
    std::vector<ReaderCase<Viewport>> cases = {
        {"defaults",
         {},
         [](const Viewport& v) {
             EXPECT_EQ(v, default_viewport());
             EXPECT_TRUE(v.status[0]);
             EXPECT_EQ(v.view->grid_major, 5);
             EXPECT_TRUE(v.view->default_lighting);
         }},
        {"status bits, bit 15 first",
         {{90, "33536"}},
         [](const Viewport& v) {
             EXPECT_TRUE(v.status[0]);
             EXPECT_TRUE(v.status[9] && v.status[10]);
             EXPECT_FALSE(v.status[1]);
         }},
        {"bits above 15 dropped",
         {{90, "65536"}},
         [](const Viewport& v) {
             // 65536 is bit 16, just past the sixteen low bits. The default has status[0] set, so
             // this also shows that a 90 replaces the default status and does not add to it.
             for (bool b : v.status)
                 EXPECT_FALSE(b);
         }},
        {"angles, render mode and zoom",
         {{51, "90"}, {50, "45"}, {281, "7"}, {69, "2"}, {71, "1"}},
         [](const Viewport& v) {
             EXPECT_NEAR(v.view->twist_angle, 1.5707963267948966, 1e-15);
             EXPECT_NEAR(v.view->snap_angle, 0.7853981633974483, 1e-15);
             // A render mode of 7 is not stored as given; the field ends up as 0.
             EXPECT_EQ(v.view->render_mode, 0);
             EXPECT_EQ(v.view->circle_zoom_percent, 1000);
             EXPECT_EQ(v.viewport_id, 2);
             EXPECT_TRUE(v.view->ucs_per_viewport);
         }},
        {"single-axis reset and view centre",
         {{14, "2.5"},
          {24, "3"},
          {14, "x"},
          {12, "5"},
          {22, "7"},
          {32, "9"},
          {331, "1F"},
          {331, "XYZ"},
          {331, "2A"}},
         [](const Viewport& v) {
             // The unreadable second 14 puts x at 10 and discards the earlier 2.5, while the 3
             // read from 24 stays.
             EXPECT_EQ(v.view->snap_spacing, (Point2{10, 3}));
             EXPECT_EQ(v.view->circle_zoom_percent, 1000);
             EXPECT_EQ(v.view->view_center, (Point2{5, 7}));
             // A frozen layer handle that does not parse is skipped without leaving a 0 in the
             // list, and the others keep their file order.
             EXPECT_EQ(v.frozen_layers, (std::vector<Handle>{0x1F, 0x2A}));
         }},
    };
    // A text value in a real-valued code cannot be written to a binary file: that row runs as text.
    std::vector<ReaderCase<Viewport>> text_only(cases.end() - 1, cases.end());
    // The text-only row is found by position: it has been copied from the end and is now removed.
    // A row added after it would take its place, so put new rows before it.
    cases.pop_back();
    run_cases(cases, dxf_read_entity_viewport);
    for (const auto& c : text_only) {
        auto source = test::dxf_source_after_marker(c.pairs);
        auto result = dxf_read_entity_viewport(*source);
        ASSERT_TRUE(result);
        c.check(*result);
    }
}

}  // namespace
}  // namespace cad
