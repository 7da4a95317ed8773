// Arbitrary bytes decoded into one HATCH (boundary paths of every edge kind, pattern lines, fill
// flags), drawn with a small work budget, solid and as a pattern.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/hatch_fill.h"

namespace {

// Turns the input into hatch fields through one forward cursor. The entry point and edge_of share
// a single source by reference, so each value read decides where the next begins. Reads past the
// end give 0, so a value cut short is still completed.
class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return position_ >= bytes_.size(); }

    std::uint8_t byte() { return empty() ? 0 : bytes_[position_++]; }

    // Small integers or any f64 bit pattern, so that NaN, infinities and huge values come up.
    double number() {
        // A tag below 192 takes one more byte as signed quarters, from -32 to 31.75: 0xFE is -2,
        // giving -0.5. Other tags take eight bytes, most significant first: 3F F0 and six zeros
        // give 1.0.
        const std::uint8_t tag = byte();
        if (tag < 192) return static_cast<double>(static_cast<std::int8_t>(byte())) / 4.0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value;
        // Copies the bit pattern unchanged; a cast would convert the integer's value and never
        // give NaN or infinity.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Braced initialisers are evaluated left to right, so the first coordinate is read first.
    cad::Point2 point() { return {number(), number()}; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

cad::HatchEdge edge_of(ByteSource& in) {
    switch (in.byte() % 5) {
        case 0:
            return cad::HatchLineEdge{in.point(), in.point()};
        case 1: {
            cad::HatchArcEdge arc;
            arc.center = in.point();
            arc.radius = in.number();
            arc.start_angle = in.number();
            arc.end_angle = in.number();
            arc.counter_clockwise = (in.byte() & 1) != 0;
            return arc;
        }
        case 2: {
            cad::HatchEllipseEdge ellipse;
            ellipse.center = in.point();
            ellipse.major_axis = in.point();
            ellipse.ratio = in.number();
            ellipse.start_angle = in.number();
            ellipse.end_angle = in.number();
            ellipse.counter_clockwise = (in.byte() & 1) != 0;
            return ellipse;
        }
        case 3: {
            cad::HatchPolylineEdge polyline;
            const std::size_t count = in.byte();
            // The count may reach 255, so the loop also stops once the input runs out; the last
            // vertex may be partly zeros.
            for (std::size_t i = 0; i < count && !in.empty(); ++i)
                polyline.vertices.push_back({in.number(), in.number(), in.number()});
            polyline.closed = (in.byte() & 1) != 0;
            return polyline;
        }
        default: {
            cad::HatchSplineEdge spline;
            spline.degree = in.byte() % 8;
            spline.rational = (in.byte() & 1) != 0;
            const std::size_t count = in.byte() % 32;
            for (std::size_t i = 0; i < count && !in.empty(); ++i)
                spline.control_points.push_back({in.number(), in.number(), in.number()});
            // The knot count is drawn independently of the degree and control points, so the three
            // need not agree.
            const std::size_t knots = in.byte() % 40;
            for (std::size_t i = 0; i < knots && !in.empty(); ++i)
                spline.knots.push_back(in.number());
            const std::size_t fit = in.byte() % 8;
            for (std::size_t i = 0; i < fit && !in.empty(); ++i)
                spline.fit_points.push_back(in.point());
            return spline;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteSource in(std::span<const std::uint8_t>(data, size));
    cad::Hatch hatch = cad::default_hatch();
    hatch.hatch_style = in.byte() % 3;
    hatch.elevation = in.number();
    hatch.normal = {in.number(), in.number(), in.number()};
    const std::size_t paths = in.byte() % 6;
    // Testing for remaining input here and in the edge loop keeps large counts from adding paths
    // or edges made only of zeros.
    for (std::size_t p = 0; p < paths && !in.empty(); ++p) {
        cad::HatchBoundaryPath path;
        path.flags = in.byte();
        const std::size_t edges = in.byte();
        for (std::size_t e = 0; e < edges && !in.empty(); ++e)
            path.edges.push_back(edge_of(in));
        hatch.boundary_paths.push_back(std::move(path));
    }
    const std::size_t lines = in.byte() % 4;
    for (std::size_t l = 0; l < lines && !in.empty(); ++l) {
        cad::HatchPatternLine line;
        line.angle = in.number();
        line.base_point = in.point();
        line.offset = in.point();
        const std::size_t dashes = in.byte() % 8;
        // This loop needs no end test: at most 7 dashes are read, and missing ones become 0.
        for (std::size_t d = 0; d < dashes; ++d)
            line.dash_lengths.push_back(in.number());
        hatch.pattern_lines.push_back(std::move(line));
    }
    cad::SceneTransform transform;
    transform.a = in.number();
    transform.d = in.number();

    // Both turns draw the same hatch; only solid_fill changes.
    for (const bool solid : {true, false}) {
        hatch.solid_fill = solid;
        cad::DisplayScene scene;
        // Each turn starts a new scene with a full budget, and its two emit calls share that
        // scene.
        scene.hatch_work_left = 2000000;
        cad::emit_hatch_fill(scene, transform, hatch);
        // Draws again with a default transform, independent of the values read for a and d.
        cad::emit_hatch_fill(scene, cad::SceneTransform{}, hatch);
    }
    return 0;
}
