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

// Sets the X (`x_code`) or the Y (`x_code` + 10) of `point` from the pair; whether it was either.
bool take_point_code(const DxfPair& pair, std::int32_t x_code, Point2& point) {
    if (pair.code == x_code) {
        point.x = number_or(pair, 0.0);
    } else if (pair.code == x_code + 10) {
        point.y = number_or(pair, 0.0);
    } else {
        return false;
    }
    return true;
}

// Reads at most four pairs in any order into two points: `first` from the codes `x` and `x` + 10,
// `second` from `x` + 1 and `x` + 11 (a line's ends, a spline's tangents).
Result<void> read_two_points(DxfPairReader& reader, std::int32_t x, Point2& first, Point2& second) {
    return read_bounded(reader, 4, [&](const DxfPair& pair) {
        return take_point_code(pair, x, first) || take_point_code(pair, x + 1, second);
    });
}

// An edge of at most `limit` pairs in any order, read into `edge` by `take(edge, pair)`.
template <class Edge, class Take>
Result<Edge> read_edge(DxfPairReader& reader, int limit, Edge edge, Take take) {
    auto read = read_bounded(reader, limit, [&](const DxfPair& pair) { return take(edge, pair); });
    if (!read) return std::move(read).error();
    return edge;
}

// The start angle (50, degrees) and the direction (73) of an arc or elliptic edge; whether the
// pair was either.
template <class Edge>
bool take_turn_code(const DxfPair& pair, Edge& edge) {
    if (pair.code == 50) {
        edge.start_angle = number_or(pair, 0.0) * DXF_DEGREES_TO_RADIANS;
    } else if (pair.code == 73) {
        edge.counter_clockwise = counter_clockwise_of(pair);
    } else {
        return false;
    }
    return true;
}

// A point that must come as the pair of `x_code`, then that of `x_code` + 10.
Result<void> expect_point(DxfPairReader& reader, std::int32_t x_code, double& x, double& y) {
    auto x_pair = dxf_hatch_expect_group(reader, x_code);
    if (!x_pair) return std::move(x_pair).error();
    x = number_or(*x_pair, 0.0);
    auto y_pair = dxf_hatch_expect_group(reader, x_code + 10);
    if (!y_pair) return std::move(y_pair).error();
    y = number_or(*y_pair, 0.0);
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
    auto read = read_two_points(reader, 10, edge.start, edge.end);
    if (!read) return std::move(read).error();
    return edge;
}

Result<HatchArcEdge> dxf_read_hatch_arc_edge(DxfPairReader& reader) {
    return read_edge(reader, 6, HatchArcEdge{}, [](HatchArcEdge& edge, const DxfPair& pair) {
        if (take_point_code(pair, 10, edge.center) || take_turn_code(pair, edge)) return true;
        if (pair.code == 40) {
            edge.radius = number_or(pair, 0.0);
        } else if (pair.code == 51) {
            edge.end_angle = number_or(pair, 0.0) * DXF_DEGREES_TO_RADIANS;
        } else {
            return false;
        }
        return true;
    });
}

Result<HatchEllipseEdge> dxf_read_hatch_ellipse_edge(DxfPairReader& reader) {
    HatchEllipseEdge edge;
    edge.major_axis = Point2{1.0, 0.0};
    edge.ratio = 1.0;
    edge.end_angle = FULL_TURN;
    return read_edge(reader, 8, std::move(edge), [](HatchEllipseEdge& e, const DxfPair& pair) {
        if (take_point_code(pair, 10, e.center) || take_point_code(pair, 11, e.major_axis) ||
            take_turn_code(pair, e))
            return true;
        if (pair.code == 40) {
            e.ratio = number_or(pair, 1.0);
        } else if (pair.code == 51) {
            const auto v = pair.number.as_double();
            e.end_angle = v ? *v * DXF_DEGREES_TO_RADIANS : FULL_TURN;
        } else {
            return false;
        }
        return true;
    });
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
        auto read = expect_point(reader, 10, point.x, point.y);
        if (!read) return std::move(read).error();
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
        auto read = expect_point(reader, 11, point.x, point.y);
        if (!read) return std::move(read).error();
        edge.fit_points.push_back(point);
    }

    // 5. Tangents: at most four pairs in any order.
    auto tangents = read_two_points(reader, 12, edge.start_tangent, edge.end_tangent);
    if (!tangents) return std::move(tangents).error();
    return edge;
}

}  // namespace cad
