/*
 * Boxes and shifts polylines and meshes by folding over, or adding an offset to, their vertices.
 * Kinds with world vertices are handled directly. The planar kinds keep vertices in the object
 * coordinates of their normal, so the offset is turned into that frame before use, and the box is
 * folded there and then mapped to world coordinates.
 */
#include "core/shape/polyline_operations.h"

#include "core/geometry/ocs_frame.h"
#include "core/shape/shape_rules.h"

namespace cad {

namespace {

// Rule F over the `location` of every vertex record.
template <class Vertices>
BoundingBox box_of_locations(const Vertices& vertices) {
    BoundingBoxFold fold;
    for (const auto& v : vertices)
        fold.add(v.location);
    return fold.box();
}

// Adds the offset as given, so the caller must pass it in the same coordinates as the vertices.
template <class Vertices>
void move_locations(Vertices& vertices, const Vector3& offset) {
    for (auto& v : vertices)
        move_point(v.location, offset);
}

}  // namespace

BoundingBox kind_bounding_box(const Polyline& polyline) {
    return box_of_locations(polyline.vertices);
}

void kind_translate(Polyline& polyline, const Vector3& offset) {
    move_locations(polyline.vertices, offset);
}

void polyline2d_translate(Polyline2D& polyline, const Vector3& offset) {
    // The normal is the same for the whole polyline, so one converted offset serves every vertex.
    move_locations(polyline.vertices, ocs_offset(polyline.normal, offset));
}

BoundingBox kind_bounding_box(const Polyline2D& polyline) {
    // Without vertices there is no object box to map, so the zero box is returned before the
    // normal is used.
    if (polyline.vertices.empty()) return ZERO_BOX;
    return bounding_box_ocs_to_wcs(box_of_locations(polyline.vertices), polyline.normal);
}

void kind_translate(Polyline2D& polyline, const Vector3& offset) {
    polyline2d_translate(polyline, offset);
}

BoundingBox kind_bounding_box(const Polyline3D& polyline) {
    return box_of_locations(polyline.vertices);
}

void kind_translate(Polyline3D& polyline, const Vector3& offset) {
    move_locations(polyline.vertices, offset);
}

BoundingBox kind_bounding_box(const PolyfaceMesh& mesh) {
    return box_of_locations(mesh.vertices);
}

void kind_translate(PolyfaceMesh& mesh, const Vector3& offset) {
    move_locations(mesh.vertices, offset);
}

BoundingBox kind_bounding_box(const PolygonMesh& mesh) {
    return box_of_locations(mesh.vertices);
}

void kind_translate(PolygonMesh& mesh, const Vector3& offset) {
    move_locations(mesh.vertices, offset);
}

void lwpolyline_translate(LwPolyline& polyline, const Vector3& offset) {
    const Vector3 o = ocs_offset(polyline.normal, offset);
    for (LwVertex& v : polyline.vertices) {
        v.x = v.x + o.x;
        v.y = v.y + o.y;
    }
    // The elevation is shared by the vertices, so it moves once, outside the loop; inside, three
    // vertices would add the offset's Z three times. It moves even when there are no vertices.
    polyline.elevation = polyline.elevation + o.z;
}

BoundingBox kind_bounding_box(const LwPolyline& polyline) {
    if (polyline.vertices.empty()) return ZERO_BOX;
    BoundingBoxFold fold;
    // Vertices store only X and Y; the shared elevation supplies Z.
    for (const LwVertex& v : polyline.vertices)
        fold.add({v.x, v.y, polyline.elevation});
    return bounding_box_ocs_to_wcs(fold.box(), polyline.normal);
}

void kind_translate(LwPolyline& polyline, const Vector3& offset) {
    lwpolyline_translate(polyline, offset);
}

BoundingBox kind_bounding_box(const Mesh& mesh) {
    return bounding_box_of_points(mesh.vertices);
}

void kind_translate(Mesh& mesh, const Vector3& offset) {
    // These vertices are bare points without a `location`, so the helper above does not fit.
    for (Point3& p : mesh.vertices)
        move_point(p, offset);
}
}  // namespace cad
