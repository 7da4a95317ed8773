#pragma once
// Decoders of the simple geometry entities: POINT, LINE, CIRCLE, ARC, ELLIPSE, RAY and XLINE,
// SOLID and TRACE, 3DFACE, SHAPE, SPLINE and the curve of HELIX. Each reads the record's own
// fields behind the common entity data and returns a plain decoded record; nothing here touches
// a document. POINT, LINE, CIRCLE, ARC, ELLIPSE and SPLINE also decode the entities that other
// records carry inside them.
//
// Reading rules: every value from the main stream, the text style handle of SHAPE by the handle
// rule (the handle stream where the record has one). Past the end of the data every value reads
// as zero; counts are clamped to 0..DWG_MAX_GEOMETRY_ITEMS and to what the remaining bits can
// still hold.

#include <cstdint>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/handle.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The most knots, control points or fit points one SPLINE record gives.
inline constexpr std::uint32_t DWG_MAX_GEOMETRY_ITEMS = 100000;

struct DecodedPoint {
    Point3 point;
    double thickness = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double x_axis_angle = 0.0;  // radians
};

struct DecodedLine {
    Point3 start;
    Point3 end;
    double thickness = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
};

struct DecodedCircle {
    Point3 center;
    double radius = 0.0;
    double thickness = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
};

struct DecodedArc {
    Point3 center;
    double radius = 0.0;
    double thickness = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
    double start_angle = 0.0;  // radians
    double end_angle = 0.0;    // radians
};

struct DecodedEllipse {
    Point3 center;
    Vector3 major_axis;  // end of the major axis relative to the centre
    Vector3 extrusion;
    double axis_ratio = 0.0;
    double start_parameter = 0.0;
    double end_parameter = 0.0;
};

// RAY and XLINE: the direction as stored, not yet made a unit vector.
struct DecodedRay {
    Point3 base_point;
    Vector3 direction;
};

// SOLID and TRACE: four corners in the plane of the elevation.
struct DecodedSolid {
    double thickness = 0.0;
    double elevation = 0.0;
    Point2 corner_1;
    Point2 corner_2;
    Point2 corner_3;
    Point2 corner_4;
    Vector3 extrusion{0.0, 0.0, 1.0};
};

struct DecodedFace3D {
    Point3 corner_1;
    Point3 corner_2;
    Point3 corner_3;
    Point3 corner_4;
    std::uint16_t invisible_edges = 0;
};

struct DecodedShape {
    Point3 insertion;
    double scale = 0.0;
    double rotation = 0.0;  // radians
    double width_factor = 0.0;
    double oblique = 0.0;  // radians
    double thickness = 0.0;
    std::int16_t shape_number = 0;
    Vector3 extrusion;
    Handle style = 0;  // the shape file's text style
};

struct DecodedSpline {
    // 1: defined by control points; 2: by fit points. From AC1027 on derived from the flags.
    std::int32_t scenario = 0;
    std::uint32_t spline_flags = 0;           // from AC1027 on; else 0
    std::uint32_t knot_parameterization = 0;  // from AC1027 on; else 0
    std::uint32_t degree = 0;
    bool rational = false;
    bool closed = false;
    bool periodic = false;
    bool weighted = false;
    double knot_tolerance = 0.0;
    double control_point_tolerance = 0.0;
    double fit_tolerance = 0.0;
    Vector3 begin_tangent;
    Vector3 end_tangent;
    std::vector<double> knots;
    std::vector<Point3> control_points;
    std::vector<double> weights;  // one per control point when weighted, else empty
    std::vector<Point3> fit_points;
};

struct DecodedHelix {
    DecodedSpline spline;
    std::uint32_t major_version = 0;
    std::uint32_t maintenance_version = 0;
    Point3 axis_base_point;
    Point3 start_point;
    Vector3 axis_vector;
    double radius = 0.0;
    double turns = 0.0;
    double turn_height = 0.0;
    bool handedness = false;      // set: right-handed
    std::uint8_t constraint = 0;  // 0 turn height, 1 turns, 2 height; any other stored value gives 0
};

Result<DecodedPoint> decode_point(DwgStreamSet& streams);
// `from_r2000`: the file is of AC1015 or later (its family is not R13R14).
Result<DecodedLine> decode_line(DwgStreamSet& streams, bool from_r2000);
Result<DecodedCircle> decode_circle(DwgStreamSet& streams);
Result<DecodedArc> decode_arc(DwgStreamSet& streams);
Result<DecodedEllipse> decode_ellipse(DwgStreamSet& streams);
Result<DecodedRay> decode_ray(DwgStreamSet& streams);
Result<DecodedSolid> decode_solid(DwgStreamSet& streams);
Result<DecodedFace3D> decode_3dface(DwgStreamSet& streams, bool from_r2000);
Result<DecodedShape> decode_shape(DwgStreamSet& streams);
Result<DecodedSpline> decode_spline(DwgStreamSet& streams, DwgVersion version);
// The spline of the helix, then its own fields.
Result<DecodedHelix> decode_helix(DwgStreamSet& streams, DwgVersion version);

}  // namespace cad
