// The small objects read by short pair loops: image definitions and their reactors, wipeout and
// raster variables, scales, multiline styles, groups, field lists, spatial filters, underlay
// definitions, placeholders and colours.

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/objects/dxf_group_values.h"
#include "core/dxf/objects/dxf_object_readers.h"
#include "core/platform/unicode.h"

namespace cad {

namespace {

// The announced count of a field list: an optional "+" and decimal digits within 64 bits, capped;
// the text is trimmed of white space first, as every DXF number is.
constexpr std::uint64_t FIELD_LIST_CAP = 20000;

std::uint64_t parse_field_count(std::string_view text) {
    text = platform::trim_white_space(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value < FIELD_LIST_CAP ? value : FIELD_LIST_CAP;
}

constexpr double DEGREES_TO_RADIANS = std::numbers::pi / 180.0;

}  // namespace

Result<ImageDefinition> dxf_read_object_imagedef(DxfPairReader& reader) {
    ImageDefinition definition;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 1:
                definition.file_path = pair.text;
                break;
            case 5:
                dxf_set_inline_handle(definition.handle, pair);
                break;
            case 330:
                dxf_set_inline_handle(definition.owner, pair);
                break;
            case 10:
            case 20:
                if (const auto v = pair.number.as_double()) {
                    (pair.code == 10 ? definition.width_pixels : definition.height_pixels) =
                        image_size_from_double(*v);
                }
                break;
            case 11:
            case 21:
                if (const auto v = pair.number.as_double()) {
                    (pair.code == 11 ? definition.pixel_width : definition.pixel_height) = *v;
                }
                break;
            case 280:
                if (const auto v = pair.number.as_i16()) definition.is_loaded = *v != 0;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return definition;
}

Result<ImageDefinitionReactor> dxf_read_object_imagedef_reactor(DxfPairReader& reader) {
    ImageDefinitionReactor reactor;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 5) dxf_set_inline_handle(reactor.handle, pair);
        if (pair.code == 330) dxf_set_inline_handle(reactor.owner, pair);
    });
    if (!read) return std::move(read).error();
    return reactor;
}

Result<WipeoutVariables> dxf_read_object_wipeoutvariables(DxfPairReader& reader) {
    WipeoutVariables variables;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 5) dxf_set_inline_handle(variables.handle, pair);
        if (pair.code == 330) dxf_set_inline_handle(variables.owner, pair);
        if (pair.code == 70) {
            if (const auto v = pair.number.as_i16()) variables.display_frame = *v;
        }
    });
    if (!read) return std::move(read).error();
    return variables;
}

Result<Scale> dxf_read_object_scale(DxfPairReader& reader) {
    Scale scale;
    scale.name = "1:1";
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                dxf_set_inline_handle(scale.handle, pair);
                break;
            case 330:
                dxf_set_inline_handle(scale.owner, pair);
                break;
            case 140:
                if (const auto v = pair.number.as_double()) scale.paper_units = *v;
                break;
            case 141:
                if (const auto v = pair.number.as_double()) scale.drawing_units = *v;
                break;
            case 290:
                if (const auto v = pair.number.as_bool()) scale.is_unit_scale = *v;
                break;
            case 300:
                scale.name = pair.text;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return scale;
}

Result<MLineStyle> dxf_read_object_mlinestyle(DxfPairReader& reader) {
    MLineStyle style;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 2:
                style.name = pair.text;
                break;
            case 3:
                style.description = pair.text;
                break;
            case 5:
                dxf_set_inline_handle(style.handle, pair);
                break;
            case 6:
                if (!style.elements.empty()) style.elements.back().linetype_name = pair.text;
                break;
            case 49:
                if (const auto v = pair.number.as_double()) {
                    MLineStyleElement element;
                    element.offset = *v;
                    element.linetype_name = "BYLAYER";
                    style.elements.push_back(std::move(element));
                    style.element_colors.push_back(EntityColor::by_layer());
                }
                break;
            case 51:
            case 52:
                // Written in degrees; kept in radians.
                if (const auto v = pair.number.as_double()) {
                    (pair.code == 51 ? style.start_angle : style.end_angle) = *v * DEGREES_TO_RADIANS;
                }
                break;
            case 62:
                if (const auto v = pair.number.as_i16()) {
                    (style.element_colors.empty() ? style.fill_entity_color : style.element_colors.back()) =
                        color_from_aci(*v);
                }
                break;
            case 330:
                dxf_set_inline_handle(style.owner, pair);
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return style;
}

Result<Group> dxf_read_object_group(DxfPairReader& reader) {
    Group group;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                dxf_set_inline_handle(group.handle, pair);
                break;
            case 330:
                dxf_set_inline_handle(group.owner, pair);
                break;
            case 340:
                if (const auto h = dxf_parse_inline_handle(pair.text)) group.entity_handles.push_back(*h);
                break;
            case 70:
                if (const auto v = pair.number.as_i16()) group.is_unnamed = *v != 0;
                break;
            case 71:
                if (const auto v = pair.number.as_i16()) group.is_selectable = *v != 0;
                break;
            case 300:
                group.description = pair.text;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return group;
}

Result<FieldList> dxf_read_object_fieldlist(DxfPairReader& reader) {
    FieldList list;
    std::uint64_t announced = 0;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                list.handle = dxf_parse_hex_handle(pair.text);
                break;
            case 90:
                announced = parse_field_count(pair.text);
                break;
            case 290: {
                const auto v = dxf_parse_i32(pair.text);
                list.flag = !v.error && v.value != 0;
                break;
            }
            case 330:
                if (list.owner == 0) {
                    list.owner = dxf_parse_hex_handle(pair.text);
                } else if (list.field_handles.size() < announced) {
                    list.field_handles.push_back(dxf_parse_hex_handle(pair.text));
                }
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return list;
}

Result<SpatialFilter> dxf_read_object_spatial_filter(DxfPairReader& reader) {
    SpatialFilter filter;
    std::optional<double> pending_x;
    bool front_clip_flag = false;
    std::vector<double> matrix_values;
    constexpr std::size_t MATRIX_VALUES = 24;
    std::size_t matrix_count = 0;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        const auto real = pair.number.as_double();
        switch (pair.code) {
            case 5:
                dxf_set_inline_handle(filter.handle, pair);
                break;
            case 330:
                dxf_set_inline_handle(filter.owner, pair);
                break;
            case 10:
                if (real) pending_x = *real;
                break;
            case 20:
                if (real && pending_x) filter.boundary.push_back({*pending_x, *real});
                pending_x.reset();
                break;
            case 11:
            case 21:
            case 31:
                if (real)
                    (pair.code == 11   ? filter.origin.x
                     : pair.code == 21 ? filter.origin.y
                                       : filter.origin.z) = *real;
                break;
            case 210:
            case 220:
            case 230:
                if (real) {
                    (pair.code == 210   ? filter.normal.x
                     : pair.code == 220 ? filter.normal.y
                                        : filter.normal.z) = *real;
                }
                break;
            case 71: {
                const auto v = pair.number.as_integer();
                filter.display_boundary = !(v && *v == 0);
                break;
            }
            case 72: {
                const auto v = pair.number.as_i16();
                front_clip_flag = v && *v != 0;
                break;
            }
            case 40:
                if (!real) break;
                if (front_clip_flag && !filter.front_clip && matrix_count == 0) {
                    filter.front_clip = *real;
                } else {
                    // Only the first 24 matrix values are kept.
                    if (matrix_values.size() < MATRIX_VALUES) matrix_values.push_back(*real);
                    ++matrix_count;
                }
                break;
            case 41:
                if (real) filter.back_clip = *real;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    const auto fill = [&](Matrix4& matrix, std::size_t first) {
        for (std::size_t i = 0; i < 12; ++i)
            matrix(i / 4, i % 4) = matrix_values[first + i];
    };
    if (matrix_values.size() >= 12) fill(filter.transforms->inverse_insert_transform, 0);
    if (matrix_values.size() >= 24) fill(filter.transforms->clip_transform, 12);
    return filter;
}

Result<UnderlayDefinition> dxf_read_object_underlay_definition(DxfPairReader& reader, UnderlayKind kind) {
    UnderlayDefinition definition;
    definition.kind = kind;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 1) definition.file_name = pair.text;
        if (pair.code == 2) definition.item_name = pair.text;
        if (pair.code == 5) dxf_set_inline_handle(definition.handle, pair);
        if (pair.code == 330) dxf_set_inline_handle(definition.owner, pair);
    });
    if (!read) return std::move(read).error();
    return definition;
}

Result<RasterVariables> dxf_read_object_rastervariables(DxfPairReader& reader) {
    RasterVariables variables;
    variables.display_frame = 1;
    variables.display_quality = 1;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        switch (pair.code) {
            case 5:
                dxf_set_inline_handle(variables.handle, pair);
                break;
            case 330:
                dxf_set_inline_handle(variables.owner, pair);
                break;
            case 70:
            case 71:
            case 72:
                if (const auto v = pair.number.as_i16()) {
                    (pair.code == 70   ? variables.display_frame
                     : pair.code == 71 ? variables.display_quality
                                       : variables.units) = *v;
                }
                break;
            case 90:
                if (const auto v = pair.number.as_i32()) variables.class_version = *v;
                break;
            default:
                break;
        }
    });
    if (!read) return std::move(read).error();
    return variables;
}

Result<Placeholder> dxf_read_object_placeholder(DxfPairReader& reader) {
    Placeholder placeholder;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 5) dxf_set_inline_handle(placeholder.handle, pair);
        if (pair.code == 330) dxf_set_inline_handle(placeholder.owner, pair);
    });
    if (!read) return std::move(read).error();
    return placeholder;
}

Result<DbColor> dxf_read_object_dbcolor(DxfPairReader& reader) {
    DbColor color;
    auto read = dxf_for_each_object_pair(reader, [&](DxfPair& pair) {
        if (pair.code == 1) color.color_name = pair.text;
        if (pair.code == 2) color.book_name = pair.text;
        if (pair.code == 5) dxf_set_inline_handle(color.handle, pair);
        if (pair.code == 330) dxf_set_inline_handle(color.owner, pair);
    });
    if (!read) return std::move(read).error();
    return color;
}

}  // namespace cad
