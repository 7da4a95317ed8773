// NURBS construction and adaptive sampling on arbitrary degrees, points, knots, weights and
// tolerances: never fails, and the polyline stays within its bound of points.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/geometry/space/nurbs.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Reads doubles from the input, 8 bytes each; zeros after the end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double number() {
        std::uint8_t bytes[8] = {};
        for (std::uint8_t& b : bytes)
            b = byte();
        double value = 0.0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    bool done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint64_t degree = in.byte() % 12;
    const std::size_t count = in.byte() % 40;
    const std::uint8_t shape = in.byte();
    const double tolerance = in.number();
    std::vector<cad::Point3> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({in.number(), in.number(), in.number()});
    std::vector<double> knots;
    const std::size_t knot_count = (shape & 1) != 0 ? count + degree + 1 : in.byte() % 60;
    for (std::size_t i = 0; i < knot_count; ++i)
        knots.push_back(in.number());
    std::optional<std::vector<double>> weights;
    if ((shape & 2) != 0) {
        weights.emplace();
        for (std::size_t i = 0; i < count; ++i)
            weights->push_back(in.number());
    }
    const std::optional<cad::NurbsCurve> curve = cad::nurbs_curve_new(degree, points, knots, weights);
    if (!curve) return 0;
    check(curve->knots.size() == count + degree + 1);
    check(curve->weights.size() == count);
    const std::vector<cad::Point3> polyline = cad::nurbs_sample_adaptive(*curve, tolerance);
    // Spans are at most the knot count; each gives 4 points plus its share of the budget.
    const std::size_t spans = curve->knots.size();
    check(polyline.size() <= 1 + 4 * spans + 16 * spans + 1024);
    static_cast<void>(cad::nurbs_point_at(*curve, in.number()));
    static_cast<void>(cad::nurbs_tangent_at(*curve, in.number()));
    return 0;
}
