#pragma once
// Matrix transforms of POINT, LINE, CIRCLE, ARC, ELLIPSE, RAY, XLINE, SPLINE and HELIX. Each kind has
// `kind_transform`; ELLIPSE also has `kind_transform_mirrored`, the others mirror through
// `kind_transform`.

#include "core/geometry/matrix.h"
#include "core/model/entities/points_curves.h"

namespace cad {

void kind_transform(Point& point, const Matrix4& m);
void kind_transform(Line& line, const Matrix4& m);
void kind_transform(Circle& circle, const Matrix4& m);
// Builds its own frames; a reflecting matrix swaps the angles so that the arc stays counter-clockwise.
void kind_transform(Arc& arc, const Matrix4& m);
void kind_transform(Ellipse& ellipse, const Matrix4& m);
// Unless the ellipse is full, the parameter range becomes (-end, -start).
void kind_transform_mirrored(Ellipse& ellipse, const Matrix4& m);
void ray_line_transform(RayLine& line, const Matrix4& m);
void kind_transform(Ray& ray, const Matrix4& m);
void kind_transform(XLine& xline, const Matrix4& m);
void kind_transform(Spline& spline, const Matrix4& m);
void kind_transform(Helix& helix, const Matrix4& m);

}  // namespace cad
