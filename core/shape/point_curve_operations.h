#pragma once
// Box, move and type name of POINT, LINE, CIRCLE, ARC, ELLIPSE, RAY, XLINE, SPLINE and HELIX.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/points_curves.h"

namespace cad {

BoundingBox kind_bounding_box(const Point& point);
void kind_translate(Point& point, const Vector3& offset);

BoundingBox kind_bounding_box(const Line& line);
void kind_translate(Line& line, const Vector3& offset);

// The centre moves in the object coordinates of the normal.
void circle_translate(Circle& circle, const Vector3& offset);
BoundingBox kind_bounding_box(const Circle& circle);
void kind_translate(Circle& circle, const Vector3& offset);

void arc_translate(Arc& arc, const Vector3& offset);
BoundingBox kind_bounding_box(const Arc& arc);
void kind_translate(Arc& arc, const Vector3& offset);

BoundingBox kind_bounding_box(const Ellipse& ellipse);
void kind_translate(Ellipse& ellipse, const Vector3& offset);

// RAY and XLINE move their base point alike.
void ray_line_translate(RayLine& line, const Vector3& offset);
BoundingBox kind_bounding_box(const Ray& ray);
void kind_translate(Ray& ray, const Vector3& offset);
BoundingBox kind_bounding_box(const XLine& xline);
void kind_translate(XLine& xline, const Vector3& offset);

BoundingBox kind_bounding_box(const Spline& spline);
void kind_translate(Spline& spline, const Vector3& offset);

BoundingBox kind_bounding_box(const Helix& helix);
void kind_translate(Helix& helix, const Vector3& offset);

}  // namespace cad
