/*
 * Derives the axes of a normal and uses them to carry boxes and points between object and world
 * coordinates. The frame builder is the base: the box mapping and the frame pair take their axes
 * from it. A pair holds no matrix, so it can be built once and reused for many points of an
 * entity.
 */
#include "core/geometry/ocs_frame.h"

#include <cmath>
#include <limits>

namespace cad {

namespace {

// Below this on both |Nx| and |Ny|, the normal is close to world Z and world Y is the reference axis.
constexpr double ARBITRARY_AXIS_LIMIT = 1.0 / 64.0;

}  // namespace

OcsFrame ocs_frame_from_normal(const Vector3& normal) {
    // The plan view's frame, the one nearly every entity has: the identity, as the steps below give it.
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) {
        OcsFrame frame;
        frame.values = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
        return frame;
    }
    const Vector3 n = vector3_normalized(normal);
    const bool near_z = std::fabs(n.x) < ARBITRARY_AXIS_LIMIT && std::fabs(n.y) < ARBITRARY_AXIS_LIMIT;
    // The reference must not be parallel to n, or the cross product below would vanish, so a
    // normal near Z takes world Y. For (0, 0, -1) this gives X = (-1, 0, 0) and Y = (0, 1, 0).
    const Vector3 reference = near_z ? Vector3{0.0, 1.0, 0.0} : Vector3{0.0, 0.0, 1.0};
    const Vector3 x = vector3_normalized(vector3_cross(reference, n));
    const Vector3 y = vector3_normalized(vector3_cross(n, x));
    OcsFrame frame;
    frame.values = {x.x, y.x, n.x,  //
                    x.y, y.y, n.y,  //
                    x.z, y.z, n.z};
    return frame;
}

BoundingBox bounding_box_ocs_to_wcs(const BoundingBox& box, const Vector3& normal) {
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) return box;
    const OcsFrame frame = ocs_frame_from_normal(normal);
    constexpr double INF = std::numeric_limits<double>::infinity();
    BoundingBox out{{INF, INF, INF}, {-INF, -INF, -INF}};
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the index pick max over min for x, y and z: corner 5 is (max, min,
        // max).
        const Point3 p{(corner & 1) != 0 ? box.max.x : box.min.x,  //
                       (corner & 2) != 0 ? box.max.y : box.min.y,  //
                       (corner & 4) != 0 ? box.max.z : box.min.z};
        bounding_box_fold(out, ocs_to_wcs(frame, p));
    }
    return out;
}

OcsFramePair ocs_frame_pair(const Vector3& from_normal, const Vector3& to_normal) {
    const OcsFrame to = ocs_frame_from_normal(to_normal);
    return {ocs_frame_from_normal(from_normal), to.x_axis(), to.y_axis(), to.normal()};
}

Matrix4 matrix4_from_frame(const OcsFrame& frame) {
    Matrix4 m;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) = frame(r, c);
    }
    return m;
}

Point3 ocs_frame_pair_transform_point(const OcsFramePair& pair, const Matrix4& m, const Point3& p) {
    // q is in world coordinates; the dot products undo the target frame because its axes are
    // perpendicular unit vectors.
    const Vector3 q = vector3_from_point(matrix4_transform_point(m, ocs_to_wcs(pair.from_ocs, p)));
    return {vector3_dot(q, pair.to_x_axis), vector3_dot(q, pair.to_y_axis), vector3_dot(q, pair.to_normal)};
}

}  // namespace cad
