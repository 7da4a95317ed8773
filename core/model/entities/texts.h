#pragma once
// Entity kinds for texts: TEXT, MTEXT, ATTRIB, ATTDEF, SHAPE and TOLERANCE. Texts are UTF-8; MTEXT
// inline formatting stays in the contents as written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/entities/common.h"
#include "core/model/entities/value_box.h"

namespace cad {

// The part that TEXT, ATTRIB and ATTDEF share, as their common text part is decoded: the value
// and style, the first alignment point, the sizes and angles, the normal and the alignment codes.
// Angles are radians.
struct TextCommon {
    std::string value;
    std::string style = "Standard";
    Point3 insertion;  // OCS
    double height = 1.0;
    double rotation = 0.0;
    double width_factor = 1.0;
    double oblique = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    double thickness = 0.0;
    std::uint16_t generation = 0;           // 2 mirrored in X, 4 upside down
    std::uint8_t vertical_alignment = 0;    // 0 baseline, 1 bottom, 2 middle, 3 top
    std::uint8_t horizontal_alignment = 0;  // 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit

    bool operator==(const TextCommon&) const = default;
};

// The text part of a new attribute or attribute definition: height 2.5, the rest as for a text.
inline TextCommon attribute_text_common() {
    TextCommon text;
    text.height = 2.5;
    return text;
}

struct Text {
    EntityCommon common;
    TextCommon text;
    std::optional<Point3> alignment_point;  // OCS; present only when the file gives it

    bool operator==(const Text&) const = default;
};

// The values of an MTEXT that most texts leave at their defaults: the defined height, the
// background scale, the column layout and the values a DWG record carries.
struct MTextFrame {
    std::optional<double> defined_height;
    std::vector<double> column_heights;
    double dwg_value_1 = 0.0;
    double dwg_value_2 = 0.0;
    double dwg_value_3 = 0.0;
    double background_scale = 1.5;
    double column_width = 0.0;
    double column_gutter = 0.0;
    std::optional<std::uint64_t> dwg_value;
    // What a DWG record adds: whether it lacks the annotative block, and the column layout of
    // that block (type 0 none, 1 static, 2 dynamic).
    std::uint32_t column_count = 0;
    std::uint8_t column_type = 0;
    bool column_auto_height = false;
    bool column_flow_reversed = false;
    bool annotative_data_absent = false;
    std::uint8_t dwg_byte = 0;

    bool operator==(const MTextFrame&) const = default;
};

struct MText {
    EntityCommon common;
    std::string contents;
    std::string style = "Standard";
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<MTextFrame> frame;
    Point3 insertion;  // WCS
    double height = 1.0;
    double reference_width = 10.0;
    double rotation = 0.0;
    double line_spacing_factor = 1.0;
    Vector3 normal{0.0, 0.0, 1.0};
    double horizontal_width = 0.0;
    double vertical_height = 0.0;
    EntityColor background_color;
    std::uint32_t background_flags = 0;
    std::uint32_t background_transparency = 0;
    std::uint8_t line_spacing_style = 1;  // 1 at least, 2 exactly
    std::uint8_t drawing_direction = 1;   // 1 left to right, 3 top to bottom, 5 by style
    std::uint8_t attachment = 1;          // 1 top left .. 9 bottom right, row by row
    // The x-axis direction a DWG record gives; kept here, as every DWG text has one.
    std::optional<Vector3> x_direction;

    bool operator==(const MText&) const = default;
};

// The six attribute flags of a flag number.
struct AttributeFlags {
    bool invisible = false;
    bool constant = false;
    bool verify = false;
    bool preset = false;
    bool lock_position = false;
    bool flag_128 = false;

    bool operator==(const AttributeFlags&) const = default;
};

// Bits 1, 2, 4, 8 and 16, and "greater than 127" for the last flag.
AttributeFlags attribute_flags_from_bits(std::uint32_t n);

// The values of an attribute that most attributes leave at their defaults: the value a DWG
// record carries and the text body of a multi-line attribute.
struct AttributeDetails {
    std::uint64_t dwg_value = 0;
    // A multi-line attribute of a DWG file: the text body it carries.
    Box<MText> multiline_text;

    bool operator==(const AttributeDetails&) const = default;
};

// The same for an attribute definition, with its prompt.
struct AttributeDefinitionDetails {
    std::string prompt;
    std::uint64_t dwg_value = 0;
    Box<MText> multiline_text;

    bool operator==(const AttributeDefinitionDetails&) const = default;
};

struct Attribute {
    EntityCommon common;
    // The 16-bit fields after it take the text part's tail padding, so that the record stays small.
    [[no_unique_address]] TextCommon text = attribute_text_common();  // generation as its low 8 bits
    std::uint16_t field_length = 0;
    std::uint16_t dwg_short = 1;
    bool invisible = false;
    bool constant = false;
    bool verify = false;
    bool preset = false;
    bool lock_position = false;
    bool flag_128 = false;
    bool is_multiline = false;
    std::uint8_t multiline_kind = 0;  // 2 or 4 as read, else 0
    std::string tag;
    // Kept in the record although most attributes leave it at the origin: a transform moves it,
    // and a transformed reference must not allocate for each of its attributes.
    Point3 alignment_point;  // OCS
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<AttributeDetails> details;

    bool operator==(const Attribute&) const = default;
};

struct AttributeDefinition {
    EntityCommon common;
    // The 16-bit fields after it take the text part's tail padding, so that the record stays small.
    [[no_unique_address]] TextCommon text = attribute_text_common();  // generation as its low 8 bits
    std::uint16_t field_length = 0;
    std::uint16_t dwg_short = 1;
    bool invisible = false;
    bool constant = false;
    bool verify = false;
    bool preset = false;
    bool lock_position = false;
    bool flag_128 = false;
    bool is_multiline = false;
    std::uint8_t multiline_kind = 0;
    std::string tag;
    Point3 alignment_point;  // OCS
    // Kept on the heap; reads as the defaults until something is set through it.
    ValueBox<AttributeDefinitionDetails> details;

    bool operator==(const AttributeDefinition&) const = default;
};

// Copies the six flags into an attribute or attribute definition.
template <class AttributeRecord>
void set_attribute_flags(AttributeRecord& record, const AttributeFlags& flags) {
    record.invisible = flags.invisible;
    record.constant = flags.constant;
    record.verify = flags.verify;
    record.preset = flags.preset;
    record.lock_position = flags.lock_position;
    record.flag_128 = flags.flag_128;
}

struct Shape {
    EntityCommon common;
    std::optional<std::uint64_t> dwg_value;
    std::string name;
    std::string style;  // shape file (text style) name
    Point3 insertion;   // OCS
    double size = 1.0;
    double rotation = 0.0;
    double x_scale = 1.0;
    double oblique = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    double thickness = 0.0;
    std::uint32_t shape_number = 0;

    bool operator==(const Shape&) const = default;
};

struct Tolerance {
    EntityCommon common;
    std::optional<std::uint64_t> dwg_value;
    std::string text;  // feature-control-frame text with its codes
    std::string dimension_style = "Standard";
    Point3 insertion;  // WCS
    Vector3 x_direction{1.0, 0.0, 0.0};
    Vector3 normal{0.0, 0.0, 1.0};
    double text_height = 0.18;
    double gap = 0.09;
    std::uint16_t dwg_short = 0;

    bool operator==(const Tolerance&) const = default;
};

Text default_text();
MText default_mtext();

// The line pitch factor an MTEXT is laid out with, the same for drawing and for search: its stored
// factor kept within 0.25 … 4.0. A stored 0, a negative or a non-finite factor is no factor a
// writer meant (some write 0 where they have none) and gives 1, the factor of a DXF MTEXT without
// group 44. The document keeps the stored value.
double mtext_line_spacing(double stored_factor);
Attribute new_attribute(std::string tag, std::string value);
AttributeDefinition new_attribute_definition(std::string tag, std::string prompt, std::string value);
Shape default_shape();
Tolerance default_tolerance();

}  // namespace cad
