#pragma once
// Visual styles: how faces, edges and the display of a 3D view are rendered, as a few fixed
// fields and an ordered list of typed property values with their override flags.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/model/entities/common.h"
#include "core/model/objects/object_common.h"

namespace cad {

// One of: Text, Int16, Int32, Double, Bool, Color.
using VisualStylePropertyValue =
    std::variant<std::string, std::int16_t, std::int32_t, double, bool, EntityColor>;

struct VisualStyleProperty {
    VisualStylePropertyValue value;
    std::int16_t override_flag = 0;

    bool operator==(const VisualStyleProperty&) const = default;
};

struct VisualStyle {
    ObjectCommon common;
    std::string name;
    std::int16_t type = 0;
    std::int16_t face_lighting_model = 0;
    std::int16_t face_lighting_quality = 0;
    std::int16_t face_color_mode = 0;
    std::int32_t face_modifiers = 0;
    std::int32_t edge_style_model = 0;
    std::int32_t edge_style = 0;
    std::int16_t value_177 = 2;
    bool internal_flag = false;
    std::vector<VisualStyleProperty> properties;

    bool operator==(const VisualStyle&) const = default;
};

}  // namespace cad
