#include "core/shape/text_transform.h"

#include "core/shape/transform_rules.h"

namespace cad {

namespace {

// ATTRIB and ATTDEF: both points by the same frames, the normal, the height, the rotation.
template <class AttributeRecord>
void attribute_transform(AttributeRecord& record, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, record.normal);
    const OcsFramePair frames = transform_ocs_frames(record.normal, normal);
    transform_ocs_point_in_place(frames, m, record.insertion);
    transform_ocs_point_in_place(frames, m, record.alignment_point);
    record.normal = normal;
    record.height = record.height * transform_length_factor(m);
    record.rotation = transform_angle(m, record.rotation);
}

}  // namespace

void kind_transform(Text& text, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, text.normal);
    const OcsFramePair frames = transform_ocs_frames(text.normal, normal);
    transform_ocs_point_in_place(frames, m, text.insertion);
    if (text.alignment_point) transform_ocs_point_in_place(frames, m, *text.alignment_point);
    text.height = text.height * transform_length_factor(m);
    text.normal = normal;
    text.rotation = transform_angle(m, text.rotation);
}

void kind_transform_mirrored(Text& text, const Matrix4& m) {
    kind_transform(text, m);
    text.oblique = -text.oblique;
}

void kind_transform(MText& mtext, const Matrix4& m) {
    transform_point_in_place(m, mtext.insertion);
    const double s = transform_length_factor(m);
    mtext.height = mtext.height * s;
    mtext.reference_width = mtext.reference_width * s;
    if (mtext.defined_height) *mtext.defined_height = *mtext.defined_height * s;
    mtext.normal = transform_direction(m, mtext.normal);
    mtext.rotation = transform_angle(m, mtext.rotation);
}

void kind_transform(Attribute& attribute, const Matrix4& m) {
    attribute_transform(attribute, m);
}

void kind_transform(AttributeDefinition& definition, const Matrix4& m) {
    attribute_transform(definition, m);
}

void kind_transform(Shape& shape, const Matrix4& m) {
    const Vector3 normal = transform_direction(m, shape.normal);
    const OcsFramePair frames = transform_ocs_frames(shape.normal, normal);
    transform_ocs_point_in_place(frames, m, shape.insertion);
    shape.normal = normal;
    shape.size = shape.size * transform_length_factor(m);
    shape.rotation = transform_angle(m, shape.rotation);
}

void kind_transform_mirrored(Shape& shape, const Matrix4& m) {
    kind_transform(shape, m);
    shape.x_scale = -shape.x_scale;
    shape.oblique = -shape.oblique;
}

void kind_transform(Tolerance& tolerance, const Matrix4& m) {
    transform_point_in_place(m, tolerance.insertion);
    tolerance.x_direction = transform_direction(m, tolerance.x_direction);
    tolerance.normal = transform_direction(m, tolerance.normal);
    const double s = transform_length_factor(m);
    tolerance.text_height = tolerance.text_height * s;
    tolerance.gap = tolerance.gap * s;
}

}  // namespace cad
