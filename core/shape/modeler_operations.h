#pragma once
// Box, move and type name of 3DSOLID, REGION, BODY, SURFACE, LIGHT, SECTIONLINE, DRAWINGVIEW,
// EXTENDED_ENTITY and the unknown entity.

#include "core/geometry/bounding_box.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/modeler.h"

namespace cad {

// The reference point; the ACIS body through `acis_body_transform` with the translation matrix; every
// wire point; every silhouette's target and wire points.
void modeler_geometry_translate(ModelerGeometry& geometry, const Vector3& offset);
// The same four steps on the modeler part of a surface.
void surface_translate(Surface& surface, const Vector3& offset);
// The points of the nested kinds with geometry (section object, arc-aligned text, RTEXT, geo position
// marker, point cloud); the other nested kinds stay.
void extended_entity_translate(ExtendedEntity& entity, const Vector3& offset);

BoundingBox kind_bounding_box(const Solid3D& solid);
void kind_translate(Solid3D& solid, const Vector3& offset);

BoundingBox kind_bounding_box(const Region& region);
void kind_translate(Region& region, const Vector3& offset);

BoundingBox kind_bounding_box(const Body& body);
void kind_translate(Body& body, const Vector3& offset);

BoundingBox kind_bounding_box(const Surface& surface);
void kind_translate(Surface& surface, const Vector3& offset);

BoundingBox kind_bounding_box(const Light& light);
void kind_translate(Light& light, const Vector3& offset);

BoundingBox kind_bounding_box(const SectionLine& section);
void kind_translate(SectionLine& section, const Vector3& offset);

// Minimum at the first border point and maximum at the second, as they stand (not sorted).
BoundingBox kind_bounding_box(const DrawingView& view);
void kind_translate(DrawingView& view, const Vector3& offset);

BoundingBox kind_bounding_box(const ExtendedEntity& entity);
void kind_translate(ExtendedEntity& entity, const Vector3& offset);

BoundingBox kind_bounding_box(const UnknownEntity& entity);
void kind_translate(UnknownEntity& entity, const Vector3& offset);

}  // namespace cad
