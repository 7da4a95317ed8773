/*
 * Gives kinds that cannot follow a full matrix a transform that does nothing or only translates.
 */
#include "core/shape/special_transform.h"

#include "core/shape/block_reference_operations.h"
#include "core/shape/dimension_operations.h"
#include "core/shape/modeler_operations.h"

namespace cad {

namespace {

Vector3 origin_image(const Matrix4& m) {
    // For a scale by 2 about (3, 0, 0) this is (-3, 0, 0); a rotation about the origin gives zero.
    return vector3_from_point(matrix4_transform_point(m, Point3{}));
}

}  // namespace

void kind_transform(BlockEnd&, const Matrix4&) {}

void kind_transform(Seqend&, const Matrix4&) {}

void kind_transform(UnknownEntity&, const Matrix4&) {}

void kind_transform(Dimension& dimension, const Matrix4& m) {
    kind_translate(dimension, origin_image(m));
}

void kind_transform(ExtendedEntity& entity, const Matrix4& m) {
    kind_translate(entity, origin_image(m));
}

}  // namespace cad
