#pragma once
// Entity kinds that cover areas: HATCH (also MPOLYGON), SOLID (also TRACE), 3DFACE, IMAGE,
// WIPEOUT, the three underlays and OLE2FRAME.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/ole2frame.h"
#include "core/model/entities/value_box.h"

namespace cad {

// One line of a hatch pattern definition.
struct HatchPatternLine {
    std::vector<double> dash_lengths;
    double angle = 0.0;  // radians
    Point2 base_point;
    Point2 offset;

    bool operator==(const HatchPatternLine&) const = default;
};

// Boundary edges; all coordinates are OCS of the hatch's normal at its elevation.
struct HatchLineEdge {
    Point2 start;
    Point2 end;

    bool operator==(const HatchLineEdge&) const = default;
};

struct HatchArcEdge {
    Point2 center;
    double radius = 0.0;
    double start_angle = 0.0;  // radians
    double end_angle = 0.0;
    bool counter_clockwise = true;

    bool operator==(const HatchArcEdge&) const = default;
};

struct HatchEllipseEdge {
    Point2 center;
    Point2 major_axis;   // end point relative to the centre
    double ratio = 1.0;  // minor / major
    double start_angle = 0.0;
    double end_angle = 0.0;
    bool counter_clockwise = true;

    bool operator==(const HatchEllipseEdge&) const = default;
};

struct HatchPolylineVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;

    bool operator==(const HatchPolylineVertex&) const = default;
};

struct HatchPolylineEdge {
    std::vector<HatchPolylineVertex> vertices;
    bool closed = false;

    bool operator==(const HatchPolylineEdge&) const = default;
};

struct HatchSplineControlPoint {
    double x = 0.0;
    double y = 0.0;
    double weight = 1.0;

    bool operator==(const HatchSplineControlPoint&) const = default;
};

struct HatchSplineEdge {
    std::vector<double> knots;
    std::vector<HatchSplineControlPoint> control_points;
    std::vector<Point2> fit_points;
    Point2 start_tangent;
    Point2 end_tangent;
    std::uint32_t degree = 3;
    bool rational = false;
    bool periodic = false;

    bool operator==(const HatchSplineEdge&) const = default;
};

using HatchEdge =
    std::variant<HatchLineEdge, HatchArcEdge, HatchEllipseEdge, HatchPolylineEdge, HatchSplineEdge>;

struct HatchBoundaryPath {
    std::uint32_t flags = 0;
    std::vector<HatchEdge> edges;
    std::vector<Handle> boundary_handles;  // the objects the path was made from

    bool operator==(const HatchBoundaryPath&) const = default;
};

// One colour stop of a gradient fill.
struct HatchGradientColor {
    double value = 0.0;
    EntityColor color;

    bool operator==(const HatchGradientColor&) const = default;
};

// The values of a hatch that drawing it does not need: the gradient fill details (450 group),
// the pixel size (47), the MPOLYGON values and the values the DWG record carries.
struct HatchDetails {
    std::string dwg_text_1;
    std::vector<double> dwg_values;
    std::string dwg_text_2;
    double dwg_value_1 = 0.0;
    double dwg_value_2 = 1.0;
    double dwg_value_3 = 0.0;
    std::vector<HatchGradientColor> gradient_colors;
    std::string gradient_name;
    double gradient_shift = 0.0;
    double gradient_tint = 0.0;
    std::int32_t gradient_reserved = 0;
    bool single_color_gradient = false;
    double pixel_size = 0.0;
    Point2 mpolygon_vector{1.0, 0.0};
    EntityColor mpolygon_color;
    std::int32_t mpolygon_count = 0;

    bool operator==(const HatchDetails&) const = default;
};

struct Hatch {
    EntityCommon common;
    std::string pattern_name = "SOLID";
    std::vector<HatchPatternLine> pattern_lines;
    std::vector<HatchBoundaryPath> boundary_paths;
    std::vector<Point2> seed_points;  // OCS
    double gradient_angle = 0.0;      // radians
    double elevation = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    double pattern_angle = 0.0;  // radians
    double pattern_scale = 1.0;
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<HatchDetails> details;
    bool gradient = false;
    bool solid_fill = true;
    bool associative = false;
    std::uint8_t hatch_style = 0;   // 0 normal, 1 outer, 2 ignore
    std::uint8_t pattern_type = 1;  // 0 user, 1 predefined, 2 custom
    bool pattern_double = false;
    bool mpolygon = false;  // read from an MPOLYGON

    bool operator==(const Hatch&) const = default;
};

struct Solid {
    EntityCommon common;
    Point3 corner_1;  // OCS
    Point3 corner_2;
    Point3 corner_3;
    Point3 corner_4;  // equal to corner 3 for a triangle
    Vector3 normal{0.0, 0.0, 1.0};
    double thickness = 0.0;
    bool dwg_flag = false;

    bool operator==(const Solid&) const = default;
};

struct Face3D {
    EntityCommon common;
    Point3 corner_1;  // WCS
    Point3 corner_2;
    Point3 corner_3;
    Point3 corner_4;
    std::uint8_t invisible_edges = 0;  // bit 1 first edge hidden, 2 second, 4 third, 8 fourth

    bool operator==(const Face3D&) const = default;
};

struct RasterImage {
    EntityCommon common;
    std::optional<Handle> image_definition;
    std::optional<Handle> image_definition_reactor;
    std::vector<Point2> clip_boundary;     // pixel coordinates
    std::uint16_t clip_boundary_type = 1;  // 1 rectangle, 2 polygon; another value as the file holds it
    bool clip_mode = false;
    std::string file_path;
    Point3 insertion;  // WCS lower-left corner of the first pixel
    Vector3 u_vector{1.0, 0.0, 0.0};
    Vector3 v_vector{0.0, 1.0, 0.0};
    double width = 0.0;   // pixels
    double height = 0.0;  // pixels
    std::uint32_t dwg_value = 0;
    std::uint16_t display_flags = 5;  // 1 show, 2 show unaligned, 4 use clip boundary, 8 transparency
    bool clipping = false;
    std::uint8_t brightness = 50;
    std::uint8_t contrast = 50;
    std::uint8_t fade = 0;

    bool operator==(const RasterImage&) const = default;
};

struct Wipeout {
    EntityCommon common;
    std::optional<Handle> image_definition;
    std::optional<Handle> image_definition_reactor;
    std::vector<Point2> clip_boundary{{-0.5, -0.5}, {0.5, 0.5}};
    Point3 insertion;  // WCS
    Vector3 u_vector{1.0, 0.0, 0.0};
    Vector3 v_vector{0.0, 1.0, 0.0};
    double width = 1.0;
    double height = 1.0;
    std::uint32_t dwg_value = 0;
    std::uint16_t clip_boundary_type = 1;  // 1 rectangle, 2 polygon; another value as the file holds it
    std::uint16_t display_flags = 7;
    bool clipping = true;
    bool clip_mode = false;
    std::uint8_t brightness = 50;
    std::uint8_t contrast = 50;
    std::uint8_t fade = 0;

    bool operator==(const Wipeout&) const = default;
};

// The underlay kinds and their DXF type names.
enum class UnderlayKind : std::uint8_t { Pdf = 0, Dwf = 1, Dgn = 2 };

struct Underlay {
    EntityCommon common;
    std::vector<Point2> clip_boundary;
    Handle definition = 0;
    Point3 insertion;  // WCS
    std::array<double, 3> scale{1.0, 1.0, 1.0};
    double rotation = 0.0;  // radians, not normalised (DXF gives degrees)
    Vector3 normal{0.0, 0.0, 1.0};
    bool adjust_for_background = false;
    std::uint8_t underlay_kind = 0;  // 0 PDF, 1 DWF, 2 DGN
    std::uint8_t flags = 2;          // 1 clipping, 2 on, 4 monochrome, 8 adjust for background
    std::uint8_t contrast = 100;
    std::uint8_t fade = 0;

    bool operator==(const Underlay&) const = default;
};

struct Ole2FrameEntity {
    EntityCommon common;
    std::string type_name;
    // The header values and the embedded compound file parsed from the binary data; shared
    // between copies, replaced as a whole.
    SharedValue<Ole2Frame> ole_data;
    // The binary data as read, for frames whose data no reader parses; the readers of both formats
    // parse it into `ole_data` and leave this empty.
    SharedValue<std::vector<std::uint8_t>> raw_data;
    Point3 upper_left{1.0, 1.0, 0.0};  // WCS
    Point3 lower_right;                // WCS
    std::uint16_t object_type = 2;     // 1 link, 2 embedded, 3 static
    std::uint16_t version = 2;
    bool tile_mode_1 = false;
    bool tile_mode_2 = false;
    std::uint8_t value_73 = 0;

    bool operator==(const Ole2FrameEntity&) const = default;
};

Hatch default_hatch();
Solid new_solid(const Point3& corner_1, const Point3& corner_2, const Point3& corner_3,
                const Point3& corner_4);
Face3D new_face_3d(const Point3& corner_1, const Point3& corner_2, const Point3& corner_3,
                   const Point3& corner_4);
// The clip boundary is the full image: (-0.5, -0.5) and (width - 0.5, height - 0.5).
RasterImage new_raster_image(std::string file_path, const Point3& insertion, double width, double height);
Wipeout default_wipeout();
Underlay new_underlay(std::uint8_t underlay_kind);
Ole2FrameEntity default_ole2frame();

}  // namespace cad
