/*
 * Builds surfaces, lights and other entities in their starting state and turns surface type names
 * into kind numbers. A number from surface_kind_from_name can go straight into new_surface, which
 * picks the matching parameter struct. The other builders return member defaults, and two of them
 * also take over the value passed in.
 */
#include "core/model/entities/modeler.h"

#include <utility>

#include "core/model/entity.h"
#include "core/model/variant_record_members.h"

namespace cad {

ModelerGeometry default_modeler_geometry() {
    return ModelerGeometry{};
}

std::uint8_t surface_kind_from_name(std::string_view name) {
    struct NamedKind {
        std::string_view name;
        std::uint8_t kind;
    };
    static constexpr NamedKind KINDS[] = {
        {"PLANESURFACE", 1},    {"EXTRUDEDSURFACE", 2}, {"LOFTEDSURFACE", 3},
        {"REVOLVEDSURFACE", 4}, {"SWEPTSURFACE", 5},    {"NURBSURFACE", 6},
    };
    // Folds only the caller's name, so entries in KINDS must be upper case to match.
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (const NamedKind& entry : KINDS) {
        // Equal lengths keep entry.name[i] in range below and stop a prefix from matching.
        if (entry.name.size() != name.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < name.size() && equal; ++i)
            equal = upper(name[i]) == entry.name[i];
        if (equal) return entry.kind;
    }
    return 0;
}

Surface new_surface(std::uint8_t surface_kind) {
    Surface surface;
    // Stored unchecked: kind 9 stays 9 while the parameters become plain, so kind and variant
    // index can differ.
    surface.surface_kind = surface_kind;
    switch (surface_kind) {
        case 1:
            surface.parameters = PlaneSurfaceParameters{};
            break;
        case 2:
            surface.parameters = ExtrudedSurfaceParameters{};
            break;
        case 3:
            surface.parameters = LoftedSurfaceParameters{};
            break;
        case 4:
            surface.parameters = RevolvedSurfaceParameters{};
            break;
        case 5:
            surface.parameters = SweptSurfaceParameters{};
            break;
        case 6:
            surface.parameters = NurbsSurfaceParameters{};
            break;
        default:
            surface.parameters = PlainSurfaceParameters{};
            break;
    }
    return surface;
}

Light default_light() {
    return Light{};
}
SectionLine default_section_line() {
    return SectionLine{};
}
DrawingView default_drawing_view() {
    return DrawingView{};
}

ExtendedEntity new_extended_entity(ExtendedEntityData data) {
    ExtendedEntity entity;
    entity.data = std::move(data);
    return entity;
}

// Pairs with the header's extern template, which suppresses implicit instantiation in including
// files.
template class VariantRecord<ExtendedEntityDataVariant>;

UnknownEntity default_unknown_entity(std::string type_name) {
    UnknownEntity entity;
    // The optional text and raw groups stay unset, and dwg_code stays 255.
    entity.type_name = std::move(type_name);
    return entity;
}

}  // namespace cad
