/*
 * Supplies default polyline and mesh records and turns the vertices collected from a DXF POLYLINE
 * into the vertex types of the 2D, 3D and polygon-mesh forms. Each conversion yields one vertex
 * per input in the same order, so positions in the list still match. Fields the target type has no
 * place for are dropped, among them the face indices in all three.
 */
#include "core/model/entities/polylines.h"

namespace cad {

LwPolyline default_lwpolyline() {
    return LwPolyline{};
}
Polyline2D default_polyline_2d() {
    return Polyline2D{};
}
Polyline3D default_polyline_3d() {
    return Polyline3D{};
}
PolygonMesh default_polygon_mesh() {
    return PolygonMesh{};
}
PolyfaceMesh default_polyface_mesh() {
    return PolyfaceMesh{};
}
Mesh default_mesh() {
    return Mesh{};
}
Polyline default_polyline() {
    return Polyline{};
}

std::vector<Polyline2DVertex> collect_polyline_2d_vertices(const std::vector<CollectedVertex>& vertices,
                                                           double default_start_width,
                                                           double default_end_width) {
    std::vector<Polyline2DVertex> out;
    out.reserve(vertices.size());
    for (const CollectedVertex& v : vertices) {
        Polyline2DVertex vertex;
        vertex.location = v.location;
        // The presence flag decides, not the number: an explicit width of 0 stays 0 even when the
        // default is 0.5.
        vertex.start_width = v.has_start_width ? v.start_width : default_start_width;
        vertex.end_width = v.has_end_width ? v.end_width : default_end_width;
        vertex.bulge = v.bulge;
        vertex.tangent_direction = v.tangent_direction;
        vertex.id = 0;
        // Keeps the low eight bits, as the field is one byte: 0x0181 becomes 0x81.
        vertex.flags = static_cast<std::uint8_t>(v.flags & 0xFFU);
        out.push_back(vertex);
    }
    return out;
}

std::vector<Polyline3DVertex> collect_polyline_3d_vertices(const std::vector<CollectedVertex>& vertices) {
    std::vector<Polyline3DVertex> out;
    out.reserve(vertices.size());
    // The flags widen from unsigned 16 bits, so 0x8000 arrives as 32768 and not as a negative
    // number.
    for (const CollectedVertex& v : vertices)
        out.push_back(Polyline3DVertex{v.layer, v.handle, v.location, static_cast<std::int32_t>(v.flags)});
    return out;
}

std::vector<MeshVertex> collect_polygon_mesh_vertices(const std::vector<CollectedVertex>& vertices) {
    std::vector<MeshVertex> out;
    out.reserve(vertices.size());
    for (const CollectedVertex& v : vertices) {
        MeshVertex vertex;
        vertex.location = v.location;
        vertex.flags = v.flags;
        out.push_back(std::move(vertex));
    }
    return out;
}

}  // namespace cad
