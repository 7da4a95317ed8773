/*
 * Builds dimension records in two ways: from two points for the aligned, linear, radius and
 * diameter kinds, or with default geometry for a kind chosen at run time. Both ways take their
 * common data from `new_dimension`, which sets the type number. The two-point builders also fill
 * the measurement, but leave the base's definition point at its default.
 */
#include "core/model/entities/dimensions.h"

namespace cad {

namespace {

double distance(const Point3& p, const Point3& q) {
    return vector3_length(p - q);
}

}  // namespace

DimensionBase new_dimension(std::uint8_t dimension_type) {
    DimensionBase base;
    base.dimension_type = dimension_type;
    return base;
}

AlignedDimension new_aligned_dimension(const Point3& p, const Point3& q) {
    AlignedDimension d;
    // The literal type numbers in these builders must agree with the table in
    // `dimension_type_of_kind`.
    d.base = new_dimension(1);
    d.base.measurement = distance(p, q);
    d.first_point = p;
    d.second_point = q;
    return d;
}

LinearDimension new_linear_dimension(const Point3& p, const Point3& q) {
    LinearDimension d;
    d.base = new_dimension(0);
    d.base.measurement = distance(p, q);
    d.first_point = p;
    d.second_point = q;
    return d;
}

RadiusDimension new_radius_dimension(const Point3& p, const Point3& q) {
    RadiusDimension d;
    d.base = new_dimension(4);
    d.base.measurement = distance(p, q);
    // The centre is the second argument here, not the first.
    d.center = q;
    d.chord_point = p;
    return d;
}

DiameterDimension new_diameter_dimension(const Point3& p, const Point3& q) {
    DiameterDimension d;
    d.base = new_dimension(3);
    d.base.measurement = 2.0 * distance(p, q);
    d.far_chord_point = q;
    d.chord_point = p;
    return d;
}

std::uint8_t dimension_type_of_kind(DimensionKind kind) {
    // Indexed by the enum's value, so the order must follow `DimensionKind`: Radius is 2 and gives
    // 4.
    static constexpr std::uint8_t TYPES[DIMENSION_KIND_COUNT] = {1, 0, 4, 3, 2, 5, 6, 8, 9};
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the enum gives 0, the same number as Linear.
    return index < DIMENSION_KIND_COUNT ? TYPES[index] : 0;
}

Dimension new_dimension_of_kind(DimensionKind kind) {
    Dimension dimension;
    // The alternative assigned here fixes the variant's index, which `dimension_kind()` casts back
    // to the enum; the two orders must stay the same.
    switch (kind) {
        case DimensionKind::Aligned:
            dimension.kind = AlignedDimension{};
            break;
        case DimensionKind::Linear:
            dimension.kind = LinearDimension{};
            break;
        case DimensionKind::Radius:
            dimension.kind = RadiusDimension{};
            break;
        case DimensionKind::Diameter:
            dimension.kind = DiameterDimension{};
            break;
        case DimensionKind::Angular2Line:
            dimension.kind = Angular2LineDimension{};
            break;
        case DimensionKind::Angular3Point:
            dimension.kind = Angular3PointDimension{};
            break;
        case DimensionKind::Ordinate:
            dimension.kind = OrdinateDimension{};
            break;
        case DimensionKind::ArcDimension:
            dimension.kind = ArcDimension{};
            break;
        case DimensionKind::LargeRadial:
            dimension.kind = LargeRadialDimension{};
            break;
    }
    // This must follow the switch: each assignment there replaces the whole variant, base
    // included, so a type number set earlier would be lost. For Diameter, the table gives 3.
    dimension.base() = new_dimension(dimension_type_of_kind(kind));
    return dimension;
}

}  // namespace cad
