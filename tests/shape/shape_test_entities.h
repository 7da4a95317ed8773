#pragma once
// One entity of every kind for the shape tests, with its points, vectors and many scalar fields set to
// distinct values and the normals of object-coordinate kinds tilted.

#include <string>
#include <vector>

#include "core/model/entity.h"

namespace cad::test {

// A source of distinct values.
class DistinctValues {
public:
    double number() { return next_ += 1.25; }
    Point3 point() { return {number(), number(), number()}; }
    Point2 plan_point() { return {number(), number()}; }
    Vector3 vector() { return {number(), number(), number()}; }
    // A normal that is neither world Z nor of unit length.
    Vector3 tilted_normal() {
        const double k = number();
        return {0.3 * k, -0.5 * k, 0.8 * k};
    }
    std::string text() { return "t" + std::to_string(static_cast<long long>(number() * 4)); }
    EntityCommon common() {
        EntityCommon c;
        c.handle = static_cast<Handle>(number() * 4);
        c.layer = text();
        c.color = EntityColor::index(static_cast<std::uint8_t>(static_cast<int>(number()) % 250 + 1));
        c.line_weight = {LineWeightKind::Value, static_cast<std::int16_t>(number())};
        c.transparency = static_cast<std::uint8_t>(static_cast<int>(number()) % 255);
        c.linetype_scale = number();
        return c;
    }

private:
    double next_ = 0.0;
};

// The 48 kinds in union order; the dimension is an aligned one.
std::vector<Entity> one_entity_of_each_kind();

// A dimension of the kind with every point distinct.
Dimension distinct_dimension(DimensionKind kind, DistinctValues& values);

inline constexpr DimensionKind ALL_DIMENSION_KINDS[] = {
    DimensionKind::Aligned,  DimensionKind::Linear,       DimensionKind::Radius,
    DimensionKind::Diameter, DimensionKind::Angular2Line, DimensionKind::Angular3Point,
    DimensionKind::Ordinate, DimensionKind::ArcDimension, DimensionKind::LargeRadial,
};

// `entities` followed by a dimension of every kind, each with distinct points.
std::vector<Entity> with_every_dimension_kind(std::vector<Entity> entities);

// one_entity_of_each_kind() with every dimension kind.
std::vector<Entity> all_kinds_and_dimensions();

// The normal of the "axis" twins: its frame is an exact permutation of the world axes (X, Z, -Y),
// so moves through it round without loss while the object coordinates still differ from the world
// ones.
inline constexpr Vector3 AXIS_NORMAL{0, -2, 0};

// `entities` followed by a twin of each with every normal, those of an insert's attributes
// included, set to AXIS_NORMAL.
std::vector<Entity> with_axis_twins(std::vector<Entity> entities);

}  // namespace cad::test
