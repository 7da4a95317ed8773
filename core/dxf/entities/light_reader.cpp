/*
 * Reads one LIGHT record in two modes. Until a group 295 arrives, pairs fill the Light itself;
 * after it, codes such as 40, 50, 70 and 290 go to a separate LightPhotometry instead. A shared
 * field table is tried before the mode is looked at, so its groups mean the same in both parts.
 * The photometric values are attached to the light at the end, and only if group 295 was seen.
 */
#include "core/dxf/entities/light_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/dxf/entities/entity_frame.h"

namespace cad {

namespace {

// Groups of both parts.
constexpr auto LIGHT_FIELDS = dxf_field_table<Light>({
    dxf_point(10, &Light::position),
    dxf_point(11, &Light::target),
    dxf_short(91, &Light::shadow_map_size),
    dxf_flag_or(291, &Light::plot_glyph, false),
    dxf_flag_or(292, &Light::use_attenuation_limits, false),
    dxf_flag_or(293, &Light::cast_shadows, false),
});

// Groups of the light part only.
constexpr auto LIGHT_PART_FIELDS = dxf_field_table<Light>({
    dxf_text(1, &Light::name),
    dxf_real(40, &Light::intensity),
    dxf_degrees(50, &Light::hotspot_angle),
    dxf_degrees(51, &Light::falloff_angle),
    dxf_int32(90, &Light::version),
    dxf_flag_or(290, &Light::is_on, false),
});

// Groups of the photometric part; a value of the wrong kind stores 0.
constexpr auto PHOTOMETRY_FIELDS = dxf_field_table<LightPhotometry>({
    dxf_text(300, &LightPhotometry::text),
    dxf_real_or(40, &LightPhotometry::value_40, 0.0),
    dxf_real_or(41, &LightPhotometry::value_41, 0.0),
    dxf_real_or(42, &LightPhotometry::value_42, 0.0),
    dxf_point(43, &LightPhotometry::triple),
    dxf_real_or(46, &LightPhotometry::value_46, 0.0),
    dxf_real_or(47, &LightPhotometry::value_47, 0.0),
    dxf_real_or(48, &LightPhotometry::value_48, 0.0),
    dxf_real_or(49, &LightPhotometry::value_49, 0.0),
    dxf_real_or(50, &LightPhotometry::value_50, 0.0),
    dxf_real_or(51, &LightPhotometry::value_51, 0.0),
    dxf_real_or(52, &LightPhotometry::value_52, 0.0),
    dxf_real_or(54, &LightPhotometry::value_54, 0.0),
    dxf_flag_or(290, &LightPhotometry::flag, false),
});

// The light part's groups that rows do not take: false for a group that goes on.
bool read_light_part_code(const DxfPair& pair, Light& light) {
    // Called only before group 295, since 41, 42, 63, 70, 72 and 73 mean something else
    // afterwards. Returning true for a value of the wrong kind still consumes the pair, and the
    // field then mostly keeps its default.
    const auto wide = pair.number.as_i32();
    switch (pair.code) {
        case 41:
        case 42:
            if (const auto v = pair.number.as_double())
                light.attenuation_values[pair.code == 41 ? 0 : 1] = *v;
            return true;
        case 63:
            // A value that is no 16-bit integer falls back to 256, the colour index for "by
            // layer".
            light.color = color_from_aci(dxf_i16(pair).value_or(256));
            return true;
        case 70:
            if (wide) light.light_type = static_cast<std::uint32_t>(*wide);
            return true;
        case 72:
            if (wide) light.attenuation_type = static_cast<std::uint8_t>(*wide);
            return true;
        case 73:
            if (wide) light.shadow_type = static_cast<std::uint8_t>(*wide);
            return true;
        case 280: {
            // Limits the value before narrowing it to a byte: -5 gives 0, 300 gives 255, and a
            // value that cannot be read gives 0.
            const auto v = dxf_i16(pair);
            light.shadow_softness = static_cast<std::uint8_t>(v ? std::clamp<std::int16_t>(*v, 0, 255) : 0);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

Result<Light> dxf_read_entity_light(DxfPairReader& reader) {
    Light light = default_light();
    // Overrides the default, so a record without group 293 reads as casting no shadows.
    light.cast_shadows = false;
    LightPhotometry photometry;
    DxfFieldState<LIGHT_FIELDS> fields;
    DxfFieldState<LIGHT_PART_FIELDS> light_part;
    DxfFieldState<PHOTOMETRY_FIELDS> photometric_part;
    bool photometric = false;
    std::string subclass;
    DxfProxyGraphics graphics;
    auto read = dxf_read_entity_record(reader, light.common, [&](DxfPair& pair) {
        switch (pair.code) {
            case 100:
                // Remembered because 92, 160 and 310 count as proxy graphics only below the
                // AcDbEntity marker. Under another marker they are answered with false and left to
                // the record frame.
                subclass = pair.text;
                return true;
            case 92:
            case 160:
            case 310:
                return subclass == "AcDbEntity" && graphics.take(pair);
            case 295:
                // The mere presence of group 295 switches the mode; its value is not looked at,
                // and nothing switches back within the record.
                light.has_photometric_data = true;
                photometric = true;
                return true;
            case 421:
                // The mask keeps the low 24 bits, so a value with a tag in its top byte, such as
                // 0xC2FF0000, gives 0xFF0000. An unreadable value gives 0, which is black. This
                // case stands before the mode test and so applies in both parts.
                light.color =
                    color_from_true_color(static_cast<std::uint32_t>(dxf_i32(pair).value_or(0)) & 0xFFFFFFU);
                return true;
            default:
                break;
        }
        // Must come before the test of the mode, or 10, 11, 91 and 291 to 293 would be lost after
        // group 295.
        if (fields.take(light, pair)) return true;
        if (!photometric) return light_part.take(light, pair) || read_light_part_code(pair, light);
        // Codes 70 to 77 map to slots 0 to 7, so 72 fills integers[2]; an unreadable value stores
        // 0.
        if (pair.code >= 70 && pair.code <= 77) {
            photometry.integers[static_cast<std::size_t>(pair.code - 70)] = dxf_i16(pair).value_or(0);
            return true;
        }
        if (pair.code == 63) {
            // The Z of the triple comes in an integer group: an integer counts as well as a real.
            const auto whole = pair.number.as_integer();
            const auto real = pair.number.as_double();
            // The table's one point row is 43, whose accumulator is points[0]. A point row placed
            // ahead of it in the table would change which accumulator this index reaches.
            if (whole || real) photometric_part.points[0].z = real ? *real : static_cast<double>(*whole);
            return true;
        }
        if (photometric_part.take(photometry, pair)) return true;
        // Groups 1, 90 and 280 of the light part go on like any other group.
        return false;
    });
    if (!read) return std::move(read).error();
    fields.store(light);
    // The points gathered in the accumulators reach the structure through store, so that call has
    // to precede the move into the box.
    if (photometric) {
        photometric_part.store(photometry);
        light.photometry = Box<LightPhotometry>(std::move(photometry));
    }
    graphics.store(light.common);
    return light;
}

}  // namespace cad
