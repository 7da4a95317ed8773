#pragma once
// Decoders of the application-id, layer, text-style and linetype table records. Each takes the
// record's streams where the common object data leaves them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dwg/object_reader/object_record.h"
#include "core/dwg/object_reader/tables/entry_flags.h"
#include "core/model/entities/common.h"
#include "core/model/read_error.h"

namespace cad {

struct DecodedAppId {
    std::string name;
    Handle xref_block = 0;
    std::uint8_t spare = 0;
};

struct DecodedLayer {
    std::string name;
    bool frozen = false;
    bool off = false;
    bool frozen_in_new_viewports = false;
    bool locked = false;
    bool plot = false;
    // Hundredths of a millimetre, or -1 by layer, -2 by block, -3 default.
    std::int16_t line_weight = 0;  // R13 and R14: -3, the default weight
    EntityColor color;
    Handle xref_block = 0;
    Handle linetype = 0;
    std::optional<Handle> plot_style;    // from AC1015
    std::optional<Handle> material;      // from AC1021
    std::optional<Handle> visual_style;  // from AC1027
    bool xref_dependent = false;
};

struct DecodedTextStyle {
    std::string name;
    std::string font_file;
    std::string big_font_file;
    double fixed_height = 0.0;
    double width_factor = 0.0;
    double oblique_angle = 0.0;
    double last_height = 0.0;
    std::uint8_t generation_flags = 0;
    bool vertical = false;
    bool shape_file = false;
    bool xref_dependent = false;
    Handle xref_block = 0;
};

struct DecodedLinetypeDash {
    std::string text;  // empty unless the dash is a text dash
    double length = 0.0;
    double x_offset = 0.0;
    double y_offset = 0.0;
    double scale = 0.0;
    double rotation = 0.0;
    // For a text dash the offset of its text in the text area.
    std::uint16_t shape_number = 0;
    std::uint16_t shape_flags = 0;  // 2: a text dash
};

struct DecodedLinetype {
    std::string name;
    std::string description;
    double pattern_length = 0.0;
    std::uint8_t alignment = 0;
    std::vector<DecodedLinetypeDash> dashes;
    std::vector<Handle> shape_files;  // one per dash
    Handle xref_block = 0;
    bool xref_dependent = false;
};

// The line weight of a layer's line-weight index: 0 to 23 the standard weights, 28 and 29 -1 (by
// layer), 30 -2 (by block), 24 to 27 and 31 -3 (default).
std::int16_t layer_line_weight_from_index(std::uint32_t index);

Result<DecodedAppId> decode_appid(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedLayer> decode_layer(DwgStreamSet& set, DwgFormatFamily family, DwgVersion version);
Result<DecodedTextStyle> decode_text_style(DwgStreamSet& set, DwgFormatFamily family);
Result<DecodedLinetype> decode_linetype(DwgStreamSet& set, DwgFormatFamily family);

}  // namespace cad
