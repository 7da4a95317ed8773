/*
 * Reads SPLINE and HELIX records, which share one collector for the spline codes. Coordinates
 * arrive as separate pairs, so points are built up in accumulators, and finish() must run after
 * the last pair to store what is still open. The spline reader passes its pairs straight to the
 * collector. The helix reader first checks the subclass marker, because inside AcDbHelix codes
 * such as 10 and 40 describe the helix and not its spline.
 */
#include "core/dxf/entities/spline_helix_readers.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// A list of points whose X code starts each point: the point before it is added when it holds an
// X and a Y; the Y and Z codes (10 and 20 above) fill the open point.
struct SplinePointList {
    // Refers to the vector of the entity being read, which must stay in place until finish() has
    // run.
    std::vector<Point3>& points;
    std::int32_t x_code;
    DxfPointAccumulator open{};
    bool pending = false;

    // For the pairs 10, 20, 30, 10, 20 the second 10 adds the first point and opens another, which
    // only the final finish() adds. With x_code 11 the codes are 11, 21 and 31.
    bool take(const DxfPair& pair) {
        if (pair.code == x_code) {
            finish();
            open.clear();
            pending = true;
        } else if (pair.code != x_code + 10 && pair.code != x_code + 20) {
            return false;
        }
        dxf_group_code_axis(open, pair);
        return true;
    }
    // Adds the open point.
    void finish() {
        // Set only by an X code, so stray Y or Z values before the first X add no point. Clearing
        // it afterwards makes a second call harmless.
        if (pending) {
            if (const auto p = dxf_accumulated_point(open)) points.push_back(*p);
        }
        pending = false;
    }
};

// The spline codes shared by SPLINE and HELIX. `common` receives layer, colour, line weight.
struct SplineState {
    // Bound by reference, so the spline must not be moved while the state is in use.
    Spline& spline;
    EntityCommon& common;
    SplinePointList control{spline.control_points, 10};
    SplinePointList fit{spline.fit_points, 11};
    DxfPointAccumulator start_tangent{};
    DxfPointAccumulator end_tangent{};
    DxfPointAccumulator normal{};

    bool take(DxfPair& pair) {
        if (control.take(pair) || fit.take(pair)) return true;
        if (dxf_take_point_axis(start_tangent, pair, 12)) return true;
        if (dxf_take_point_axis(end_tangent, pair, 13)) return true;
        if (dxf_take_point_axis(normal, pair, 210)) return true;
        switch (pair.code) {
            case 40:
                // An unreadable knot is claimed but not added, which leaves the list one shorter;
                // weights behave alike.
                if (const auto v = pair.number.as_double()) spline.knots.push_back(*v);
                return true;
            case 41:
                if (const auto v = pair.number.as_double()) spline.weights.push_back(*v);
                return true;
            case 42:
                dxf_take_real(spline.knot_tolerance, pair);
                return true;
            case 43:
                dxf_take_real(spline.control_point_tolerance, pair);
                return true;
            case 44:
                dxf_take_real(spline.fit_tolerance, pair);
                return true;
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    // One value sets all five flags, so a later 70 replaces them together: 11 = 1
                    // + 2 + 8 means closed, periodic and planar, but neither rational nor linear.
                    spline.closed = (*v & 1) != 0;
                    spline.periodic = (*v & 2) != 0;
                    spline.rational = (*v & 4) != 0;
                    spline.planar = (*v & 8) != 0;
                    spline.linear = (*v & 16) != 0;
                }
                return true;
            case 71:
                // A negative degree is kept as its bit pattern; nothing reads it as a count.
                if (const auto v = dxf_i16(pair))
                    spline.degree = static_cast<std::uint32_t>(static_cast<std::int32_t>(*v));
                return true;
            default:
                return false;
        }
    }

    // Without this call the last control point and the last fit point would be missing, and the
    // normal and tangents would never reach the spline.
    void finish() {
        control.finish();
        fit.finish();
        dxf_store_point(normal, spline.normal);
        dxf_store_point(start_tangent, spline.start_tangent);
        dxf_store_point(end_tangent, spline.end_tangent);
    }
};

}  // namespace

Result<Spline> dxf_read_entity_spline(DxfPairReader& reader) {
    Spline spline = default_spline();
    SplineState state{spline, spline.common};
    auto read =
        dxf_read_entity_record(reader, spline.common, [&](DxfPair& pair) { return state.take(pair); });
    if (!read) return std::move(read).error();
    state.finish();
    return spline;
}

Result<Helix> dxf_read_entity_helix(DxfPairReader& reader) {
    Helix helix = default_helix();
    // The collector writes through helix.spline, so default_helix must have supplied one.
    SplineState state{*helix.spline, helix.common};
    DxfPointAccumulator axis_base;
    DxfPointAccumulator start;
    DxfPointAccumulator axis;
    bool in_helix = false;
    // Walks the pairs directly instead of through dxf_read_entity_record, because the subclass
    // marker has to be seen here before the frame gets it.
    auto read = dxf_for_each_record_pair(reader, [&](DxfPair& pair) -> Result<void> {
        if (pair.code == 100) {
            in_helix = pair.text == "AcDbHelix";
            auto handled = dxf_read_common_entity_code(reader, pair, helix.common);
            if (!handled) return std::move(handled).error();
            return {};
        }
        // Inside AcDbHelix, 40 is the radius; elsewhere it adds a knot.
        if (in_helix) {
            bool taken = true;
            switch (pair.code) {
                case 10:
                case 20:
                case 30:
                    dxf_group_code_axis(axis_base, pair);
                    break;
                case 11:
                case 21:
                case 31:
                    dxf_group_code_axis(start, pair);
                    break;
                case 12:
                case 22:
                case 32:
                    dxf_group_code_axis(axis, pair);
                    break;
                case 40:
                    dxf_take_real(helix.radius, pair);
                    break;
                case 41:
                    dxf_take_real(helix.turns, pair);
                    break;
                case 42:
                    dxf_take_real(helix.turn_height, pair);
                    break;
                case 90:
                    if (const auto v = dxf_i32(pair)) helix.major_release = static_cast<std::uint32_t>(*v);
                    break;
                case 91:
                    if (const auto v = dxf_i32(pair))
                        helix.maintenance_release = static_cast<std::uint32_t>(*v);
                    break;
                default:
                    // A code the helix part does not know goes on to the tests below; 210, for
                    // instance, still reaches the spline normal.
                    taken = false;
                    break;
            }
            if (taken) return {};
        }
        // Tested outside the helix branch, so it counts under whichever marker it stands. Readable
        // values other than 1 and 2 become 0.
        if (pair.code == 280) {
            if (const auto v = dxf_i16(pair))
                helix.constraint = (*v == 1 || *v == 2) ? static_cast<std::uint8_t>(*v) : 0;
            return {};
        }
        if (pair.code == 290) {
            if (const auto v = pair.number.as_bool()) helix.handedness = *v ? 1 : 0;
            return {};
        }
        if (state.take(pair)) return {};
        auto handled = dxf_read_entity_frame_code(reader, pair, helix.common);
        if (!handled) return std::move(handled).error();
        return {};
    });
    if (!read) return std::move(read).error();
    // Completes the inner spline; the helix's own points are stored separately below.
    state.finish();
    dxf_store_point(axis_base, helix.axis_base_point);
    dxf_store_point(start, helix.start_point);
    dxf_store_point(axis, helix.axis_vector);
    return helix;
}

}  // namespace cad
