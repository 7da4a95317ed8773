/*
 * Boxes and moves a dimension through one shared list of pointers to its definition points. The
 * list is chosen by visiting the kind variant and points into the dimension itself, mutable for
 * the move and const for the box. The move also shifts the text midpoint and sees that the common
 * definition point is shifted exactly once.
 */
#include "core/shape/dimension_operations.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "core/shape/shape_rules.h"

namespace cad {

namespace {

// Up to six definition points of one dimension kind, in stored order.
template <class P>
struct DefinitionPoints {
    // Arc dimensions fill all six slots. The add step has no bounds check, so a kind with a
    // seventh point needs a larger array. Slots from count onward stay null.
    std::array<P*, 6> points{};
    std::size_t count = 0;
};

// The definition points of the kind. For aligned and linear dimensions the kind's own copy of point 10
// stands in the list; the other kinds whose point 10 is the common definition point list that one.
template <class P, class D>
DefinitionPoints<P> definition_points(D& dimension) {
    // The pointers are valid only while the dimension lives and keeps its current kind.
    DefinitionPoints<P> out;
    auto add = [&out](P& p) { out.points[out.count++] = &p; };
    std::visit(
        [&](auto& k) {
            using K = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<K, AlignedDimension> || std::is_same_v<K, LinearDimension>) {
                add(k.first_point);
                add(k.second_point);
                add(k.definition_point);
            } else if constexpr (std::is_same_v<K, RadiusDimension>) {
                add(k.center);
                add(k.chord_point);
            } else if constexpr (std::is_same_v<K, DiameterDimension>) {
                add(k.far_chord_point);
                add(k.chord_point);
            } else if constexpr (std::is_same_v<K, Angular2LineDimension>) {
                add(k.first_line_start);
                add(k.first_line_end);
                add(k.second_line_start);
                add(k.base.definition_point);
            } else if constexpr (std::is_same_v<K, Angular3PointDimension>) {
                add(k.base.definition_point);
                add(k.first_point);
                add(k.second_point);
                add(k.vertex);
            } else if constexpr (std::is_same_v<K, OrdinateDimension>) {
                add(k.base.definition_point);
                add(k.feature_point);
                add(k.leader_end);
            } else if constexpr (std::is_same_v<K, ArcDimension>) {
                add(k.base.definition_point);
                add(k.first_point);
                add(k.second_point);
                add(k.arc_center);
                add(k.leader_point_1);
                add(k.leader_point_2);
            } else {
                // A kind newly added to the variant stops the build here instead of being read as
                // a large radial dimension.
                static_assert(std::is_same_v<K, LargeRadialDimension>);
                add(k.center);
                add(k.chord_point);
                add(k.override_center);
                add(k.jog_point);
            }
        },
        *dimension.kind);
    return out;
}

}  // namespace

void dimension_translate(Dimension& dimension, const Vector3& offset) {
    DimensionBase& base = dimension.base();
    // Moved on its own because the list also feeds the box, which leaves the text out.
    move_point(base.text_midpoint, offset);
    const DefinitionPoints<Point3> points = definition_points<Point3>(dimension);
    bool base_point_listed = false;
    for (std::size_t i = 0; i < points.count; ++i) {
        move_point(*points.points[i], offset);
        // Compares addresses, not coordinates, since two different points may coincide. An
        // ordinate dimension lists the common point and sets the flag; a radius dimension does
        // not, so the common point moves after the loop. Without the flag, an offset of 5 would
        // move an ordinate's point by 10.
        if (points.points[i] == &base.definition_point) base_point_listed = true;
    }
    // The common copy of point 10, where the kind keeps a point 10 of its own.
    if (!base_point_listed) move_point(base.definition_point, offset);
}

BoundingBox kind_bounding_box(const Dimension& dimension) {
    const DefinitionPoints<const Point3> points = definition_points<const Point3>(dimension);
    // Where the kind does not list the common definition point, as for aligned or radius
    // dimensions, that point has no influence on the box.
    BoundingBoxFold fold;
    for (std::size_t i = 0; i < points.count; ++i)
        fold.add(*points.points[i]);
    return fold.box();
}

void kind_translate(Dimension& dimension, const Vector3& offset) {
    dimension_translate(dimension, offset);
}

}  // namespace cad
