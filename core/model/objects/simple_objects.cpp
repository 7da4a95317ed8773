/*
 * Normalises raw image fields and builds scale and dictionary-variable objects whose remaining
 * fields keep their struct defaults.
 */
#include "core/model/objects/simple_objects.h"

#include <cmath>
#include <string>

namespace cad {

std::uint32_t image_size_from_double(double value) {
    if (!(value > 0.0)) return 0;  // also NaN
    // Comes before the cast because converting a double beyond the 32-bit range is undefined;
    // below it fractions are cut, so 640.9 gives 640.
    if (value >= 4294967295.0) return 4294967295U;
    return static_cast<std::uint32_t>(value);
}

std::uint8_t normalize_resolution_units(std::int64_t code) {
    return code == 2 || code == 5 ? static_cast<std::uint8_t>(code) : 0;
}

Scale new_scale_object(std::string_view name, double paper_units, double drawing_units) {
    Scale scale;
    scale.name = std::string(name);
    scale.paper_units = paper_units;
    scale.drawing_units = drawing_units;
    // The tolerance is absolute: 1.0 and 1.00000000001 still count as equal.
    scale.is_unit_scale = std::fabs(paper_units - drawing_units) < 1e-10;
    scale.is_temporary = false;
    return scale;
}

DictionaryVariable new_dictionary_variable(std::string_view value, std::string_view name) {
    DictionaryVariable variable;
    variable.value = std::string(value);
    variable.name = std::string(name);
    return variable;
}

}  // namespace cad
