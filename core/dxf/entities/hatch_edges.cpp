#include "core/dxf/entities/hatch_edges.h"

#include <string>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

constexpr double FULL_TURN = 6.283185307179586;

double number_or(const DxfPair& pair, double fallback) {
    return pair.number.as_double().value_or(fallback);
}

// Counter-clockwise unless the value is the integer 0.
bool counter_clockwise_of(const DxfPair& pair) {
    return pair.number.as_integer() != std::optional<std::int64_t>(0);
}

// One pair of a bounded edge group: the pair, the end of the stream (which uses up a pair), or an
// error of the source.
Result<std::optional<DxfPair>> next_bounded(DxfPairReader& reader) {
    auto next = reader.next_pair();
    if (!next) return std::move(next).error();
    return std::move(*next);
}

// Reads at most `limit` pairs in any order; `take` returns false for a code that is not the
// edge's, which is pushed back and ends the group. A fault that `take` records ends it too.
template <class Take>
Result<void> read_bounded(DxfPairReader& reader, int limit, Take take,
                          const std::optional<ReadError>* fault = nullptr) {
    for (int i = 0; i < limit; ++i) {
        auto next = next_bounded(reader);
        if (!next) return std::move(next).error();
        if (!next->has_value()) continue;
        DxfPair& pair = **next;
        if (!take(pair)) {
            reader.push_back(std::move(pair));
            break;
        }
        if (fault && fault->has_value()) break;
    }
    return {};
}

Result<std::uint32_t> checked_count(const DxfPair& pair, std::string_view name) {
    auto count = dxf_pair_count_value(pair, name);
    if (!count) return std::move(count).error();
    return static_cast<std::uint32_t>(*count);
}

}  // namespace

Result<DxfPair> dxf_hatch_expect_group(DxfPairReader& reader, std::int32_t code) {
    auto next = reader.next_pair();
    if (!next) return std::move(next).error();
    if (!next->has_value())
        return ReadError::record_fault("Unexpected EOF in HATCH group " + std::to_string(code));
    DxfPair& pair = **next;
    if (pair.code != code) {
        const std::int32_t found = pair.code;
        reader.push_back(std::move(pair));
        return ReadError::record_fault("HATCH expected group " + std::to_string(code) + ", found " +
                                       std::to_string(found));
    }
    return std::move(pair);
}

Result<std::int32_t> dxf_pair_count_value(const DxfPair& pair, std::string_view name) {
    if (const auto v = pair.number.integer_in(0, 2147483647)) return static_cast<std::int32_t>(*v);
    return ReadError::record_fault("Invalid HATCH " + std::string(name) + " count: " + pair.text);
}

Result<HatchLineEdge> dxf_read_hatch_line_edge(DxfPairReader& reader) {
    HatchLineEdge edge;
    auto read = read_bounded(reader, 4, [&edge](const DxfPair& pair) {
        switch (pair.code) {
            case 10:
                edge.start.x = number_or(pair, 0.0);
                return true;
            case 20:
                edge.start.y = number_or(pair, 0.0);
                return true;
            case 11:
                edge.end.x = number_or(pair, 0.0);
                return true;
            case 21:
                edge.end.y = number_or(pair, 0.0);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    return edge;
}

Result<HatchArcEdge> dxf_read_hatch_arc_edge(DxfPairReader& reader) {
    HatchArcEdge edge;
    auto read = read_bounded(reader, 6, [&edge](const DxfPair& pair) {
        switch (pair.code) {
            case 10:
                edge.center.x = number_or(pair, 0.0);
                return true;
            case 20:
                edge.center.y = number_or(pair, 0.0);
                return true;
            case 40:
                edge.radius = number_or(pair, 0.0);
                return true;
            case 50:
                edge.start_angle = number_or(pair, 0.0) * DXF_DEGREES_TO_RADIANS;
                return true;
            case 51:
                edge.end_angle = number_or(pair, 0.0) * DXF_DEGREES_TO_RADIANS;
                return true;
            case 73:
                edge.counter_clockwise = counter_clockwise_of(pair);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    return edge;
}

Result<HatchEllipseEdge> dxf_read_hatch_ellipse_edge(DxfPairReader& reader) {
    HatchEllipseEdge edge;
    edge.major_axis = Point2{1.0, 0.0};
    edge.ratio = 1.0;
    edge.end_angle = FULL_TURN;
    auto read = read_bounded(reader, 8, [&edge](const DxfPair& pair) {
        switch (pair.code) {
            case 10:
                edge.center.x = number_or(pair, 0.0);
                return true;
            case 20:
                edge.center.y = number_or(pair, 0.0);
                return true;
            case 11:
                edge.major_axis.x = number_or(pair, 0.0);
                return true;
            case 21:
                edge.major_axis.y = number_or(pair, 0.0);
                return true;
            case 40:
                edge.ratio = number_or(pair, 1.0);
                return true;
            case 50:
                edge.start_angle = number_or(pair, 0.0) * DXF_DEGREES_TO_RADIANS;
                return true;
            case 51:
                if (const auto v = pair.number.as_double()) {
                    edge.end_angle = *v * DXF_DEGREES_TO_RADIANS;
                } else {
                    edge.end_angle = FULL_TURN;
                }
                return true;
            case 73:
                edge.counter_clockwise = counter_clockwise_of(pair);
                return true;
            default:
                return false;
        }
    });
    if (!read) return std::move(read).error();
    return edge;
}

Result<HatchSplineEdge> dxf_read_hatch_spline_edge(DxfPairReader& reader) {
    HatchSplineEdge edge;
    std::uint32_t knot_count = 0;
    std::uint32_t control_count = 0;
    std::optional<ReadError> fault;

    // 1. The header: at most five pairs in any order.
    auto header = read_bounded(
        reader, 5,
        [&](const DxfPair& pair) {
            switch (pair.code) {
                case 73:
                    edge.rational = dxf_nonzero_i16(pair);
                    return true;
                case 74:
                    edge.periodic = dxf_nonzero_i16(pair);
                    return true;
                case 94:
                    if (const auto v = dxf_i32(pair)) {
                        edge.degree = static_cast<std::uint32_t>(*v);
                    } else {
                        edge.degree = 3;
                    }
                    return true;
                case 95:
                case 96: {
                    auto count = checked_count(pair, pair.code == 95 ? "knots" : "control points");
                    if (!count) {
                        fault = std::move(count).error();
                    } else {
                        (pair.code == 95 ? knot_count : control_count) = *count;
                    }
                    return true;
                }
                default:
                    return false;
            }
        },
        &fault);
    if (!header) return std::move(header).error();
    if (fault) return std::move(*fault);

    // 2. Knots, as many as counted; the list grows as they arrive.
    for (std::uint32_t i = 0; i < knot_count; ++i) {
        auto knot = dxf_hatch_expect_group(reader, 40);
        if (!knot) return std::move(knot).error();
        edge.knots.push_back(number_or(*knot, 0.0));
    }

    // 3. Control points with an optional weight each.
    for (std::uint32_t i = 0; i < control_count; ++i) {
        HatchSplineControlPoint point;
        auto x = dxf_hatch_expect_group(reader, 10);
        if (!x) return std::move(x).error();
        point.x = number_or(*x, 0.0);
        auto y = dxf_hatch_expect_group(reader, 20);
        if (!y) return std::move(y).error();
        point.y = number_or(*y, 0.0);
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (next->has_value()) {
            if ((*next)->code == 42) {
                point.weight = number_or(**next, 1.0);
            } else {
                reader.push_back(std::move(**next));
            }
        }
        edge.control_points.push_back(point);
    }

    // 4. Fit points after their optional count.
    std::uint32_t fit_count = 0;
    {
        auto next = reader.next_pair();
        if (!next) return std::move(next).error();
        if (next->has_value()) {
            if ((*next)->code == 97) {
                auto count = checked_count(**next, "fit points");
                if (!count) return std::move(count).error();
                fit_count = *count;
            } else {
                reader.push_back(std::move(**next));
            }
        }
    }
    for (std::uint32_t i = 0; i < fit_count; ++i) {
        Point2 point;
        auto x = dxf_hatch_expect_group(reader, 11);
        if (!x) return std::move(x).error();
        point.x = number_or(*x, 0.0);
        auto y = dxf_hatch_expect_group(reader, 21);
        if (!y) return std::move(y).error();
        point.y = number_or(*y, 0.0);
        edge.fit_points.push_back(point);
    }

    // 5. Tangents: at most four pairs in any order.
    auto tangents = read_bounded(reader, 4, [&edge](const DxfPair& pair) {
        switch (pair.code) {
            case 12:
                edge.start_tangent.x = number_or(pair, 0.0);
                return true;
            case 22:
                edge.start_tangent.y = number_or(pair, 0.0);
                return true;
            case 13:
                edge.end_tangent.x = number_or(pair, 0.0);
                return true;
            case 23:
                edge.end_tangent.y = number_or(pair, 0.0);
                return true;
            default:
                return false;
        }
    });
    if (!tangents) return std::move(tangents).error();
    return edge;
}

}  // namespace cad
