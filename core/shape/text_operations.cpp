/*
 * Estimates boxes for the text-like entities and moves them. TEXT, ATTRIB, ATTDEF and SHAPE keep
 * their points in the object coordinates of their normal, so a move first turns the world offset
 * into that frame, and a box is built there before it goes to world coordinates. MTEXT and
 * TOLERANCE are boxed and moved directly, with no such conversion. Rotation enters none of the
 * boxes.
 */
#include "core/shape/text_operations.h"

#include <cstddef>

#include "core/geometry/ocs_frame.h"
#include "core/shape/shape_rules.h"

namespace cad {

namespace {

// Occurrences of the line separator "^J" of tolerance texts.
std::size_t count_line_separators(std::string_view text) {
    std::size_t count = 0;
    // The search resumes two bytes after a hit, past the whole separator, so "A^JB^JC" counts 2.
    for (std::size_t at = text.find("^J"); at != std::string_view::npos; at = text.find("^J", at + 2))
        ++count;
    return count;
}

// The box of a text part: its value's characters at 0.6 of the height, scaled by the width factor.
BoundingBox text_common_bounding_box(const TextCommon& text) {
    return text_bounding_box(text.value, text.insertion, text.height, text.width_factor, text.normal);
}

}  // namespace

BoundingBox text_bounding_box(std::string_view value, const Point3& insertion, double height,
                              double width_factor, const Vector3& normal) {
    // Bytes, not characters: a letter that takes two bytes in UTF-8 widens the box twice. "ABCD"
    // at height 2.5 and width factor 1 gives 4 * 2.5 * 0.6 = 6 wide and 2.5 high.
    const auto n = static_cast<double>(value.size());
    const Point3 far{insertion.x + n * height * 0.6 * width_factor, insertion.y + height, insertion.z};
    return bounding_box_ocs_to_wcs({insertion, far}, normal);
}

void text_translate(Text& text, const Vector3& offset) {
    // Converted once and applied to both points, so their distance from each other stays the same.
    const Vector3 o = ocs_offset(text.text.normal, offset);
    move_point(text.text.insertion, o);
    if (text.alignment_point) move_point(*text.alignment_point, o);
}

BoundingBox kind_bounding_box(const Text& text) {
    return text_common_bounding_box(text.text);
}

void kind_translate(Text& text, const Vector3& offset) {
    text_translate(text, offset);
}

BoundingBox kind_bounding_box(const MText& mtext) {
    const std::optional<double>& defined = mtext.frame->defined_height;
    // Without a defined height the box is two text heights tall: 5 for a height of 2.5.
    const double h = defined ? *defined : 2.0 * mtext.height;
    const Point3& p = mtext.insertion;
    return {p, {p.x + mtext.reference_width, p.y + h, p.z}};
}

void kind_translate(MText& mtext, const Vector3& offset) {
    move_point(mtext.insertion, offset);
}

void attrib_translate(Attribute& attribute, const Vector3& offset) {
    const Vector3 o = ocs_offset(attribute.text.normal, offset);
    move_point(attribute.text.insertion, o);
    // Moved unconditionally, since an attribute's alignment point is not optional as that of TEXT
    // is.
    move_point(attribute.alignment_point, o);
}

BoundingBox kind_bounding_box(const Attribute& attribute) {
    return text_common_bounding_box(attribute.text);
}

void kind_translate(Attribute& attribute, const Vector3& offset) {
    attrib_translate(attribute, offset);
}

void attdef_translate(AttributeDefinition& definition, const Vector3& offset) {
    const Vector3 o = ocs_offset(definition.text.normal, offset);
    move_point(definition.text.insertion, o);
    move_point(definition.alignment_point, o);
}

BoundingBox kind_bounding_box(const AttributeDefinition& definition) {
    return text_common_bounding_box(definition.text);
}

void kind_translate(AttributeDefinition& definition, const Vector3& offset) {
    attdef_translate(definition, offset);
}

void shape_translate(Shape& shape, const Vector3& offset) {
    move_point(shape.insertion, ocs_offset(shape.normal, offset));
}

void kind_translate(Shape& shape, const Vector3& offset) {
    shape_translate(shape, offset);
}

BoundingBox kind_bounding_box(const Shape& shape) {
    const Point3& p = shape.insertion;
    // The box is centred on the insertion point: size 3 with X scale 2 reaches 3 to each side and
    // 1.5 up and down.
    const double half_width = shape.x_scale * shape.size / 2.0;
    const double half_height = shape.size / 2.0;
    const BoundingBox ocs{{p.x - half_width, p.y - half_height, p.z},
                          {p.x + half_width, p.y + half_height, p.z + shape.thickness}};
    return bounding_box_ocs_to_wcs(ocs, shape.normal);
}

BoundingBox kind_bounding_box(const Tolerance& tolerance) {
    const auto n = static_cast<double>(tolerance.text.size());
    // Separators stand between lines, so a text without one still counts as 1 line.
    const auto lines = static_cast<double>(1 + count_line_separators(tolerance.text));
    const double h = tolerance.text_height;
    const double w = 0.6 * n * h;
    const Point3& p = tolerance.insertion;
    // Centred on the insertion point in Y, with a tenth of the width added on the left. "A^JB" at
    // height 1 has 4 bytes, separator included, and 2 lines: X runs from -0.24 to 2.4 and Y from
    // -1 to 1 around the point.
    return {{p.x - 0.1 * w, p.y - 0.5 * lines * h, p.z}, {p.x + w, p.y + 0.5 * lines * h, p.z}};
}

void kind_translate(Tolerance& tolerance, const Vector3& offset) {
    move_point(tolerance.insertion, offset);
}
}  // namespace cad
