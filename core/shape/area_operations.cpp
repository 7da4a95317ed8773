/*
 * Works out bounding boxes and translations for hatches, solids, 3D faces, images, wipeouts,
 * underlays and OLE frames. Hatches and solids keep their points in the object coordinates of
 * their normal, so a world offset is turned into that system before it is added, and their boxes
 * are built there and then turned into world coordinates. The other kinds take the offset
 * directly. Images, wipeouts and underlays derive their corners from an insertion point, so moving
 * that point moves the whole outline.
 */
#include "core/shape/area_operations.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "core/geometry/ocs_frame.h"
#include "core/shape/shape_rules.h"

namespace cad {

namespace {

template <class FourCorners>
std::vector<Point3> corner_points(const FourCorners& record) {
    // A triangle is stored with its third corner repeated as the fourth, so corners closer than
    // 1e-10 count as one and three points are returned. The stored order is kept.
    if (vector3_length(record.corner_3 - record.corner_4) < 1e-10)
        return {record.corner_1, record.corner_2, record.corner_3};
    return {record.corner_1, record.corner_2, record.corner_3, record.corner_4};
}

// Leaves out o.z, since these points are flat; a hatch takes that part in its elevation.
void move_xy(Point2& p, const Vector3& o) {
    p.x = p.x + o.x;
    p.y = p.y + o.y;
}

}  // namespace

std::vector<Point3> solid_corner_points(const Solid& solid) {
    return corner_points(solid);
}

std::vector<Point3> solid_corner_points(const Face3D& face) {
    return corner_points(face);
}

BoundingBox image_bounding_box(const RasterImage& image) {
    const Point3& p = image.insertion;
    // Here the vector is multiplied by the image size to get a full edge: width 200 with u_vector
    // (0.5, 0, 0) spans 100. A wipeout's vectors are used as full edges without this step.
    const Vector3 u = image.width * image.u_vector;
    const Vector3 v = image.height * image.v_vector;
    return box_of({p, p + u, p + u + v, p + v});
}

std::vector<Point3> transform_underlay_clip_points(const Underlay& underlay) {
    const double c = std::cos(underlay.rotation);
    const double s = std::sin(underlay.rotation);
    const double sx = underlay.scale[0];
    const double sy = underlay.scale[1];
    const Point3& p = underlay.insertion;
    std::vector<Point3> points;
    points.reserve(underlay.clip_boundary.size());
    for (const Point2& q : underlay.clip_boundary) {
        // Scale comes first, then rotation in radians, then the insertion point. With scale 2, a
        // quarter turn and insertion (10, 10), the point (3, 1) becomes (6, 2) and lands on (8,
        // 16).
        const double u = sx * q.x;
        const double v = sy * q.y;
        points.push_back({p.x + c * u - s * v, p.y + s * u + c * v, p.z});
    }
    return points;
}

void hatch_translate(Hatch& hatch, const Vector3& offset) {
    // With normal (0, 0, 1), an offset of (1, 2, 3) moves the boundary points by (1, 2) and raises
    // the elevation by 3.
    const Vector3 o = ocs_offset(hatch.normal, offset);
    hatch.elevation = hatch.elevation + o.z;
    for (HatchBoundaryPath& path : hatch.boundary_paths) {
        for (HatchEdge& edge : path.edges) {
            std::visit(
                [&o](auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, HatchLineEdge>) {
                        move_xy(e.start, o);
                        move_xy(e.end, o);
                    } else if constexpr (std::is_same_v<E, HatchArcEdge> ||
                                         std::is_same_v<E, HatchEllipseEdge>) {
                        // The centre is enough: the radius and the major axis are relative to it
                        // and do not change when the hatch moves.
                        move_xy(e.center, o);
                    } else if constexpr (std::is_same_v<E, HatchPolylineEdge>) {
                        for (HatchPolylineVertex& v : e.vertices) {
                            v.x = v.x + o.x;
                            v.y = v.y + o.y;
                        }
                    } else {
                        // The last branch is meant for splines alone, so a new edge type in the
                        // variant stops the build here instead of being moved as a spline.
                        static_assert(std::is_same_v<E, HatchSplineEdge>);
                        for (HatchSplineControlPoint& c : e.control_points) {
                            c.x = c.x + o.x;
                            c.y = c.y + o.y;
                        }
                        // Fit points describe the same curve as the control points and have to
                        // move with them.
                        for (Point2& f : e.fit_points)
                            move_xy(f, o);
                    }
                },
                edge);
        }
    }
    for (Point2& seed : hatch.seed_points)
        move_xy(seed, o);
}

BoundingBox kind_bounding_box(const Hatch& hatch) {
    const double z = hatch.elevation;
    BoundingBoxFold fold;
    for (const HatchBoundaryPath& path : hatch.boundary_paths) {
        for (const HatchEdge& edge : path.edges) {
            std::visit(
                [&fold, z](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, HatchLineEdge>) {
                        fold.add({e.start.x, e.start.y, z});
                        fold.add({e.end.x, e.end.y, z});
                    } else if constexpr (std::is_same_v<E, HatchArcEdge>) {
                        // Takes the full circle whatever part of it the arc covers, so the box can
                        // be larger than the arc: centre (5, 5) with radius 2 spans 3 to 7 both
                        // ways.
                        fold.add({e.center.x - e.radius, e.center.y - e.radius, z});
                        fold.add({e.center.x + e.radius, e.center.y + e.radius, z});
                    } else if constexpr (std::is_same_v<E, HatchEllipseEdge>) {
                        // Half the major axis is used in both directions, which bounds the ellipse
                        // at any rotation without working out its exact extent: an axis of (3, 4)
                        // reaches 5 each way.
                        const double l =
                            std::sqrt(e.major_axis.x * e.major_axis.x + e.major_axis.y * e.major_axis.y);
                        fold.add({e.center.x - l, e.center.y - l, z});
                        fold.add({e.center.x + l, e.center.y + l, z});
                    } else if constexpr (std::is_same_v<E, HatchPolylineEdge>) {
                        for (const HatchPolylineVertex& v : e.vertices)
                            fold.add({v.x, v.y, z});
                    } else {
                        static_assert(std::is_same_v<E, HatchSplineEdge>);
                        // A spline with positive weights stays inside the hull of its control
                        // points, so these bound it without evaluating the curve.
                        for (const HatchSplineControlPoint& c : e.control_points)
                            fold.add({c.x, c.y, z});
                    }
                },
                edge);
        }
    }
    // Without any boundary point there is no box to convert, so the result is the zero box, not
    // one at the hatch's elevation.
    if (!fold.started()) return ZERO_BOX;
    return bounding_box_ocs_to_wcs(fold.box(), hatch.normal);
}

void kind_translate(Hatch& hatch, const Vector3& offset) {
    hatch_translate(hatch, offset);
}

void solid_translate(Solid& solid, const Vector3& offset) {
    const Vector3 o = ocs_offset(solid.normal, offset);
    move_point(solid.corner_1, o);
    move_point(solid.corner_2, o);
    move_point(solid.corner_3, o);
    // The fourth corner moves even for a triangle; left behind, it would no longer match the third
    // and the solid would be read as having four corners.
    move_point(solid.corner_4, o);
}

BoundingBox kind_bounding_box(const Solid& solid) {
    return bounding_box_ocs_to_wcs(bounding_box_of_points(solid_corner_points(solid)), solid.normal);
}

void kind_translate(Solid& solid, const Vector3& offset) {
    solid_translate(solid, offset);
}

BoundingBox kind_bounding_box(const Face3D& face) {
    return bounding_box_of_points(solid_corner_points(face));
}

void kind_translate(Face3D& face, const Vector3& offset) {
    // Face corners are in world coordinates, so the offset needs no conversion.
    move_point(face.corner_1, offset);
    move_point(face.corner_2, offset);
    move_point(face.corner_3, offset);
    move_point(face.corner_4, offset);
}

BoundingBox kind_bounding_box(const RasterImage& image) {
    return image_bounding_box(image);
}

void kind_translate(RasterImage& image, const Vector3& offset) {
    move_point(image.insertion, offset);
}

BoundingBox kind_bounding_box(const Wipeout& wipeout) {
    const Point3& p = wipeout.insertion;
    const Vector3& u = wipeout.u_vector;
    const Vector3& v = wipeout.v_vector;
    return box_of({p, p + u, p + u + v, p + v});
}

void kind_translate(Wipeout& wipeout, const Vector3& offset) {
    move_point(wipeout.insertion, offset);
}

BoundingBox kind_bounding_box(const Underlay& underlay) {
    // Without a clip boundary there is no outline to measure, so the box shrinks to the insertion
    // point.
    if (underlay.clip_boundary.empty()) return {underlay.insertion, underlay.insertion};
    return bounding_box_of_points(transform_underlay_clip_points(underlay));
}

void kind_translate(Underlay& underlay, const Vector3& offset) {
    // The clip points are relative to the insertion point and must stay as they are, or the offset
    // would count twice.
    move_point(underlay.insertion, offset);
}

BoundingBox kind_bounding_box(const Ole2FrameEntity& frame) {
    return box_of({frame.upper_left, frame.lower_right});
}

void kind_translate(Ole2FrameEntity& frame, const Vector3& offset) {
    // Both corners are absolute positions; moving one alone would resize the frame.
    move_point(frame.upper_left, offset);
    move_point(frame.lower_right, offset);
}
}  // namespace cad
