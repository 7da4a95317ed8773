#pragma once
// The small non-graphical objects: groups, image and underlay definitions, scales, dictionary
// variables, placeholders, reactors, raster and wipeout variables, colours.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/entities/area_kinds.h"  // UnderlayKind
#include "core/model/entities/common.h"
#include "core/model/handle.h"
#include "core/model/objects/object_common.h"

namespace cad {

struct Group {
    ObjectCommon common;
    std::string name;  // empty when read from DWG until the group dictionary names it
    std::string description;
    std::vector<Handle> entity_handles;
    bool is_unnamed = false;
    bool is_selectable = true;
};

struct ImageDefinition {
    ObjectCommon common;
    std::string file_path;
    std::uint32_t width_pixels = 0;
    std::uint32_t height_pixels = 0;
    double pixel_width = 0.0;
    double pixel_height = 0.0;
    bool is_loaded = false;
    std::uint8_t resolution_units = 0;  // 2 or 5, anything else 0
    std::int32_t class_version = 0;
};

// An image size read as a double: clamped to 0..4294967295, NaN giving 0.
std::uint32_t image_size_from_double(double value);
// Resolution units: 2 and 5 are kept, anything else becomes 0.
std::uint8_t normalize_resolution_units(std::int64_t code);

struct UnderlayDefinition {
    ObjectCommon common;
    UnderlayKind kind = UnderlayKind::Pdf;
    std::string file_name;
    std::string item_name;  // sheet
};

struct Scale {
    ObjectCommon common;
    std::string name;
    double paper_units = 1.0;
    double drawing_units = 1.0;
    bool is_unit_scale = true;
    bool is_temporary = false;
};

// The unit-scale flag is true exactly when |paper - drawing| < 1e-10.
Scale new_scale_object(std::string_view name, double paper_units, double drawing_units);

struct DictionaryVariable {
    ObjectCommon common;
    std::string value;
    std::string name;  // empty when read
    std::int16_t schema = 0;
};

DictionaryVariable new_dictionary_variable(std::string_view value, std::string_view name);

struct Placeholder {
    ObjectCommon common;
};

struct ImageDefinitionReactor {
    ObjectCommon common;
    Handle associated_handle = 0;  // 0 when read from DWG
};

struct RasterVariables {
    ObjectCommon common;
    std::int32_t class_version = 0;
    std::int16_t display_frame = 0;
    std::int16_t display_quality = 0;
    std::int16_t units = 0;
};

struct WipeoutVariables {
    ObjectCommon common;
    std::int16_t display_frame = 0;
};

struct DbColor {
    ObjectCommon common;
    EntityColor color;
    std::string book_name;
    std::string color_name;
};

}  // namespace cad
