/*
 * Creates text, attribute, shape and tolerance records and interprets two stored numbers, the
 * MTEXT spacing factor and the attribute flag word. The flags come back as a separate value, which
 * set_attribute_flags copies into a record.
 */
#include "core/model/entities/texts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cad {

Text default_text() {
    return Text{};
}
MText default_mtext() {
    return MText{};
}

double mtext_line_spacing(double stored_factor) {
    // NaN needs the finite test, since it compares false with 0 and would pass through the clamp.
    if (!std::isfinite(stored_factor) || stored_factor <= 0.0) return 1.0;
    return std::clamp(stored_factor, 0.25, 4.0);
}

AttributeFlags attribute_flags_from_bits(std::uint32_t n) {
    AttributeFlags flags;
    flags.invisible = (n & 1U) != 0;
    flags.constant = (n & 2U) != 0;
    flags.verify = (n & 4U) != 0;
    flags.preset = (n & 8U) != 0;
    flags.lock_position = (n & 16U) != 0;
    // This is a comparison, not a bit test: 136 sets preset and flag_128, and 256 sets flag_128
    // alone.
    flags.flag_128 = n > 127U;
    return flags;
}

Attribute new_attribute(std::string tag, std::string value) {
    Attribute attribute;
    attribute.tag = std::move(tag);
    attribute.text.value = std::move(value);
    return attribute;
}

AttributeDefinition new_attribute_definition(std::string tag, std::string prompt, std::string value) {
    AttributeDefinition definition;
    definition.tag = std::move(tag);
    definition.text.value = std::move(value);
    // An empty prompt is the default: it stores no details.
    if (!prompt.empty()) definition.details->prompt = std::move(prompt);
    return definition;
}

Shape default_shape() {
    return Shape{};
}
Tolerance default_tolerance() {
    return Tolerance{};
}

}  // namespace cad
