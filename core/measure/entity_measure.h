#pragma once
// What an entity measures: the length of lines, arcs, circles, ellipses, polylines and splines, the
// area of the closed ones (circles, whole ellipses, closed polylines with their bulge arcs, closed
// splines, hatches by their boundary paths, solids), and the radius, centre, sweep and end points of
// circles, arcs and ellipses. Polyline areas and lengths are exact (bulge arcs by their closed
// forms); ellipse lengths come from quadrature, spline lengths and areas from a fine sampling.

#include <optional>

#include "core/geometry/matrix.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entity.h"

namespace cad {

struct EntityMeasure {
    std::optional<double> length;  // along the entity; the circumference of circles and closed curves
    std::optional<double> area;    // of closed entities only
    std::optional<double> radius;  // circles and arcs
    std::optional<Point3> center;  // circles, arcs and ellipses, in world coordinates
    std::optional<double> sweep;   // arcs and elliptical arcs: the included angle (parameter span)
    std::optional<Point3> start;   // lines, arcs and elliptical arcs, in world coordinates
    std::optional<Point3> end;
    std::optional<double> major_radius;  // ellipses
    std::optional<double> minor_radius;
    bool closed = false;
};

// Nothing is set for kinds without a length or an area (texts, block references, ...).
EntityMeasure measure_entity(const Entity& entity);

// The area a hatch fills: each boundary path's exact area (lines, circular and elliptical arcs,
// bulge polylines; spline edges sampled), added or taken away by how deep the path lies among the
// others as the hatch style fills them (normal: alternately; outer: the outermost paths less their
// islands; ignore: the outermost only). Past a bound on the work of the nesting test, paths marked
// external or outermost count as filled and the others as islands.
double hatch_area(const Hatch& hatch);

// What a dimension measures: a length, or an angle in radians for the angular kinds. Taken from the
// dimension's points (the sector of an angular dimension chosen by its arc point); the value the
// dimension stores is used when its points give none.
struct DimensionValue {
    double value = 0.0;
    bool angular = false;
};
DimensionValue dimension_measurement(const Dimension& dimension);

}  // namespace cad
