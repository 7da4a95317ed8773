/*
 * Runs the diagnostics helpers on fixed inputs and compares exact results: file names escaped for
 * JSON, stage names, marker statistics, route bytes, header pixel samples and report text. The
 * tests share no state, and small builders make their inputs and expected bytes. Counts, orders
 * and formats are compared literally, so a changed cap, sort rule or number format in a helper
 * fails here. The report test also depends on its call order, because ReportText builds one string
 * piece by piece.
 */
#include "desktop/diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cad::desktop {
namespace {

TEST(Diagnostics, StatusFilenameEscaping) {
    const struct {
        std::wstring path;
        std::string json;
    } cases[] = {
        {L"C:\\d\\v.dxf", "v.dxf"},
        {L"/d/e/v.dxf", "v.dxf"},
        {L"C:\\d/e\\f/x.dwg", "x.dwg"},
        {L"C:/d\\e/y.dwg", "y.dwg"},
        {L"plain.dxf", "plain.dxf"},
        {L"C:\\d\\", ""},
        {L"", ""},
        {L"C:\\d\\a\"b.dxf", "a\\\"b.dxf"},
        {std::wstring(L"C:\\d\\a") + wchar_t(1) + L"b\x1f.dxf", "a\\u0001b\\u001f.dxf"},
        {L"C:\\图纸\\线号图.dwg", "\xe7\xba\xbf\xe5\x8f\xb7\xe5\x9b\xbe.dwg"},
        {std::wstring(L"C:\\d\\") + wchar_t(0xD83D) + wchar_t(0xDE00) + L".dxf", "\xf0\x9f\x98\x80.dxf"},
        {std::wstring(L"C:\\d\\") + wchar_t(0xD83D) + L".dxf", "\xef\xbf\xbd.dxf"},
        {L"C:\\d\\tab\there", "tab\\u0009here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escaped_status_filename(c.path), c.json) << testing::PrintToString(c.path);
}

// Stages 0 to 8 have names of their own. 9 and -1 lie just outside that range, one on either side,
// and fall back to the name of stage 0.
TEST(Diagnostics, LoadStageNames) {
    const char* names[] = {"preparing",  "reading",       "recovery-reading", "search-index", "preview",
                           "core-ready", "display-index", "first-frame",      "complete",     "preparing"};
    for (int stage = 0; stage <= 9; ++stage)
        EXPECT_STREQ(load_stage_name(stage), names[stage]) << stage;
    EXPECT_STREQ(load_stage_name(-1), "preparing");
}

// Takes the anchor, two boxes as left, top, right, bottom, and the target. The placement is filled
// by position, so the argument order must follow MarkerPlacement's fields.
MarkerPassInput marker(double ax, double ay, double fl, double ft, double fr, double fb, double bl, double bt,
                       double br, double bb, double tx, double ty) {
    MarkerPassInput m;
    m.placement = MarkerPlacement{ax, ay, fl, ft, fr, fb, bl, bt, br, bb, true};
    m.target_x = tx;
    m.target_y = ty;
    return m;
}

TEST(Diagnostics, MarkerPassCounters) {
    // A 400 × 300 canvas at 96 dpi: the header covers y below 56.
    std::vector<MarkerPassInput> markers;
    markers.push_back(marker(100, 120, 90, 80, 130, 110, 95, 115, 105, 125, 100, 120));  // 0 inside, gap 5
    markers.push_back(MarkerPassInput{});                                                // 1 unresolved
    markers.push_back(
        marker(50, 60, 40, 20, 80, 50, 45, 40, 55, 70, 50.4, 60.2));  // 2 under the header, overlaps
    markers.push_back(
        marker(390, 200, 380, 160, 420, 190, 385, 195, 395, 205, 391, 203));  // 3 past the right edge
    markers.push_back(marker(-100, 10, -120, -40, -80, -5, -110, 0, -90, 20, -100, 10));  // 4 off the canvas
    // Marker 4 adds to none of the counts below, since both its boxes end left of x 0. Marker 1
    // adds to the unresolved count alone.
    const MarkerPassResult r = run_marker_pass(markers, 400, 300, 96);
    EXPECT_EQ(r.unresolved, 1u);
    EXPECT_EQ(r.visible, 3u);
    // Samples are indexes into the input list, not ranks among the visible markers, so 1 and 4 are
    // skipped and 3 keeps its number.
    EXPECT_EQ(r.sampled, (std::vector<std::uint32_t>{0, 2, 3}));
    // Only marker 0 qualifies: marker 2's flag starts at y 20, above the header's lower edge at
    // 56, and marker 3's ends at x 420 on a canvas 400 wide.
    EXPECT_EQ(r.fully_visible, 1u);
    EXPECT_EQ(r.overlaps, 1u);
    // The error is the larger of the two axis distances, not the straight-line one: marker 3 is
    // off by 1 across and 3 down, which gives 3 and not 3.16.
    EXPECT_DOUBLE_EQ(r.max_anchor_error, 3.0);
    // A gap is the second box's top less the flag's bottom. Marker 2 has 40 - 50 = -10, and a
    // negative gap is what makes it the one overlap.
    EXPECT_DOUBLE_EQ(r.min_gap, -10.0);

    // At 144 dpi the header reaches 84: marker 0's flag (top 80) is no longer fully visible.
    EXPECT_EQ(run_marker_pass(std::span(markers).first(1), 400, 300, 144).fully_visible, 0u);

    // With no marker to measure, the minimum and maximum come back as 0, not as the extreme value
    // a search might start from.
    const MarkerPassResult none = run_marker_pass({}, 400, 300, 96);
    EXPECT_EQ(none.visible, 0u);
    EXPECT_EQ(none.min_gap, 0.0);
    EXPECT_EQ(none.max_anchor_error, 0.0);
    std::vector<MarkerPassInput> only_unresolved(3);
    EXPECT_EQ(run_marker_pass(only_unresolved, 400, 300, 96).unresolved, 3u);
}

// The visible count runs on to 20 while the sample list stops at 16, keeping the first ones: its
// last index is 15.
TEST(Diagnostics, MarkerPassSamplesAtMostSixteen) {
    std::vector<MarkerPassInput> markers(20, marker(10, 100, 0, 60, 20, 90, 5, 95, 15, 105, 10, 100));
    const MarkerPassResult r = run_marker_pass(markers, 400, 300, 96);
    EXPECT_EQ(r.visible, 20u);
    EXPECT_EQ(r.sampled.size(), 16u);
    EXPECT_EQ(r.sampled.back(), 15u);
}

// Builds the expected bytes by copying each double's bits, 8 bytes a value, so the sign of a zero
// survives.
std::vector<std::uint8_t> le_doubles(std::initializer_list<double> values) {
    std::vector<std::uint8_t> out;
    for (const double v : values) {
        std::uint8_t b[8];
        std::memcpy(b, &v, 8);  // the hosts here are little-endian
        out.insert(out.end(), b, b + 8);
    }
    return out;
}

// Each segment is turned so that its smaller end comes first, then the list is sorted. {1, 2, 1,
// 0} becomes (1, 0, 1, 2) and {1, 0, 0, 0} becomes (0, 0, 1, 0), which sorts ahead of it, so the
// four inputs share one byte string.
TEST(Diagnostics, RouteBytesIgnoreOrderAndDirection) {
    const std::vector<std::uint8_t> expected = le_doubles({0, 0, 1, 0, 1, 0, 1, 2});
    const std::vector<std::vector<RouteSegment>> inputs = {
        {{1, 2, 1, 0}, {1, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 2, 1, 0}},
        {{0, 0, 1, 0}, {1, 0, 1, 2}},
        {{1, 0, 1, 2}, {0, 0, 1, 0}},
    };
    for (const auto& in : inputs)
        EXPECT_EQ(canonical_route_bytes(in), expected);
    // An empty route is a valid result with no bytes, distinct from the missing value that a
    // non-finite coordinate gives further down.
    EXPECT_EQ(canonical_route_bytes({}), std::vector<std::uint8_t>{});
    // A vertical segment is turned by y; ties on x1 fall to y1, x2, y2.
    const std::vector<RouteSegment> ties = {{2, 5, 2, 1}, {0, 1, 3, 0}, {0, 1, 2, 9}, {0, 0, 5, 5}};
    // (2, 5, 2, 1) turns into (2, 1, 2, 5) and sorts last on x1. Among the three with x1 = 0, y1 =
    // 0 goes first, then x2 = 2 goes before x2 = 3.
    EXPECT_EQ(canonical_route_bytes(ties), le_doubles({0, 0, 5, 5, 0, 1, 2, 9, 0, 1, 3, 0, 2, 1, 2, 5}));
    // Zeros of both signs sort by their bits, so both orders give the same bytes.
    const std::vector<RouteSegment> a = {{0.0, 0, 1, 1}, {-0.0, 0, 1, 1}};
    const std::vector<RouteSegment> b = {{-0.0, 0, 1, 1}, {0.0, 0, 1, 1}};
    // 0.0 and -0.0 compare equal as numbers, so sorting by value alone would leave these two in
    // input order and their bytes would differ.
    EXPECT_EQ(canonical_route_bytes(a), canonical_route_bytes(b));
    const double nan = std::nan("");
    // One non-finite coordinate refuses the whole route, even though the first segment is usable.
    EXPECT_FALSE(canonical_route_bytes(std::vector<RouteSegment>{{0, 0, 1, 1}, {0, nan, 1, 1}}).has_value());
    // The product overflows a double and becomes infinity.
    EXPECT_FALSE(canonical_route_bytes(std::vector<RouteSegment>{{0, 0, 1e308 * 10, 1}}).has_value());
    EXPECT_EQ(lower_hex(std::vector<std::uint8_t>{0x00, 0x4c, 0xff}), "004cff");
}

// Puts blue in the lowest byte and leaves the top byte zero. Nothing is masked, so each part must
// stay within 0 to 255.
std::uint32_t bgrx(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

TEST(Diagnostics, HeaderSamplesFindGeometryOutsideTheTitle) {
    const std::uint32_t bg = bgrx(9, 19, 33);
    const std::int32_t w = 300, h = 80;
    // The composed buffer has a colour that the scene never holds, so the checks can tell which
    // buffer a sampled value came from.
    std::vector<std::uint32_t> scene(w * h, bg), composed(w * h, bgrx(11, 23, 39));
    // Inside the title area (ignored), then two pixels outside it.
    scene[20 * w + 50] = bgrx(255, 0, 0);
    scene[5 * w + 100] = bgrx(255, 255, 255);
    scene[30 * w + 200] = bgrx(0, 255, 0);
    scene[60 * w + 10] = bgrx(0, 0, 255);  // below the header: ignored
    auto samples = header_blend_samples(scene.data(), composed.data(), w, h, 96, bg);
    // A scene pixel counts as geometry when it differs from the background. Of the four painted,
    // two lie in the header and outside the title area.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].x, 100);
    EXPECT_EQ(samples[0].y, 5);
    EXPECT_EQ(samples[0].scene, 0xffffffu);
    EXPECT_EQ(samples[0].composed, bgrx(11, 23, 39));
    EXPECT_TRUE(samples[0].scene_geometry);
    EXPECT_EQ(samples[1].x, 200);

    // Nothing but background: four fixed samples at y 4, x 160 to 220.
    const std::vector<std::uint32_t> empty(w * h, bg);
    // This fallback applies when no geometry is found, and scene_geometry is false so that a
    // reader can tell the two kinds of sample apart.
    samples = header_blend_samples(empty.data(), composed.data(), w, h, 96, bg);
    ASSERT_EQ(samples.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(samples[k].x, static_cast<std::int32_t>(160 + 20 * k));
        EXPECT_EQ(samples[k].y, 4);
        EXPECT_FALSE(samples[k].scene_geometry);
        EXPECT_EQ(samples[k].scene, bgrx(9, 19, 33));
    }
    // A narrow buffer: the fixed samples stop at the last column; too narrow: none.
    std::vector<std::uint32_t> narrow(170 * 20, bg);
    samples = header_blend_samples(narrow.data(), narrow.data(), 170, 20, 96, bg);
    ASSERT_EQ(samples.size(), 4u);
    // Sample 1 would stand at x 180; it is pulled back to column 169 and the count stays four. At
    // width 160 even the first position, x 160, is past the last column, so the list is empty.
    EXPECT_EQ(samples[1].x, 169);
    EXPECT_TRUE(header_blend_samples(narrow.data(), narrow.data(), 160, 20, 96, bg).empty());

    // Many geometry pixels: at most 8.
    std::vector<std::uint32_t> full(w * h, bgrx(1, 2, 3));
    EXPECT_EQ(header_blend_samples(full.data(), composed.data(), w, h, 96, bg).size(), 8u);
}

TEST(Diagnostics, ReportFormats) {
    // Commas between keys come from key() itself, which must know whether it is the first in its
    // object. Text passed to raw() is copied as it is, so the brackets and the comma between the
    // two array objects are written by hand.
    ReportText r;
    r.open();
    r.key("a");
    r.boolean(true);
    r.key("b");
    r.number("%.17g", 0.1);
    r.key("c");
    r.number("%.3f", 2.0 / 3.0);
    r.key("d");
    // The second argument caps the elements written: three values with a cap of 2 give [1,2].
    r.u32_array(std::vector<std::uint32_t>{1, 2, 3}, 2);
    r.key("e");
    // The largest 64-bit value would change if it passed through a double or a signed integer.
    r.u64_array(std::vector<std::uint64_t>{18446744073709551615ull}, 32);
    r.key("f");
    r.raw("[");
    r.open();
    r.key("id");
    r.i32(-1);
    r.close();
    r.raw(",");
    r.open();
    r.key("id");
    r.u32(4000000000u);
    r.close();
    r.raw("]");
    // After the nested objects close, the outer object must still know it already has keys, or the
    // comma before "g" would be lost.
    r.key("g");
    r.doubles("%.17g", {1.0 / 3.0, -2.5});
    r.key("h");
    // string() adds the quotes but does no escaping: the backslash passed here appears once in the
    // result. Text must be escaped beforehand, as escaped_status_filename does.
    r.string("x\\\"y");
    r.close();
    EXPECT_EQ(r.text(),
              "{\"a\":true,\"b\":0.10000000000000001,\"c\":0.667,\"d\":[1,2],\"e\":[18446744073709551615],"
              "\"f\":[{\"id\":-1},{\"id\":4000000000}],\"g\":[0.33333333333333331,-2.5],\"h\":\"x\\\"y\"}");
    // Seventeen significant digits are enough to read a double back to the same bits.
    EXPECT_EQ(std::strtod("0.33333333333333331", nullptr), 1.0 / 3.0);
}

}  // namespace
}  // namespace cad::desktop
