#pragma once
// The rows that a VPORT table record and the view of a VIEWPORT entity share: the codes both read
// alike into members of the same name.

#include <array>

#include "core/dxf/dxf_fields.h"

namespace cad {

template <class V>
constexpr std::array<DxfField<V>, 7> dxf_view_rows() {
    return {
        dxf_real(42, &V::lens_length),
        dxf_real(43, &V::front_clip),
        dxf_real(44, &V::back_clip),
        dxf_degrees(51, &V::twist_angle),
        dxf_short(61, &V::grid_major),
        dxf_short(72, &V::circle_zoom_percent),
        dxf_short(282, &V::default_lighting_type),
    };
}

}  // namespace cad
