/*
 * Applies a matrix in place to polylines, meshes and flat faces. World vertices are mapped
 * directly; planar kinds build a pair of frames from the old and new normal, map their points
 * through it, and store the new normal last. The mirrored variants run the plain transform and
 * then reorder corners or indices without testing the matrix, so they are meant for reflections
 * only.
 */
#include "core/shape/polyline_transform.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/shape/transform_rules.h"

namespace cad {

namespace {

// |i| as an unsigned 16-bit value, so that -32768 gives 32768 without overflow.
std::uint16_t index_magnitude(std::int16_t i) {
    // The cast wraps modulo 65536 and the subtraction wraps back: -3 becomes 65533, and 0 - 65533
    // gives 3.
    const auto bits = static_cast<std::uint16_t>(i);
    return i < 0 ? static_cast<std::uint16_t>(0u - bits) : bits;
}

}  // namespace

void kind_transform(Polyline& polyline, const Matrix4& m) {
    for (PolylineVertex& v : polyline.vertices)
        transform_point_in_place(m, v.location);
}

void kind_transform(Polyline2D& polyline, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, polyline.normal);
    const OcsFramePair frames = transform_ocs_frames(polyline.normal, normal);
    const bool reflects = matrix3_determinant(m) < 0.0;
    for (Polyline2DVertex& v : polyline.vertices) {
        transform_ocs_point_in_place(frames, m, v.location);
        // The sign of a bulge tells which way its arc turns, and a reflection reverses that: a
        // counter-clockwise half circle, bulge 1, becomes -1.
        if (reflects) v.bulge = -v.bulge;
    }
    polyline.normal = normal;
}

void kind_transform(Polyline3D& polyline, const Matrix4& m) {
    for (Polyline3DVertex& v : polyline.vertices)
        transform_point_in_place(m, v.location);
}

void kind_transform(LwPolyline& polyline, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, polyline.normal);
    const OcsFramePair frames = transform_ocs_frames(polyline.normal, normal);
    const bool reflects = matrix3_determinant(m) < 0.0;
    Point3 q{0.0, 0.0, polyline.elevation};
    // With no vertices, the object origin at the current elevation is mapped instead, so the
    // elevation still follows the matrix.
    if (polyline.vertices.empty()) transform_ocs_point_in_place(frames, m, q);
    for (LwVertex& v : polyline.vertices) {
        // Each vertex needs the old elevation, so the new one may be stored only after the loop.
        q = Point3{v.x, v.y, polyline.elevation};
        transform_ocs_point_in_place(frames, m, q);
        v.x = q.x;
        v.y = q.y;
        if (reflects) v.bulge = -v.bulge;
    }
    // One elevation serves the whole polyline; it is the Z of the last point mapped.
    polyline.elevation = q.z;
    polyline.normal = normal;
}

void kind_transform(PolygonMesh& mesh, const Matrix4& m) {
    for (MeshVertex& v : mesh.vertices)
        transform_point_in_place(m, v.location);
}

void kind_transform(PolyfaceMesh& mesh, const Matrix4& m) {
    for (PolyfaceVertex& v : mesh.vertices)
        transform_point_in_place(m, v.location);
    mesh.normal = transform_direction(m, mesh.normal);
}

std::array<std::int16_t, 4> polyface_mirrored_indices(const std::array<std::int16_t, 4>& i) {
    // Signs are ignored in the comparison, so -3 after 3 counts as a repeated corner, not a fourth
    // one. A zero fourth index also means a triangle.
    const bool quadrilateral = i[3] != 0 && index_magnitude(i[3]) != index_magnitude(i[2]);
    if (quadrilateral) return {i[3], i[2], i[1], i[0]};
    // Only the three corners are reversed, so an unused slot stays last: {1, 2, 3, 0} becomes {3,
    // 2, 1, 0}.
    return {i[2], i[1], i[0], i[3]};
}

void kind_transform_mirrored(PolyfaceMesh& mesh, const Matrix4& m) {
    kind_transform(mesh, m);
    for (PolyfaceFace& face : mesh.faces)
        face.indices = polyface_mirrored_indices(face.indices);
}

void kind_transform(Mesh& mesh, const Matrix4& m) {
    transform_points_in_place(m, mesh.vertices);
}

void kind_transform_mirrored(Mesh& mesh, const Matrix4& m) {
    kind_transform(mesh, m);
    // Reversing a face's list turns its winding round, as 0 1 2 3 becomes 3 2 1 0, with the same
    // corners.
    for (std::vector<std::uint64_t>& face : mesh.faces) {
        if (face.size() >= 2) std::reverse(face.begin(), face.end());
    }
}

void kind_transform(Solid& solid, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, solid.normal);
    const OcsFramePair frames = transform_ocs_frames(solid.normal, normal);
    transform_ocs_point_in_place(frames, m, solid.corner_1);
    transform_ocs_point_in_place(frames, m, solid.corner_2);
    transform_ocs_point_in_place(frames, m, solid.corner_3);
    transform_ocs_point_in_place(frames, m, solid.corner_4);
    solid.normal = normal;
}

void kind_transform_mirrored(Solid& solid, const Matrix4& m) {
    kind_transform(solid, m);
    std::swap(solid.corner_2, solid.corner_4);
}

void kind_transform(Face3D& face, const Matrix4& m) {
    transform_point_in_place(m, face.corner_1);
    transform_point_in_place(m, face.corner_2);
    transform_point_in_place(m, face.corner_3);
    transform_point_in_place(m, face.corner_4);
}

void kind_transform_mirrored(Face3D& face, const Matrix4& m) {
    kind_transform(face, m);
    // The outline 1, 2, 3, 4 becomes 1, 4, 3, 2, which starts at the same corner but runs the
    // other way.
    std::swap(face.corner_2, face.corner_4);
}

}  // namespace cad
