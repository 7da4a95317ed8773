#pragma once
// The edges of ACIS data as curves in world coordinates (the first transform record applied), each
// edge record once, in record order: a straight edge between its vertices, a circular or elliptical
// arc over the part of its ellipse that its vertices and sense give, and a B-spline edge as its curve
// (the B-spline that approximates an intcurve, read from SAT words and SAB tags alike) over the
// parameter range of the edge. Edges without a curve (the apex of a cone), on curves of other kinds
// or with data that do not read are counted and left out.

#include <array>
#include <cstdint>
#include <functional>
#include <variant>

#include "core/embedded/acis/acis_model.h"
#include "core/geometry/matrix.h"
#include "core/geometry/space/nurbs.h"

namespace cad {

struct AcisLineEdge {
    Point3 start;
    Point3 end;
};

// The points centre + major·cos t + minor·sin t for t from `start` over `sweep` (0 < sweep <= 2π).
struct AcisArcEdge {
    Point3 centre;
    Vector3 major;
    Vector3 minor;
    double start = 0.0;
    double sweep = 0.0;
};

// One or two parameter ranges of a curve (two when the edge runs over the seam of a closed curve),
// each from its first value up to its second.
struct AcisSplineEdge {
    NurbsCurve curve;
    std::array<std::array<double, 2>, 2> ranges{};
    std::uint32_t range_count = 0;
};

using AcisEdge = std::variant<AcisLineEdge, AcisArcEdge, AcisSplineEdge>;

struct AcisEdgeCounts {
    std::uint64_t drawn = 0;          // handed to the visitor
    std::uint64_t without_curve = 0;  // no curve, or a straight edge of one vertex: nothing to draw
    std::uint64_t not_read = 0;       // a curve of another kind or data that did not read
};

// The work of placing a B-spline edge's vertices on its curve, in curve points evaluated times
// (degree + 1)²: the edges of one model spend at most this much by default.
inline constexpr std::uint64_t ACIS_SPLINE_WORK = std::uint64_t{1} << 30;

// Hands each edge of the model to `visit`, in record order, until it returns false. Placing the
// vertices of B-spline edges that store no parameter range spends `spline_work`; once it is spent,
// such edges are counted as not read.
AcisEdgeCounts acis_for_each_edge(const AcisModel& model, const std::function<bool(const AcisEdge&)>& visit,
                                  std::uint64_t& spline_work);
AcisEdgeCounts acis_for_each_edge(const AcisModel& model, const std::function<bool(const AcisEdge&)>& visit);

}  // namespace cad
