/*
 * Feeds hand-built proxy graphics streams to read_proxy_graphics and checks both what the sink is
 * told and the summary returned. ProxyGraphicsWriter builds a stream, and RecordingSink turns the
 * callbacks into Call records in order of arrival, so tests can compare whole sequences. A stream
 * has an 8-byte header, and a primitive begins with 8 bytes of its own that include its size.
 * Where a count or size does not fit the bytes, the stream is reported as damaged: primitives
 * before that point stay handed over, and nothing after it is read.
 */
#include "core/embedded/proxy_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/proxy_graphics_writer.h"

namespace cad {
namespace {

using test::ProxyGraphicsWriter;

constexpr double GRAPHICS_PI = 3.141592653589793;

// Every call of the reader, as text and values.
class RecordingSink final : public ProxyGraphicsSink {
public:
    // Holds copies, because the spans given to the callbacks own nothing. Fields a callback does
    // not set keep their defaults.
    struct Call {
        std::string what;
        std::vector<Point3> points;
        ProxyArc arc;
        ProxyText text;
        std::string text_value;
        std::vector<std::int32_t> faces;
        std::vector<std::uint8_t> fields;
        std::int32_t value = 0;
        Matrix4 transform;
    };

    static Call named(std::string what, std::span<const Point3> points = {}) {
        Call call;
        call.what = std::move(what);
        call.points.assign(points.begin(), points.end());
        return call;
    }

    void polyline(std::span<const Point3> points, bool polygon) override {
        calls.push_back(named(polygon ? "polygon" : "polyline", points));
    }
    void arc(const ProxyArc& arc) override {
        Call call = named("arc");
        call.arc = arc;
        calls.push_back(call);
    }
    void lwpolyline(std::span<const std::uint8_t> fields) override {
        Call call = named("lwpolyline");
        call.fields.assign(fields.begin(), fields.end());
        calls.push_back(call);
    }
    void mesh(std::uint32_t rows, std::uint32_t columns, std::span<const Point3> points) override {
        // The dimensions become part of the name, so comparing names checks them as well, as with
        // mesh 2x2.
        Call call = named("mesh " + std::to_string(rows) + "x" + std::to_string(columns), points);
        calls.push_back(call);
    }
    void shell(std::span<const Point3> points, std::span<const std::int32_t> faces) override {
        Call call = named("shell", points);
        call.faces.assign(faces.begin(), faces.end());
        calls.push_back(call);
    }
    void text(const ProxyText& text) override {
        Call call = named(text.unicode ? "unicode text" : "text");
        call.text = text;
        // The characters go into a string owned by the record and text.text is then emptied, so
        // nothing kept here could point into the reader's storage. Tests compare text_value
        // instead.
        call.text_value = std::string(text.text);
        call.text.text = {};
        calls.push_back(call);
    }
    void attribute(ProxyAttribute attribute, std::int32_t value) override {
        // Recorded by number, so the names expected in the tests depend on the numeric values of
        // ProxyAttribute.
        Call call = named("attribute " + std::to_string(static_cast<int>(attribute)));
        call.value = value;
        calls.push_back(call);
    }
    void push_transform(const Matrix4& transform) override {
        Call call = named("push");
        call.transform = transform;
        calls.push_back(call);
    }
    void pop_transform() override { calls.push_back(named("pop")); }

    std::vector<Call> calls;
};

// Centres and axes come out of floating-point arithmetic, with roots and angles among the inputs,
// so the components are compared within 1e-12 and not exactly.
void expect_vector(const Vector3& v, const Vector3& expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-12);
    EXPECT_NEAR(v.y, expected.y, 1e-12);
    EXPECT_NEAR(v.z, expected.z, 1e-12);
}

TEST(ProxyGraphics, LinesAndPolygonsKeepTheirPoints) {
    const Point3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 5}};
    ProxyGraphicsWriter w;
    w.polyline(points).polyline(points, true);
    // A polyline with a normal (32) draws as a polyline.
    ProxyGraphicsWriter::Bytes with_normal;
    // The payload is a point count, the points and then the normal, which is not among the points
    // the sink gets.
    ProxyGraphicsWriter::put_u32(with_normal, 2);
    ProxyGraphicsWriter::put_point(with_normal, {2, 2, 0});
    ProxyGraphicsWriter::put_point(with_normal, {3, 2, 0});
    ProxyGraphicsWriter::put_vector(with_normal, {0, 0, 1});
    w.primitive(32, with_normal);
    RecordingSink sink;
    const ProxyGraphicsRead read = read_proxy_graphics(w.bytes(), sink);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.primitives, 3u);
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0].what, "polyline");
    EXPECT_EQ(sink.calls[0].points, (std::vector<Point3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 5}}));
    EXPECT_EQ(sink.calls[1].what, "polygon");
    EXPECT_EQ(sink.calls[2].points, (std::vector<Point3>{{2, 2, 0}, {3, 2, 0}}));
}

TEST(ProxyGraphics, CirclesAndArcsComeInCentreForm) {
    // A point of the expected curve at parameter t is centre + major * cos t + minor * sin t.
    // Sweeps are positive in all rows, so a clockwise curve shows in the direction of its minor
    // axis.
    struct Case {
        std::string name;
        ProxyGraphicsWriter writer;
        Point3 centre;
        Vector3 major;
        Vector3 minor;
        double start;
        double sweep;
        ProxyArcClosure closure;
    };
    std::vector<Case> cases;
    // A row is pushed with an empty writer that is then filled through cases.back(), so the two
    // statements must stay together.
    cases.push_back(
        {"circle", {}, {1, 2, 0}, {3, 0, 0}, {0, 3, 0}, 0, 2 * GRAPHICS_PI, ProxyArcClosure::Open});
    cases.back().writer.circle({1, 2, 0}, 3);
    cases.push_back({"circle through three points",
                     {},
                     {0, 0, 0},
                     {1, 0, 0},
                     {0, 1, 0},
                     0,
                     2 * GRAPHICS_PI,
                     ProxyArcClosure::Open});
    cases.back().writer.three_points(3, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    cases.push_back({"arc through three points, clockwise",
                     {},
                     {0, 0, 0},
                     {0, 2, 0},
                     {2, 0, 0},
                     0,
                     GRAPHICS_PI / 2,
                     ProxyArcClosure::Chord});
    // These points lie on a circle of radius 2 about the origin. Major runs to the first point and
    // minor to (2, 0, 0), so t = pi/4 gives (sqrt 2, sqrt 2), the middle point, and t = pi/2 the
    // last. The closing argument 2 comes back as Chord.
    cases.back().writer.three_points(5, {0, 2, 0}, {std::sqrt(2.0), std::sqrt(2.0), 0}, {2, 0, 0}, 2);
    cases.push_back({"arc by its start direction and sweep",
                     {},
                     {5, 5, 0},
                     {0, 2, 0},
                     {-2, 0, 0},
                     0,
                     GRAPHICS_PI / 2,
                     ProxyArcClosure::Sector});
    // Only the direction of (0, 7, 0) matters; the radius 2 sets the length, so major is (0, 2,
    // 0). Minor is the normal crossed with major: (0, 0, 1) x (0, 2, 0) = (-2, 0, 0). The closing
    // argument 1 comes back as Sector.
    cases.back().writer.arc({5, 5, 0}, 2, {0, 0, 1}, {0, 7, 0}, GRAPHICS_PI / 2, 1);
    cases.push_back({"elliptical arc turned by its rotation",
                     {},
                     {0, 0, 0},
                     {0, 4, 0},
                     {-1, 0, 0},
                     0.5,
                     GRAPHICS_PI,
                     ProxyArcClosure::Open});
    // The rotation by pi/2 turns (4, 0, 0) into (0, 4, 0) and (0, 1, 0) into (-1, 0, 0). The
    // stream holds start and end angles, but the sink gets a sweep: 0.5 + pi - 0.5 = pi.
    cases.back().writer.ellipse({0, 0, 0}, {0, 0, 1}, 4, 1, 0.5, 0.5 + GRAPHICS_PI, GRAPHICS_PI / 2);
    cases.push_back({"whole ellipse from -pi to pi",
                     {},
                     {0, 0, 0},
                     {4, 0, 0},
                     {0, 1, 0},
                     -GRAPHICS_PI,
                     2 * GRAPHICS_PI,
                     ProxyArcClosure::Open});
    // The negative start is kept as it is and not moved into 0 to 2 pi; the sweep is pi - (-pi) =
    // 2 pi.
    cases.back().writer.ellipse({0, 0, 0}, {0, 0, 1}, 4, 1, -GRAPHICS_PI, GRAPHICS_PI, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        read_proxy_graphics(c.writer.bytes(), sink);
        // Checked before calls[0] is used, since a curve that was not drawn leaves the list empty.
        ASSERT_EQ(sink.calls.size(), 1u);
        ASSERT_EQ(sink.calls[0].what, "arc");
        const ProxyArc& arc = sink.calls[0].arc;
        expect_vector({arc.centre.x, arc.centre.y, arc.centre.z}, {c.centre.x, c.centre.y, c.centre.z});
        expect_vector(arc.major, c.major);
        expect_vector(arc.minor, c.minor);
        EXPECT_NEAR(arc.start, c.start, 1e-12);
        EXPECT_NEAR(arc.sweep, c.sweep, 1e-12);
        EXPECT_EQ(arc.closure, c.closure);
    }
}

TEST(ProxyGraphics, ThreePointsOnALineAreAPolylineOrNothing) {
    ProxyGraphicsWriter w;
    // No circle passes through three points on a line. The arc, type 5, becomes a polyline through
    // its points, while the circle, type 3, produces no call.
    w.three_points(5, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0).three_points(3, {0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    RecordingSink sink;
    read_proxy_graphics(w.bytes(), sink);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].what, "polyline");
    EXPECT_EQ(sink.calls[0].points.size(), 3u);
}

TEST(ProxyGraphics, TextsOfEveryForm) {
    ProxyGraphicsWriter w;
    w.text({1, 2, 0}, {0, 1, 0}, 2.5, "A-1", 0.8, 0.25);
    // The last argument is the character count, and 6 covers the whole of LEADER. In the next
    // text, true selects the form that reaches the sink with its unicode flag set.
    w.text2({3, 4, 0}, {1, 0, 0}, 0.18, u"LEADER", false, 6);
    w.text2({5, 6, 0}, {1, 0, 0}, 2.5, u"2675,62\u00B0", true, 7);
    RecordingSink sink;
    const ProxyGraphicsRead read = read_proxy_graphics(w.bytes(), sink);
    EXPECT_FALSE(read.damaged);
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0].what, "text");
    EXPECT_EQ(sink.calls[0].text_value, "A-1");
    EXPECT_DOUBLE_EQ(sink.calls[0].text.height, 2.5);
    EXPECT_DOUBLE_EQ(sink.calls[0].text.width_factor, 0.8);
    EXPECT_DOUBLE_EQ(sink.calls[0].text.oblique, 0.25);
    expect_vector(sink.calls[0].text.direction, {0, 1, 0});
    EXPECT_EQ(sink.calls[1].text_value, "LEADER");
    EXPECT_DOUBLE_EQ(sink.calls[1].text.height, 0.18);
    EXPECT_EQ(sink.calls[1].text.position, (Point3{3, 4, 0}));
    // The character count keeps the first seven characters of eight.
    EXPECT_EQ(sink.calls[2].what, "unicode text");
    EXPECT_EQ(sink.calls[2].text_value, "2675,62");
    EXPECT_DOUBLE_EQ(sink.calls[2].text.height, 2.5);
}

TEST(ProxyGraphics, AttributesTransformsMeshesAndShellsInStreamOrder) {
    Matrix4 move;
    move(0, 3) = 10;
    const Point3 grid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // A face is its vertex count followed by that many indices. Here 4 is followed by 0, 1, 3, 2,
    // which goes round the square of the grid; 0, 1, 2, 3 would cross it. The sink gets the list
    // with the count still in it.
    const std::int32_t faces[] = {4, 0, 1, 3, 2};
    ProxyGraphicsWriter w;
    // Types 14, 22, 16, 23, 20 and 18 arrive as attributes 0 to 5. The value of type 22 has its
    // top bit set, so it is negative as an int32 and must come back with the same bits.
    w.value(14, 1).value(22, static_cast<std::int32_t>(0xC2FF8000u)).value(16, 2).value(23, 50).value(20, 1);
    w.value(19, 7).value(18, 32767);  // a marker (nothing to draw) and a linetype
    w.push(move).mesh(2, 2, grid).shell(grid, faces).pop();
    RecordingSink sink;
    const ProxyGraphicsRead read = read_proxy_graphics(w.bytes(), sink);
    // The marker causes no call, yet it does not count as skipped either.
    EXPECT_EQ(read.skipped, 0u);
    std::vector<std::string> order;
    for (const auto& call : sink.calls)
        order.push_back(call.what);
    EXPECT_EQ(order,
              (std::vector<std::string>{"attribute 0", "attribute 1", "attribute 2", "attribute 3",
                                        "attribute 4", "attribute 5", "push", "mesh 2x2", "shell", "pop"}));
    EXPECT_EQ(sink.calls[1].value, static_cast<std::int32_t>(0xC2FF8000u));
    EXPECT_EQ(sink.calls[5].value, 32767);
    EXPECT_EQ(sink.calls[6].transform, move);
    EXPECT_EQ(sink.calls[8].faces, (std::vector<std::int32_t>{4, 0, 1, 3, 2}));
}

// An LWPOLYLINE primitive is a byte count and the polyline's bit-coded fields: the sink gets exactly
// those bytes; a count the primitive cannot hold ends the stream as damaged.
TEST(ProxyGraphics, LwPolylinesHandOverTheirFields) {
    struct Case {
        std::string name;
        std::int32_t count;
        std::vector<std::uint8_t> bytes;
        bool damaged;
        std::vector<std::uint8_t> fields;  // handed over when not damaged
    };
    // In the first row the three zeros behind the counted five must not reach the sink. The count
    // -1 is written as 0xFFFFFFFF and has to be refused whether it is taken as signed or unsigned.
    const std::vector<Case> cases = {
        {"the counted bytes", 5, {1, 2, 3, 4, 5, 0, 0, 0}, false, {1, 2, 3, 4, 5}},
        {"no bytes", 0, {}, false, {}},
        {"a count past the primitive", 9, {1, 2, 3, 4, 5, 6, 7, 8}, true, {}},
        {"a negative count", -1, {1, 2, 3, 4}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyGraphicsWriter::Bytes data;
        ProxyGraphicsWriter::put_u32(data, static_cast<std::uint32_t>(c.count));
        data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        const Point3 two[] = {{0, 0, 0}, {1, 1, 0}};
        ProxyGraphicsWriter w;
        // The polyline behind it shows where reading goes on: after good fields at the end of the
        // primitive, not at the end of the counted bytes, and after damage not at all.
        w.primitive(33, data).polyline(two);
        RecordingSink sink;
        const ProxyGraphicsRead read = read_proxy_graphics(w.bytes(), sink);
        EXPECT_EQ(read.damaged, c.damaged);
        if (c.damaged) {
            EXPECT_TRUE(sink.calls.empty());
            continue;
        }
        EXPECT_EQ(read.primitives, 2u);
        ASSERT_EQ(sink.calls.size(), 2u);
        EXPECT_EQ(sink.calls[0].what, "lwpolyline");
        EXPECT_EQ(sink.calls[0].fields, c.fields);
    }
}

// Extents, subentity markers and materials have nothing to draw: they are read and passed over. The
// primitives no sink is given are counted by their type, every type past the counted ones together.
TEST(ProxyGraphics, WhatIsNotHandedOverIsCountedByType) {
    struct Case {
        std::string name;
        std::int32_t type;
        std::size_t data_bytes;
        std::size_t counted_as;  // PROXY_COUNTED_TYPES + 1: read, not counted
    };
    // Must differ from the slots used in the table below, PROXY_OTHER_TYPES included, or a row
    // would take the wrong branch.
    constexpr std::size_t READ = PROXY_COUNTED_TYPES + 1;
    // Types 1000 and -3 must land in the shared slot and not be used as an index of their own.
    const std::vector<Case> cases = {
        {"extents", 1, 48, READ},
        {"marker", 19, 4, READ},
        {"material", 34, 8, READ},
        {"xline", 12, 48, 12},
        {"ray", 13, 48, 13},
        {"linetype scale", 24, 8, 24},
        {"thickness", 25, 8, 25},
        {"a type of no name", 57, 4, 57},
        {"a type past the counted ones", 1000, 4, PROXY_OTHER_TYPES},
        {"a negative type", -3, 4, PROXY_OTHER_TYPES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyGraphicsWriter w;
        // The attribute behind the primitive must still arrive, which shows that the reader steps
        // over what it does not hand on.
        w.primitive(c.type, ProxyGraphicsWriter::Bytes(c.data_bytes, 0)).value(14, 1);
        RecordingSink sink;
        const ProxyGraphicsRead read = read_proxy_graphics(w.bytes(), sink);
        EXPECT_FALSE(read.damaged);
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].what, "attribute 0");
        // The whole table of counts is compared below, so a count in a wrong slot fails as well as
        // a missing one.
        ProxyGraphicsRead expected;
        if (c.counted_as == READ) {
            // The primitive passed over and the attribute make two. A skipped primitive is left
            // out of this number, so the other branch expects 1.
            expected.primitives = 2;
        } else {
            expected.primitives = 1;
            expected.skipped = 1;
            expected.skipped_by_type[c.counted_as] = 1;
        }
        EXPECT_EQ(read.primitives, expected.primitives);
        EXPECT_EQ(read.skipped, expected.skipped);
        EXPECT_EQ(read.skipped_by_type, expected.skipped_by_type);
    }
    // Type 57 has a slot of its own in the counts but no name, and then the result is an empty
    // string.
    EXPECT_EQ(proxy_primitive_name(12), "XLINE");
    EXPECT_EQ(proxy_primitive_name(33), "LWPOLYLINE");
    EXPECT_EQ(proxy_primitive_name(57), "");
}

TEST(ProxyGraphics, CountsAreHeldToTheBytes) {
    const Point3 two[] = {{0, 0, 0}, {1, 1, 0}};
    struct Case {
        std::string name;
        ProxyGraphicsWriter::Bytes bytes;
        std::uint64_t primitives;
        bool damaged;
    };
    std::vector<Case> cases;
    {
        ProxyGraphicsWriter w;
        w.polyline(two).polyline(two);
        // Both polylines are handed over first; the stream is damaged only because the count asks
        // for more than follow.
        cases.push_back({"a primitive count far beyond the primitives", w.bytes(0x7FFFFFFF), 2, true});
    }
    {
        ProxyGraphicsWriter w;
        w.polyline(two).polyline(two);
        // A low count is obeyed: the second polyline stays unread, and that is not damage.
        cases.push_back({"a count below the primitives stops there", w.bytes(1), 1, false});
    }
    {
        ProxyGraphicsWriter::Bytes data;
        // One point follows where 0x7FFFFFFF are declared. The primitive is dropped with the point
        // it does have, and the polyline behind it is not reached.
        ProxyGraphicsWriter::put_u32(data, 0x7FFFFFFF);  // points
        ProxyGraphicsWriter::put_point(data, {0, 0, 0});
        ProxyGraphicsWriter w;
        w.primitive(6, data).polyline(two);
        cases.push_back({"a point count beyond the primitive", w.bytes(), 0, true});
    }
    {
        ProxyGraphicsWriter::Bytes data;
        // 2^30 rows times 2^30 columns is 2^60, which wraps to 0 in 32 bits; a check on the
        // wrapped product would let the mesh pass as empty.
        ProxyGraphicsWriter::put_u32(data, 0x40000000);
        ProxyGraphicsWriter::put_u32(data, 0x40000000);
        ProxyGraphicsWriter w;
        w.primitive(8, data);
        cases.push_back({"a mesh of rows times columns beyond the primitive", w.bytes(), 0, true});
    }
    {
        ProxyGraphicsWriter::Bytes data;
        // The point list is good, so the face count alone is wrong. The sink must not get the
        // points without their faces.
        ProxyGraphicsWriter::put_u32(data, 1);
        ProxyGraphicsWriter::put_point(data, {0, 0, 0});
        ProxyGraphicsWriter::put_u32(data, 0x7FFFFFFF);  // face list entries
        ProxyGraphicsWriter w;
        w.primitive(9, data);
        cases.push_back({"a face list beyond the primitive", w.bytes(), 0, true});
    }
    {
        ProxyGraphicsWriter w;
        w.polyline(two);
        ProxyGraphicsWriter::Bytes bytes = w.bytes();
        // With a stream header of 8 bytes, bytes 8 and 9 are the low half of the first primitive's
        // size, which is now at least 65535.
        bytes[8] = 0xFF;  // the primitive's size runs past the stream
        bytes[9] = 0xFF;
        cases.push_back({"a primitive size past the end", bytes, 0, true});
    }
    {
        ProxyGraphicsWriter w;
        w.polyline(two);
        ProxyGraphicsWriter::Bytes bytes = w.bytes();
        // The size includes the primitive's own 8-byte header, so a size of 4 would put the next
        // primitive inside this one.
        bytes[8] = 4;  // smaller than its own header
        bytes[9] = 0;
        cases.push_back({"a primitive size below eight", bytes, 0, true});
    }
    {
        ProxyGraphicsWriter w;
        w.polyline(two).polyline(two);
        ProxyGraphicsWriter::Bytes bytes = w.bytes();
        // The first polyline is whole and stays handed over. The second loses part of its last
        // point and gives no call, not even for the point that is complete.
        bytes.resize(bytes.size() - 5);
        cases.push_back({"a stream cut inside its second primitive", bytes, 1, true});
    }
    // Three bytes are a broken header, whereas no bytes at all are an empty drawing and no damage.
    cases.push_back({"a header cut short", {1, 2, 3}, 0, true});
    cases.push_back({"no bytes", {}, 0, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        const ProxyGraphicsRead read = read_proxy_graphics(c.bytes, sink);
        EXPECT_EQ(read.primitives, c.primitives);
        EXPECT_EQ(read.damaged, c.damaged);
        // The primitives counted in these cases are polylines with one call apiece, so the two
        // numbers agree; a call made for a damaged primitive would break that.
        EXPECT_EQ(sink.calls.size(), c.primitives);
    }
}

TEST(ProxyGraphics, APlacedStreamPushesItsTransformFirst) {
    const Point3 two[] = {{0, 0, 0}, {1, 1, 0}};
    ProxyGraphicsWriter w;
    w.polyline(two).circle({0, 0, 0}, 1);
    Matrix4 scale;
    scale(0, 0) = 2;
    scale(1, 3) = 5;
    // The count in the header has to rise from 2 to 3 with the added push. Left at 2, reading
    // would stop before the circle, as in the case of a count below the primitives.
    const std::vector<std::uint8_t> placed = proxy_graphics_placed(w.bytes(), scale);
    RecordingSink sink;
    const ProxyGraphicsRead read = read_proxy_graphics(placed, sink);
    EXPECT_FALSE(read.damaged);
    // The push and the two primitives make three calls, so no pop is added at the end.
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0].what, "push");
    EXPECT_EQ(sink.calls[0].transform, scale);
    // The points arrive as they were written: the transform is passed to the sink and not applied
    // to them.
    EXPECT_EQ(sink.calls[1].points, (std::vector<Point3>{{0, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(sink.calls[2].what, "arc");
    // A stream without a header stays as it is.
    const std::vector<std::uint8_t> short_bytes{1, 2, 3};
    EXPECT_EQ(proxy_graphics_placed(short_bytes, scale), short_bytes);
}

}  // namespace
}  // namespace cad
