#include "core/dxf/entities/dimension_reader.h"

#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The values every dimension collects before its kind is known.
struct DimensionValues {
    EntityCommon common;
    EntityColor color;  // from 62; a true colour of the common codes wins
    std::string text;
    std::string block_name;
    std::optional<std::string> style;
    DxfPointAccumulator definition;
    DxfPointAccumulator text_midpoint;
    DxfPointAccumulator points[5];  // codes 13 to 17
    DxfPointAccumulator normal;
    double leader_length = 0.0;
    double measurement = 0.0;
    double line_spacing_factor = 1.0;
    double rotation = 0.0;
    double oblique = 0.0;
    double text_rotation = 0.0;
    std::uint8_t attachment = 5;
    std::uint8_t line_spacing_style = 1;
    bool user_text_position = false;

    Point3 point(int code) const {
        Point3 p;
        dxf_store_point(points[code - 13], p);
        return p;
    }

    void fill_base(DimensionBase& base) {
        base.common = std::move(common);
        if (base.common.color.kind != EntityColorKind::Rgb) base.common.color = color;
        base.text = std::move(text);
        base.block_name = std::move(block_name);
        if (style) base.dimension_style = std::move(*style);
        base.measurement = measurement;
        base.line_spacing_factor = line_spacing_factor;
        base.text_rotation = text_rotation;
        base.attachment = attachment;
        base.line_spacing_style = line_spacing_style;
        base.user_text_position = user_text_position;
        dxf_store_point(definition, base.definition_point);
        dxf_store_point(text_midpoint, base.text_midpoint);
        dxf_store_vector(normal, base.normal);
    }
};

std::optional<double> degrees(const DxfPair& pair) {
    const auto v = pair.number.as_double();
    if (!v) return std::nullopt;
    return *v * DXF_DEGREES_TO_RADIANS;
}

// The attachment point of code 71: 1 to 9, anything else 5.
std::uint8_t attachment_of(std::int16_t v) {
    return (v >= 1 && v <= 9) ? static_cast<std::uint8_t>(v) : 5;
}

}  // namespace

Result<Dimension> dxf_read_entity_dimension(DxfPairReader& reader) {
    DimensionValues values;
    std::int16_t type = 0;
    bool x_type = false;
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        switch (pair.code) {
            case 1:
                values.text = std::move(pair.text);
                break;
            case 2:
                values.block_name = std::move(pair.text);
                break;
            case 3:
                values.style = std::move(pair.text);
                break;
            case 8:
                values.common.layer = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(values.definition, pair);
                break;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(values.text_midpoint, pair);
                break;
            case 12:
            case 22:
            case 32:
                break;
            case 13:
            case 23:
            case 33:
            case 14:
            case 24:
            case 34:
            case 15:
            case 25:
            case 35:
            case 16:
            case 26:
            case 36:
                dxf_group_code_axis(values.points[pair.code % 10 - 3], pair);
                break;
            case 40:
                dxf_take_double(values.leader_length, pair);
                break;
            case 42:
                dxf_take_double(values.measurement, pair);
                break;
            case 44:
                dxf_take_double(values.line_spacing_factor, pair);
                break;
            case 50:
                if (const auto v = degrees(pair)) values.rotation = *v;
                break;
            case 52:
                if (const auto v = degrees(pair)) values.oblique = *v;
                break;
            case 53:
                if (const auto v = degrees(pair)) values.text_rotation = *v;
                break;
            case 62:
                if (const auto c = dxf_color_of_62(pair)) values.color = *c;
                break;
            case 70:
                if (const auto v = dxf_i16(pair)) {
                    type = static_cast<std::int16_t>(*v & 15);
                    if (type >= 7) type = 0;
                    values.user_text_position = (*v & 128) != 0;
                    x_type = (*v & 64) != 0;
                }
                break;
            case 71:
                if (const auto v = dxf_i16(pair)) values.attachment = attachment_of(*v);
                break;
            case 72:
                if (const auto v = dxf_i16(pair)) values.line_spacing_style = static_cast<std::uint8_t>(*v);
                break;
            case 210:
            case 220:
            case 230:
                dxf_group_code_axis(values.normal, pair);
                break;
            case 370:
                dxf_apply_line_weight(values.common, pair);
                break;
            default: {
                auto handled = dxf_read_common_entity_code(reader, pair, values.common);
                if (!handled) return std::move(handled).error();
                break;
            }
        }
    }

    static constexpr DimensionKind KINDS[7] = {DimensionKind::Linear,       DimensionKind::Aligned,
                                               DimensionKind::Angular2Line, DimensionKind::Diameter,
                                               DimensionKind::Radius,       DimensionKind::Angular3Point,
                                               DimensionKind::Ordinate};
    Dimension dimension = new_dimension_of_kind(KINDS[type]);
    DimensionBase& base = dimension.base();
    base = new_dimension(static_cast<std::uint8_t>(type));
    values.fill_base(base);
    const Point3 own = base.definition_point;
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, LinearDimension>) {
                k.first_point = values.point(13);
                k.second_point = values.point(14);
                k.definition_point = own;
                k.rotation = values.rotation;
                k.extension_line_rotation = values.oblique;
            } else if constexpr (std::is_same_v<K, AlignedDimension>) {
                k.first_point = values.point(13);
                k.second_point = values.point(14);
                k.definition_point = own;
                k.extension_line_rotation = values.oblique;
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                k.arc_point = values.point(16);
                k.first_line_start = values.point(13);
                k.first_line_end = values.point(14);
                k.second_line_start = values.point(15);
            } else if constexpr (std::is_same_v<K, DiameterDimension>) {
                k.far_chord_point = own;
                k.chord_point = values.point(15);
                k.leader_length = values.leader_length;
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                k.center = own;
                k.chord_point = values.point(15);
                k.leader_length = values.leader_length;
            } else if constexpr (std::is_same_v<K, Angular3PointDimension>) {
                k.first_point = values.point(13);
                k.second_point = values.point(14);
                k.vertex = values.point(15);
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                k.feature_point = values.point(13);
                k.leader_end = values.point(14);
                k.x_type = x_type;
            }
        },
        *dimension.kind);
    return dimension;
}

Result<Dimension> dxf_read_entity_arc_dimension(DxfPairReader& reader, std::string_view name) {
    const bool arc = equals_ignoring_ascii_case(name, "ARC_DIMENSION");
    DimensionValues values;
    std::string subclass;
    double value_40 = 0.0;
    double value_41 = 0.0;
    bool partial = false;
    bool has_leader = false;
    std::optional<double> normal[3];
    DxfPair pair;
    for (;;) {
        auto step = dxf_next_entity_pair(reader, pair);
        if (!step) return std::move(step).error();
        if (*step == DxfFrameStep::End) break;
        const bool in_dimension = subclass == "AcDbDimension";
        const bool in_arc = subclass == "AcDbArcDimension";
        const bool in_large = subclass == "AcDbRadialDimensionLarge";
        bool taken = true;
        switch (pair.code) {
            case 1:
                if (in_dimension) {
                    values.text = std::move(pair.text);
                } else {
                    taken = false;
                }
                break;
            case 2:
                values.block_name = std::move(pair.text);
                break;
            case 3:
                values.style = std::move(pair.text);
                break;
            case 8:
                values.common.layer = std::move(pair.text);
                break;
            case 10:
            case 20:
            case 30:
                dxf_group_code_axis(values.definition, pair);
                break;
            case 11:
            case 21:
            case 31:
                dxf_group_code_axis(values.text_midpoint, pair);
                break;
            case 13:
            case 23:
            case 33:
            case 14:
            case 24:
            case 34:
            case 15:
            case 25:
            case 35:
            case 16:
            case 26:
            case 36:
            case 17:
            case 27:
            case 37:
                dxf_group_code_axis(values.points[pair.code % 10 - 3], pair);
                break;
            case 40:
                if (in_arc || in_large) {
                    value_40 = pair.number.as_double().value_or(0.0);
                } else {
                    taken = false;
                }
                break;
            case 41:
                if (in_arc) {
                    value_41 = pair.number.as_double().value_or(0.0);
                } else {
                    taken = false;
                }
                break;
            case 42:
                if (in_dimension) {
                    values.measurement = pair.number.as_double().value_or(0.0);
                } else {
                    taken = false;
                }
                break;
            case 44:
                if (in_dimension) {
                    values.line_spacing_factor = pair.number.as_double().value_or(1.0);
                } else {
                    taken = false;
                }
                break;
            case 53:
                if (in_dimension) {
                    values.text_rotation = degrees(pair).value_or(0.0);
                } else {
                    taken = false;
                }
                break;
            case 62:
                if (const auto c = dxf_color_of_62(pair)) values.color = *c;
                break;
            case 70:
                if (in_dimension) {
                    const auto v = dxf_i16(pair);
                    values.user_text_position = v && (*v & 128) != 0;
                } else if (in_arc) {
                    const auto v = dxf_i16(pair);
                    partial = v && *v != 0;
                } else {
                    taken = false;
                }
                break;
            case 71:
                if (in_dimension) {
                    const auto v = dxf_i16(pair);
                    values.attachment = v ? attachment_of(*v) : 5;
                } else if (in_arc) {
                    const auto v = dxf_i16(pair);
                    has_leader = v && *v != 0;
                } else {
                    taken = false;
                }
                break;
            case 72:
                if (in_dimension) {
                    const auto v = dxf_i16(pair);
                    values.line_spacing_style = v ? static_cast<std::uint8_t>(*v) : 1;
                } else {
                    taken = false;
                }
                break;
            case 100:
                subclass = pair.text;
                taken = false;
                break;
            case 210:
                normal[0] = pair.number.as_double().value_or(0.0);
                break;
            case 220:
                normal[1] = pair.number.as_double().value_or(0.0);
                break;
            case 230:
                normal[2] = pair.number.as_double().value_or(1.0);
                break;
            case 370:
                dxf_apply_line_weight(values.common, pair);
                break;
            default:
                taken = false;
                break;
        }
        if (taken) continue;
        auto handled = dxf_read_common_entity_code(reader, pair, values.common);
        if (!handled) return std::move(handled).error();
    }

    Dimension dimension =
        new_dimension_of_kind(arc ? DimensionKind::ArcDimension : DimensionKind::LargeRadial);
    DimensionBase& base = dimension.base();
    base = new_dimension(arc ? 8 : 9);
    values.fill_base(base);
    if (normal[0]) base.normal.x = *normal[0];
    if (normal[1]) base.normal.y = *normal[1];
    if (normal[2]) base.normal.z = *normal[2];
    const Point3 own = base.definition_point;
    if (auto* k = std::get_if<ArcDimension>(&*dimension.kind)) {
        k->first_point = values.point(13);
        k->second_point = values.point(14);
        k->arc_center = values.point(15);
        k->arc_start_parameter = value_40;
        k->arc_end_parameter = value_41;
        k->leader_point_1 = values.point(16);
        k->leader_point_2 = values.point(17);
        k->is_partial = partial;
        k->has_leader = has_leader;
    } else if (auto* r = std::get_if<LargeRadialDimension>(&*dimension.kind)) {
        r->center = own;
        r->chord_point = values.point(15);
        r->jog_angle = value_40;
        r->jog_point = values.point(14);
        r->override_center = values.point(13);
    }
    return dimension;
}

}  // namespace cad
