// Measuring and inspecting through the flat interface, on drawings read from DXF files: a wiring
// drawing written for the test (a reference's attributes, the circle inside it, a wire's length, a
// distance in the panel's text, argument checks), the dimensions of ../shared/fixtures/kinds/dims.dxf
// (each kind's measurement) and the viewport of kinds/layout.dxf (model units through its scale
// inside it, paper units outside).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/measure/measure.h"
#include "core/platform/environment.h"
#include "core/preview/worker.h"
#include "tests/preview/preview_support.h"
#include "tests/support/electrical_drawing.h"
#include "tests/support/fixtures.h"

namespace cad {
namespace {

using testing_preview::last_error_utf8;
using testing_preview::OpenedDrawing;

// Drives the flat measuring interface the way a caller would: a DXF file is opened into a
// snapshot, and the preview functions are called with handles or coordinates. One drawing is
// generated and written to a temporary file by this helper; the others are fixtures, and their
// tests are skipped when the file is absent. json_of and measure_text wrap the calls that fill a
// buffer, asking for the length first and fetching the text second. The measuring calls return 0
// on success and a negative code otherwise, while the text calls report failure as length 0.
std::filesystem::path written(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("measure_test_" + std::to_string(platform::process_id()) + "_" + name);
    // Binary mode keeps the bytes as generated, with no newline translation. The stream is closed
    // on return, so the file is complete before anyone opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The first call has no buffer and just gives the length, the second fills a string of that size.
// A path that fails gives length 0 and so an empty string, which no later search matches.
std::string json_of(const PreviewSnapshot* snapshot, const std::vector<std::uint64_t>& path) {
    const auto depth = static_cast<std::uint32_t>(path.size());
    std::string json(preview_get_properties_json(snapshot, path.data(), depth, nullptr, 0), '\0');
    preview_get_properties_json(snapshot, path.data(), depth, json.data(), json.size());
    return json;
}

std::string measure_text(const PreviewSnapshot* snapshot, const PreviewMeasureResult& result) {
    // One unit more than the reported length, because the length leaves out the terminator that
    // the call writes. The conversion to UTF-8 drops that unit again.
    std::vector<std::uint16_t> units(preview_measure_text(snapshot, &result, nullptr, 0) + 1);
    preview_measure_text(snapshot, &result, units.data(), static_cast<std::uint32_t>(units.size()));
    return utf16_to_utf8(units.data(), units.size() - 1);
}

TEST(MeasureInterface, WiringDrawingPropertiesAndMeasures) {
    std::string error;
    const std::vector<std::uint8_t> bytes =
        test::write_wiring_drawing(test::wiring_mode0_drawing(), test::ElectricalForm::AsciiUtf8, &error);
    // The generator signals failure with an empty result and a message, so the test stops here
    // rather than opening an empty file.
    ASSERT_FALSE(bytes.empty()) << error;
    const std::filesystem::path path = written("wiring.dxf", bytes);
    OpenedDrawing opened(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    const PreviewSnapshot* s = opened.snapshot;

    // The reference "200" of TERM at (300, 0) and its attributes.
    const std::string reference = json_of(s, {0x200});
    EXPECT_NE(reference.find("\"kind\":\"INSERT\""), std::string::npos) << reference;
    EXPECT_NE(reference.find("{\"key\":\"block\",\"label\":\"块名\",\"text\":\"TERM\"}"), std::string::npos)
        << reference;
    EXPECT_NE(reference.find("{\"key\":\"attribute\",\"label\":\"标号\",\"text\":\"S1\"}"), std::string::npos)
        << reference;
    EXPECT_NE(reference.find("{\"key\":\"attribute\",\"label\":\"护套号\",\"text\":\"H-01\"}"),
              std::string::npos)
        << reference;
    // The circle 91 of the block, hit inside the reference: in world coordinates.
    const std::string inner = json_of(s, {0x200, 0x91});
    EXPECT_NE(inner.find("\"within\":[\"TERM\"],\"inner\":{\"handle\":\"91\",\"kind\":\"CIRCLE\""),
              std::string::npos)
        << inner;
    EXPECT_NE(inner.find("\"key\":\"center\",\"label\":\"圆心\",\"text\":\"300.0000, 0.0000\""),
              std::string::npos)
        << inner;

    // The panel's text of the wire 2A0.
    std::vector<std::uint16_t> units(4096);
    const std::uint64_t wire = 0x2A0;
    // The result counts UTF-16 units without the terminator, so it can be passed on as the length
    // to convert. Zero would mean an error.
    const std::uint32_t length = preview_get_properties_text(s, &wire, 1, units.data(), 4096);
    ASSERT_GT(length, 0u) << last_error_utf8();
    const std::string text = utf16_to_utf8(units.data(), length);
    EXPECT_NE(text.find("类型\t多段线 (LWPOLYLINE)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("长度\t100.0000\n"), std::string::npos) << text;
    // A short buffer gets what fits and its terminator; the length is the whole text's.
    std::vector<std::uint16_t> short_buffer(4, 0xFFFF);
    EXPECT_EQ(preview_get_properties_text(s, &wire, 1, short_buffer.data(), 4), length);
    EXPECT_EQ(short_buffer[3], 0u);

    PreviewMeasureResult m{};
    ASSERT_EQ(preview_measure_entity(s, &wire, 1, &m), 0) << last_error_utf8();
    EXPECT_EQ(m.kind, static_cast<std::uint32_t>(PREVIEW_MEASURE_ENTITY));
    EXPECT_EQ(m.space, static_cast<std::uint32_t>(PREVIEW_MEASURE_MODEL));
    EXPECT_DOUBLE_EQ(m.length, 100.0);
    // A path of two handles, so the depth passed is 2. The circle's radius 2 gives the area 4 pi,
    // and x is its centre in the drawing.
    const std::uint64_t in_reference[] = {0x200, 0x91};
    ASSERT_EQ(preview_measure_entity(s, in_reference, 2, &m), 0) << last_error_utf8();
    EXPECT_DOUBLE_EQ(m.radius, 2.0);
    EXPECT_DOUBLE_EQ(m.x, 300.0);
    EXPECT_NEAR(m.area, 4.0 * std::numbers::pi, 1e-12);

    // Coordinates are a flat run of x and y pairs, and the count passed is of points, not of
    // numbers. These two are 3 and 4 apart, giving the distance 5 and an angle of 53.13 degrees,
    // shown as 53.
    const double xy[] = {0.0, 0.0, 3.0, 4.0};
    ASSERT_EQ(preview_measure_points(s, PREVIEW_MEASURE_DISTANCE, xy, 2, &m), 0) << last_error_utf8();
    EXPECT_DOUBLE_EQ(m.length, 5.0);
    EXPECT_EQ(measure_text(s, m), "距离\t5.0000\n增量 X\t3.0000\n增量 Y\t4.0000\n角度\t53\n空间\t模型\n");
    // The first corner is not repeated. The length of 40 includes the side back to it; the three
    // sides given make just 30.
    const double ring[] = {0.0, 0.0, 10.0, 0.0, 10.0, 10.0, 0.0, 10.0};
    ASSERT_EQ(preview_measure_points(s, PREVIEW_MEASURE_AREA, ring, 4, &m), 0);
    EXPECT_DOUBLE_EQ(m.area, 100.0);
    EXPECT_DOUBLE_EQ(m.length, 40.0);

    // Checks.
    EXPECT_EQ(preview_measure_points(s, PREVIEW_MEASURE_DISTANCE, xy, 3, &m), -1);
    EXPECT_EQ(preview_measure_points(s, 99, xy, 2, &m), -1);
    EXPECT_EQ(preview_measure_points(nullptr, PREVIEW_MEASURE_DISTANCE, xy, 2, &m), -1);
    // The first two points coincide, so one arm of the angle has no direction. The arguments are
    // well formed but give no measure, hence -2 and not -1.
    const double same[] = {1.0, 1.0, 1.0, 1.0, 2.0, 2.0};
    EXPECT_EQ(preview_measure_points(s, PREVIEW_MEASURE_ANGLE, same, 3, &m), -2);
    // A coordinate that is not a number counts as unmeasurable too, and must not turn into a NaN
    // length reported as success.
    const double nan_point[] = {std::nan(""), 0.0, 1.0, 1.0};
    EXPECT_EQ(preview_measure_points(s, PREVIEW_MEASURE_DISTANCE, nan_point, 2, &m), -2);
    const std::uint64_t missing = 0xABCDEF;
    EXPECT_EQ(preview_get_properties_json(s, &missing, 1, nullptr, 0), 0u);
    // The message is read straight after the failing call, before the next one fails for another
    // reason. The handle appears in upper-case hex without a prefix.
    EXPECT_EQ(last_error_utf8(), "The drawing holds no entity with handle ABCDEF");
    EXPECT_EQ(preview_get_properties_json(s, nullptr, 1, nullptr, 0), 0u);
    EXPECT_EQ(preview_get_properties_json(nullptr, &wire, 1, nullptr, 0), 0u);
    // 0x200 is the block reference. It has properties, but a reference as a whole has nothing to
    // measure.
    const std::uint64_t text_handle = 0x200;
    EXPECT_EQ(preview_measure_entity(s, &text_handle, 1, &m), -2);
    std::filesystem::remove(path);
}

TEST(MeasureInterface, DimensionMeasurementsOfAFixture) {
    const std::filesystem::path path = test::fixtures_root() / "kinds" / "dims.dxf";
    // GTEST_SKIP leaves the test at once and reports it as skipped, so a checkout without the
    // fixtures does not count as a failure.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no fixture " << path;
    OpenedDrawing opened(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    const struct {
        std::uint64_t handle;
        const char* measurement;
    } cases[] = {
        {0x8B, "\"text\":\"100.0000\""}, {0x9A, "\"text\":\"50.0000\""}, {0xAA, "\"text\":\"25.0000\""},
        {0xB5, "\"text\":\"40.0000\""},  {0xBF, "\"text\":\"60.00\""},
    };
    // The first four are lengths with four decimals; the last is an angle in degrees with two, so
    // the text alone shows which formatting was used.
    for (const auto& c : cases) {
        const std::string json = json_of(opened.snapshot, {c.handle});
        // The search text covers the row from its opening brace to the end of the measured text.
        // Whatever follows in the row, such as a number, does not affect the match.
        EXPECT_NE(json.find(std::string("{\"key\":\"measurement\",\"label\":\"测量值\",") + c.measurement),
                  std::string::npos)
            << json;
    }
}

TEST(MeasureInterface, LayoutViewportScaleApplies) {
    const std::filesystem::path path = test::fixtures_root() / "kinds" / "layout.dxf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no fixture " << path;
    OpenedDrawing opened(path);
    ASSERT_EQ(opened.status, 0) << opened.message;
    ASSERT_EQ(preview_open_layout(opened.snapshot, 1, &opened.layout, nullptr), 0) << last_error_utf8();
    const PreviewSnapshot* layout = opened.layout;
    // The 200 x 200 viewport at (210, 150) shows model space 120 high: 5/3 paper units per model unit.
    PreviewMeasureResult m{};
    // 50 paper units from the viewport's centre to the right, still inside its edge at 310;
    // divided by 5/3 they are 30 model units.
    const double inside[] = {210.0, 150.0, 260.0, 150.0};
    ASSERT_EQ(preview_measure_points(layout, PREVIEW_MEASURE_DISTANCE, inside, 2, &m), 0)
        << last_error_utf8();
    EXPECT_EQ(m.space, static_cast<std::uint32_t>(PREVIEW_MEASURE_VIEWPORT));
    EXPECT_NE(m.viewport, 0u);
    EXPECT_NEAR(m.viewport_scale, 200.0 / 120.0, 1e-12);
    EXPECT_NEAR(m.length, 30.0, 1e-9);
    // The panel's text gives the scale with six significant digits and says that the values are in
    // model units.
    EXPECT_NE(measure_text(layout, m).find("空间\t视口 1.66667:1（模型单位）\n"), std::string::npos)
        << measure_text(layout, m);
    // A single point is converted as well: 50 to the right of the centre, which shows the model's
    // origin, gives (30, 0).
    const double point[] = {260.0, 150.0};
    ASSERT_EQ(preview_measure_points(layout, PREVIEW_MEASURE_POINT, point, 1, &m), 0);
    EXPECT_NEAR(m.x, 30.0, 1e-9);
    EXPECT_NEAR(m.y, 0.0, 1e-9);
    // Out of the viewport: paper units.
    const double across[] = {210.0, 150.0, 400.0, 150.0};
    ASSERT_EQ(preview_measure_points(layout, PREVIEW_MEASURE_DISTANCE, across, 2, &m), 0);
    EXPECT_EQ(m.space, static_cast<std::uint32_t>(PREVIEW_MEASURE_PAPER));
    // 400 - 210, with no scale applied, because the second point lies outside the viewport.
    EXPECT_DOUBLE_EQ(m.length, 190.0);
    EXPECT_NE(measure_text(layout, m).find("空间\t图纸\n"), std::string::npos);
    // Model space measures as it is.
    ASSERT_EQ(preview_measure_points(opened.snapshot, PREVIEW_MEASURE_DISTANCE, inside, 2, &m), 0);
    // The same two points on the model space snapshot pass through no viewport, so their distance
    // stays 50 instead of 30.
    EXPECT_EQ(m.space, static_cast<std::uint32_t>(PREVIEW_MEASURE_MODEL));
    EXPECT_DOUBLE_EQ(m.length, 50.0);
}

}  // namespace
}  // namespace cad
