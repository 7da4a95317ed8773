/*
 * Carries the placed kinds through a 4x4 matrix, in place. The insert is the involved case: its
 * new normal comes first, then the object frames before and after, and then rotation and scale
 * factors are read from the images of two probe vectors measured in the new frame. The other kinds
 * map their points and directions, and scale their sizes by one length factor or let them follow
 * from mapped vectors.
 */
#include "core/shape/block_reference_transform.h"

#include <cmath>

#include "core/geometry/ocs_frame.h"
#include "core/shape/text_transform.h"
#include "core/shape/transform_rules.h"

namespace cad {

namespace {

constexpr double NORMAL_GUARD = 1e-10;
constexpr double SMALLEST_FACTOR = 1e-12;

// The normal through the inverse transpose of the 3x3 part: the cofactors (the cross products of the
// columns a, b, c) applied to n, divided by the determinant.
Vector3 insert_normal_image(const Matrix4& m, const Vector3& n) {
    const double det = matrix3_determinant(m);
    // Written as a negated comparison so that a NaN determinant also keeps the old normal, as a
    // near-singular matrix does.
    if (!(std::fabs(det) >= NORMAL_GUARD)) return n;
    const Vector3 a{m(0, 0), m(1, 0), m(2, 0)};
    const Vector3 b{m(0, 1), m(1, 1), m(2, 1)};
    const Vector3 c{m(0, 2), m(1, 2), m(2, 2)};
    // Scaling by (2, 1, 1) turns n = (0.6, 0.8, 0) into (0.6, 1.6, 0) / 2 = (0.3, 0.8, 0), which
    // stays perpendicular to the scaled plane; mapping n directly would not. Dividing by the
    // signed determinant makes a Z mirror turn (0, 0, 1) into (0, 0, -1).
    const Vector3 w =
        (n.x * vector3_cross(b, c) + n.y * vector3_cross(c, a) + n.z * vector3_cross(a, b)) / det;
    const double length = vector3_length(w);
    if (!(length >= NORMAL_GUARD)) return n;
    return w / length;
}

double at_least_smallest(double factor) {
    // Keeps a collapsed factor from becoming zero. The sign is lost below the limit, so -1e-13
    // becomes 1e-12, while larger negative factors pass unchanged.
    return std::fabs(factor) < SMALLEST_FACTOR ? SMALLEST_FACTOR : factor;
}

}  // namespace

void kind_transform(Insert& insert, const Matrix4& m) {
    const Vector3 normal = insert_normal_image(m, insert.normal);
    const OcsFrame from = ocs_frame_from_normal(insert.normal);
    const OcsFrame to = ocs_frame_from_normal(normal);
    const OcsFramePair frames = transform_ocs_frames(insert.normal, normal);
    transform_ocs_point_in_place(frames, m, insert.insertion);

    const double c = std::cos(insert.rotation);
    const double s = std::sin(insert.rotation);
    const Vector3 x_rotated = c * from.x_axis() + s * from.y_axis();
    const Vector3 y_rotated = (-s) * from.x_axis() + c * from.y_axis();
    // The image of the rotated X axis fixes the new rotation; atan2 needs no unit length, so any
    // stretch in the matrix does not disturb the angle.
    const Vector3 d = matrix4_transform_vector(m, x_rotated);
    const double rotation = std::atan2(vector3_dot(d, to.y_axis()), vector3_dot(d, to.x_axis()));

    // One vector carries all three factors, and its projections on the new axes give them back
    // with their signs. For an X mirror of an unrotated insert with unit factors and normal (0, 0,
    // 1), the rotation becomes pi, the diagonal (-1, 1, 1), and the factors 1, -1 and 1.
    const Vector3 diagonal = matrix4_transform_vector(
        m, insert.scale_x * x_rotated + insert.scale_y * y_rotated + insert.scale_z * from.normal());
    const double c2 = std::cos(rotation);
    const double s2 = std::sin(rotation);
    const Vector3 x_new = c2 * to.x_axis() + s2 * to.y_axis();
    const Vector3 y_new = (-s2) * to.x_axis() + c2 * to.y_axis();
    insert.scale_x = at_least_smallest(vector3_dot(diagonal, x_new));
    insert.scale_y = at_least_smallest(vector3_dot(diagonal, y_new));
    insert.scale_z = at_least_smallest(vector3_dot(diagonal, to.normal()));
    insert.normal = normal;
    insert.rotation = rotation;
    for (Attribute& attribute : insert.attributes)
        kind_transform(attribute, m);
}

void kind_transform(Block& block, const Matrix4& m) {
    transform_point_in_place(m, block.base_point);
}

void kind_transform(Table& table, const Matrix4& m) {
    transform_point_in_place(m, table.insertion);
    table.horizontal_direction = transform_direction(m, table.horizontal_direction);
    table.normal = transform_direction(m, table.normal);
    // The same factor serves widths and heights, so their proportions survive even a non-uniform
    // matrix.
    const double s = transform_length_factor(m);
    for (TableColumn& column : table.columns)
        column.width = column.width * s;
    for (TableRow& row : table.rows)
        row.height = row.height * s;
}

void kind_transform(Viewport& viewport, const Matrix4& m) {
    transform_point_in_place(m, viewport.center);
    const double s = transform_length_factor(m);
    viewport.width = viewport.width * s;
    viewport.height = viewport.height * s;
    // The view is dereferenced without a test, so a viewport must carry one before it is
    // transformed.
    ViewportView& view = *viewport.view;
    view.view_direction = transform_direction(m, view.view_direction);
    transform_point_in_place(m, view.view_target);
    transform_point_in_place(m, view.ucs_origin);
    view.ucs_x_axis = transform_direction(m, view.ucs_x_axis);
    view.ucs_y_axis = transform_direction(m, view.ucs_y_axis);
}

void kind_transform(RasterImage& image, const Matrix4& m) {
    transform_point_in_place(m, image.insertion);
    // The pixel vectors hold the image size in their length, so they must not be normalised.
    // Doubling turns a U of (0.5, 0, 0) into (1, 0, 0), and 100 pixels then span 100 units instead
    // of 50.
    image.u_vector = transform_free_vector(m, image.u_vector);
    image.v_vector = transform_free_vector(m, image.v_vector);
}

void kind_transform(Wipeout& wipeout, const Matrix4& m) {
    transform_point_in_place(m, wipeout.insertion);
    wipeout.u_vector = transform_free_vector(m, wipeout.u_vector);
    wipeout.v_vector = transform_free_vector(m, wipeout.v_vector);
}

void kind_transform(Underlay& underlay, const Matrix4& m) {
    transform_point_in_place(m, underlay.insertion);
    underlay.normal = transform_direction(m, underlay.normal);
    // The clip-boundary points stay as stored, since transform_underlay_clip_points applies these
    // scale factors to them.
    const double s = transform_length_factor(m);
    for (double& factor : underlay.scale)
        factor = factor * s;
}

void kind_transform(Ole2FrameEntity& frame, const Matrix4& m) {
    transform_point_in_place(m, frame.upper_left);
    transform_point_in_place(m, frame.lower_right);
}

}  // namespace cad
