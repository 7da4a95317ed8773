#pragma once
// Entity kinds for polylines and meshes: LWPOLYLINE, the four POLYLINE forms (2D, 3D, polygon
// mesh, polyface mesh), the plain vertex-list polyline and the subdivision MESH, with the
// conversions from the vertices a DXF POLYLINE collects.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"

namespace cad {

// One LWPOLYLINE vertex, OCS.
struct LwVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;  // tan(included angle / 4) of the arc to the next vertex; positive CCW
    double start_width = 0.0;
    double end_width = 0.0;
    std::int32_t id = 0;

    bool operator==(const LwVertex&) const = default;
};

struct LwPolyline {
    EntityCommon common;
    std::vector<LwVertex> vertices;
    double constant_width = 0.0;
    double elevation = 0.0;
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    bool closed = false;
    bool plinegen = false;

    bool operator==(const LwPolyline&) const = default;
};

// One VERTEX of a DXF POLYLINE as the reader collects it.
struct CollectedVertex {
    std::string layer;
    Point3 location;
    double start_width = 0.0;
    bool has_start_width = false;
    double end_width = 0.0;
    bool has_end_width = false;
    double bulge = 0.0;
    double tangent_direction = 0.0;
    Handle handle = 0;
    std::uint16_t flags = 0;
    std::array<std::int16_t, 4> face_indices{0, 0, 0, 0};  // groups 71..74

    bool operator==(const CollectedVertex&) const = default;
};

struct Polyline2DVertex {
    Point3 location;  // OCS
    double start_width = 0.0;
    double end_width = 0.0;
    double bulge = 0.0;
    double tangent_direction = 0.0;  // as read
    std::uint32_t id = 0;
    std::uint8_t flags = 0;

    bool operator==(const Polyline2DVertex&) const = default;
};

struct Polyline2D {
    EntityCommon common;
    std::vector<Polyline2DVertex> vertices;
    double start_width = 0.0;  // default segment widths
    double end_width = 0.0;
    double thickness = 0.0;
    double elevation = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    std::uint16_t flags = 0;
    std::uint8_t curve_type = 0;

    bool operator==(const Polyline2D&) const = default;
};

struct Polyline3DVertex {
    std::string layer;
    Handle handle = 0;
    Point3 location;  // WCS
    std::int32_t flags = 0;

    bool operator==(const Polyline3DVertex&) const = default;
};

struct Polyline3D {
    EntityCommon common;
    std::vector<Polyline3DVertex> vertices;  // WCS
    // Values the readers keep as they set them; a 3D polyline is not drawn in an OCS.
    Point3 dwg_point;
    Vector3 dwg_normal{0.0, 0.0, 1.0};
    double dwg_value = 0.0;
    std::uint16_t flags = 0;
    std::uint8_t dwg_flag = 1;
    std::uint32_t dwg_count = 0;
    std::uint8_t dwg_byte = 0;

    bool operator==(const Polyline3D&) const = default;
};

// A vertex of a polygon mesh: a vertex entity with its own common data.
struct MeshVertex {
    EntityCommon common;
    Point3 location;  // WCS
    std::uint16_t flags = 0;

    bool operator==(const MeshVertex&) const = default;
};

struct PolygonMesh {
    EntityCommon common;
    std::vector<MeshVertex> vertices;  // M x N grid, row by row
    double elevation = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    std::uint16_t surface_type = 0;  // 0, 5, 6 or 8
    std::uint16_t flags = 16;
    std::uint16_t m_count = 0;
    std::uint16_t n_count = 0;
    std::uint16_t m_density = 0;
    std::uint16_t n_density = 0;

    bool operator==(const PolygonMesh&) const = default;
};

// A vertex of a polyface mesh: a vertex entity with its own common data and the further values of
// the VERTEX entity.
struct PolyfaceVertex {
    EntityCommon common;
    Point3 location;  // WCS
    std::uint16_t flags = 0;
    double start_width = 0.0;
    double end_width = 0.0;
    double bulge = 0.0;
    double tangent_direction = 0.0;

    bool operator==(const PolyfaceVertex&) const = default;
};

// A face of a polyface mesh: four 1-based vertex indices, negative for an invisible edge, 0 when
// the face has fewer corners.
struct PolyfaceFace {
    EntityCommon common;
    std::array<std::int16_t, 4> indices{0, 0, 0, 0};

    bool operator==(const PolyfaceFace&) const = default;
};

struct PolyfaceMesh {
    EntityCommon common;
    std::optional<std::uint64_t> dwg_value;
    std::vector<PolyfaceVertex> vertices;
    std::vector<PolyfaceFace> faces;
    Vector3 normal{0.0, 0.0, 1.0};
    double dwg_value_1 = 0.0;
    double dwg_value_2 = 0.0;
    std::uint16_t flags = 64;
    // The SEQEND record that closes the vertex and face lists (DWG).
    std::optional<Handle> seqend_handle;

    bool operator==(const PolyfaceMesh&) const = default;
};

// A vertex of the plain vertex-list polyline (32 bytes: the point and one further value).
struct PolylineVertex {
    Point3 location;  // WCS
    double value = 0.0;

    bool operator==(const PolylineVertex&) const = default;
};

// The older plain list of 3D vertices; no reader creates it from a POLYLINE.
struct Polyline {
    EntityCommon common;
    std::vector<PolylineVertex> vertices;
    double value = 0.0;

    bool operator==(const Polyline&) const = default;
};

struct MeshEdge {
    std::optional<double> crease;
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const MeshEdge&) const = default;
};

// Subdivision mesh.
struct Mesh {
    EntityCommon common;
    std::vector<Point3> vertices;                   // WCS
    std::vector<std::vector<std::uint64_t>> faces;  // vertex indices per face
    std::vector<MeshEdge> edges;
    std::uint32_t subdivision_level = 0;
    std::uint16_t version = 2;
    bool blend_crease = true;
    std::int32_t trailing_value = 0;  // DWG: the value behind the creases

    bool operator==(const Mesh&) const = default;
};

LwPolyline default_lwpolyline();
Polyline2D default_polyline_2d();
Polyline3D default_polyline_3d();
PolygonMesh default_polygon_mesh();
PolyfaceMesh default_polyface_mesh();
Mesh default_mesh();
Polyline default_polyline();

// The 2D vertices of collected DXF vertices, in order: each vertex's own widths where it gave
// them, else the polyline's defaults; the flags are the low byte of group 70.
std::vector<Polyline2DVertex> collect_polyline_2d_vertices(const std::vector<CollectedVertex>& vertices,
                                                           double default_start_width,
                                                           double default_end_width);
// The 3D vertices: layer, handle, location and flags of each collected vertex.
std::vector<Polyline3DVertex> collect_polyline_3d_vertices(const std::vector<CollectedVertex>& vertices);
// The polygon-mesh vertices: default common data with each collected vertex's location and flags.
std::vector<MeshVertex> collect_polygon_mesh_vertices(const std::vector<CollectedVertex>& vertices);

}  // namespace cad
