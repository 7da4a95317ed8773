/*
 * Applies a matrix to the text-like entities using the shared rules of transform_rules. TEXT,
 * ATTRIB and ATTDEF go through one helper, and SHAPE follows the same steps: image of the normal,
 * frames from old and new normal, then points, size and angle. MTEXT and TOLERANCE send their
 * insertion point straight through the matrix. The mirrored variants run the plain transform first
 * and then flip signs.
 */
#include "core/shape/text_transform.h"

#include "core/shape/transform_rules.h"

namespace cad {

namespace {

// The text part of TEXT, ATTRIB and ATTDEF with the alignment point beside it: both points by the
// same frames, the normal, the height, the rotation.
void text_common_transform(TextCommon& text, Point3* alignment_point, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, text.normal);
    // The frames need the old normal as well as the new one, so they are built before text.normal
    // is overwritten below.
    const OcsFramePair frames = transform_ocs_frames(text.normal, normal);
    transform_ocs_point_in_place(frames, m, text.insertion);
    if (alignment_point != nullptr) transform_ocs_point_in_place(frames, m, *alignment_point);
    text.normal = normal;
    text.height = text.height * transform_length_factor(m);
    text.rotation = transform_angle(m, text.rotation);
}

}  // namespace

void kind_transform(Text& text, const Matrix4& m) {
    // A TEXT without an alignment point passes null, which the helper skips.
    text_common_transform(text.text, text.alignment_point ? &*text.alignment_point : nullptr, m);
}

void kind_transform_mirrored(Text& text, const Matrix4& m) {
    kind_transform(text, m);
    // The height factor is a length and never negative, so the reflection has to show in the
    // slant: 0.2 becomes -0.2.
    text.text.oblique = -text.text.oblique;
}

void kind_transform(MText& mtext, const Matrix4& m) {
    transform_point_in_place(m, mtext.insertion);
    const double s = transform_length_factor(m);
    mtext.height = mtext.height * s;
    mtext.reference_width = mtext.reference_width * s;
    // The test reads through value(); edit() is called only when there is a defined height to
    // scale.
    if (mtext.frame.value().defined_height) {
        double& defined = *mtext.frame.edit().defined_height;
        defined = defined * s;
    }
    mtext.normal = transform_direction(m, mtext.normal);
    mtext.rotation = transform_angle(m, mtext.rotation);
}

void kind_transform(Attribute& attribute, const Matrix4& m) {
    text_common_transform(attribute.text, &attribute.alignment_point, m);
}

void kind_transform(AttributeDefinition& definition, const Matrix4& m) {
    text_common_transform(definition.text, &definition.alignment_point, m);
}

void kind_transform(Shape& shape, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, shape.normal);
    // Must come before shape.normal is replaced, because the stored insertion point is still
    // expressed in the old normal's frame.
    const OcsFramePair frames = transform_ocs_frames(shape.normal, normal);
    transform_ocs_point_in_place(frames, m, shape.insertion);
    shape.normal = normal;
    shape.size = shape.size * transform_length_factor(m);
    shape.rotation = transform_angle(m, shape.rotation);
}

void kind_transform_mirrored(Shape& shape, const Matrix4& m) {
    kind_transform(shape, m);
    // The size stays unsigned by the matrix, so the mirroring is carried by the sign of the X
    // scale.
    shape.x_scale = -shape.x_scale;
    shape.oblique = -shape.oblique;
}

void kind_transform(Tolerance& tolerance, const Matrix4& m) {
    transform_point_in_place(m, tolerance.insertion);
    // Orientation is held as a direction vector here, so it is transformed as one and no angle is
    // recomputed.
    tolerance.x_direction = transform_direction(m, tolerance.x_direction);
    tolerance.normal = transform_direction(m, tolerance.normal);
    const double s = transform_length_factor(m);
    tolerance.text_height = tolerance.text_height * s;
    tolerance.gap = tolerance.gap * s;
}

}  // namespace cad
