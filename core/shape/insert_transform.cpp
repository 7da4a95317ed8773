/*
 * Builds the block-to-world matrix of an insert by chaining four factors, so the rightmost one,
 * the scale, acts on a block point first and the frame last.
 */
#include "core/shape/insert_transform.h"

#include "core/geometry/ocs_frame.h"
#include "core/model/entities/block_refs.h"

namespace cad {

Matrix4 insert_transform_matrix(const Insert& insert) {
    const Matrix4 f = matrix4_from_frame(ocs_frame_from_normal(insert.normal));
    const Matrix4 t = matrix4_translation(vector3_from_point(insert.insertion));
    const Matrix4 r = matrix4_rotation_z(insert.rotation);
    const Matrix4 s = matrix4_scale(insert.scale_x, insert.scale_y, insert.scale_z);
    return matrix4_multiply(matrix4_multiply(matrix4_multiply(f, t), r), s);
}

}  // namespace cad
