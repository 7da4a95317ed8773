/*
 * Builds the model entities for points, lines, curves, filled shapes and similar geometry. Each
 * arm runs the kind's decoder, returns its error if it fails, copies the decoded values over a
 * freshly made model entity and puts the given common data in last. Kinds with the same record
 * layout share a helper and differ by a flag, and a helix reuses the spline conversion for its
 * curve. The context matters only where the layout depends on the file version or a style handle
 * must become a name.
 */
#include "core/dwg/object_reader/geometry_arms.h"

#include <string>
#include <utility>

#include "core/dwg/object_reader/entities/geometry.h"
#include "core/model/entities/area_kinds.h"
#include "core/model/entities/points_curves.h"
#include "core/model/entities/texts.h"

namespace cad {

namespace {

// True for every family but R13R14. It selects the record layout in the line and 3D face decoders,
// which have a different form from AC1015 on.
bool from_r2000(const DwgEntityArmContext& context) {
    return context.family != DwgFormatFamily::R13R14;
}

// The curve fields of a decoded spline; the scenario is not kept.
Spline spline_of(DecodedSpline&& d) {
    Spline s = default_spline();
    // The vectors are moved, not copied, so the decoded spline is spent after this call.
    s.knots = std::move(d.knots);
    s.control_points = std::move(d.control_points);
    s.weights = std::move(d.weights);
    s.fit_points = std::move(d.fit_points);
    s.knot_tolerance = d.knot_tolerance;
    s.control_point_tolerance = d.control_point_tolerance;
    s.fit_tolerance = d.fit_tolerance;
    s.start_tangent = d.begin_tangent;
    s.end_tangent = d.end_tangent;
    s.degree = d.degree;
    // The spline flags (their bit 2 included) and the knot parameterization, as stored.
    s.dwg_value_1 = d.spline_flags;
    s.dwg_value_2 = d.knot_parameterization;
    // Taken from the decoder's own booleans; they are not worked out here from the raw flags kept
    // above.
    s.closed = d.closed;
    s.periodic = d.periodic;
    s.rational = d.rational;
    return s;
}

// Last step of most arms. The common data must go in before the forward, since that hands the
// record over to the entity. Callers pass temporaries or moved records; a named record passed
// without a move would be changed in place and then copied.
template <class K>
Result<Entity> built(K&& record, EntityCommon&& common) {
    record.common = std::move(common);
    return Entity(std::forward<K>(record));
}

// Both kinds store a base point and a direction, so one decoder serves them and `xline` only
// chooses the type of the result.
Result<Entity> ray_or_xline(DwgStreamSet& streams, EntityCommon&& common, bool xline) {
    auto d = decode_ray(streams);
    if (!d) return std::move(d).error();
    RayLine line = new_ray_or_xline(d->base_point, d->direction);
    line.common = std::move(common);
    if (xline) {
        XLine x;
        // Assigns through the shared base, which carries over the line's data and its common part
        // in one step. The outer type is what later tells an XLINE from a RAY.
        static_cast<RayLine&>(x) = std::move(line);
        return Entity(std::move(x));
    }
    Ray r;
    static_cast<RayLine&>(r) = std::move(line);
    return Entity(std::move(r));
}

// SOLID and TRACE share one layout and both become a `Solid`.
Result<Entity> solid_or_trace(DwgStreamSet& streams, EntityCommon&& common, bool trace) {
    auto d = decode_solid(streams);
    if (!d) return std::move(d).error();
    // The corners are stored as 2D points with a single elevation, which becomes the z of all
    // four: corner (2, 3) with elevation 5 gives (2, 3, 5).
    const double z = d->elevation;
    Solid solid = new_solid(Point3{d->corner_1.x, d->corner_1.y, z}, Point3{d->corner_2.x, d->corner_2.y, z},
                            Point3{d->corner_3.x, d->corner_3.y, z}, Point3{d->corner_4.x, d->corner_4.y, z});
    solid.thickness = d->thickness;
    solid.normal = d->extrusion;
    // The only mark that separates a TRACE from a SOLID in the model.
    solid.dwg_flag = trace;
    return built(std::move(solid), std::move(common));
}

}  // namespace

Result<Entity> dwg_point_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    auto d = decode_point(streams);
    if (!d) return std::move(d).error();
    Point point = default_point();
    point.location = d->point;
    point.thickness = d->thickness;
    point.normal = d->extrusion;
    point.x_axis_angle = d->x_axis_angle;
    return built(std::move(point), std::move(common));
}

Result<Entity> dwg_line_arm(DwgStreamSet& streams, EntityCommon&& common,
                            const DwgEntityArmContext& context) {
    // The family decides how the end points are laid out in the record, so a wrong flag would
    // misread everything behind it.
    auto d = decode_line(streams, from_r2000(context));
    if (!d) return std::move(d).error();
    Line line = default_line();
    line.start = d->start;
    line.end = d->end;
    line.thickness = d->thickness;
    line.normal = d->extrusion;
    return built(std::move(line), std::move(common));
}

Result<Entity> dwg_circle_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    auto d = decode_circle(streams);
    if (!d) return std::move(d).error();
    Circle circle = default_circle();
    circle.center = d->center;
    circle.radius = d->radius;
    circle.thickness = d->thickness;
    circle.normal = d->extrusion;
    return built(std::move(circle), std::move(common));
}

Result<Entity> dwg_arc_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    auto d = decode_arc(streams);
    if (!d) return std::move(d).error();
    Arc arc = default_arc();
    arc.center = d->center;
    arc.radius = d->radius;
    arc.thickness = d->thickness;
    arc.normal = d->extrusion;
    // Both angles are copied as the decoder gives them, without conversion or reordering, so the
    // start may be larger than the end.
    arc.start_angle = d->start_angle;
    arc.end_angle = d->end_angle;
    return built(std::move(arc), std::move(common));
}

Result<Entity> dwg_ellipse_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    auto d = decode_ellipse(streams);
    if (!d) return std::move(d).error();
    Ellipse ellipse = default_ellipse();
    ellipse.center = d->center;
    ellipse.major_axis = d->major_axis;
    ellipse.normal = d->extrusion;
    ellipse.ratio = d->axis_ratio;
    // These are parameters on the ellipse, not angles measured at its center; the two differ
    // unless the ratio is 1 or the point lies on an axis.
    ellipse.start_parameter = d->start_parameter;
    ellipse.end_parameter = d->end_parameter;
    return built(std::move(ellipse), std::move(common));
}

Result<Entity> dwg_ray_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    return ray_or_xline(streams, std::move(common), false);
}

Result<Entity> dwg_xline_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    return ray_or_xline(streams, std::move(common), true);
}

Result<Entity> dwg_solid_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    return solid_or_trace(streams, std::move(common), false);
}

Result<Entity> dwg_trace_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext&) {
    return solid_or_trace(streams, std::move(common), true);
}

Result<Entity> dwg_3dface_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    auto d = decode_3dface(streams, from_r2000(context));
    if (!d) return std::move(d).error();
    Face3D face = new_face_3d(d->corner_1, d->corner_2, d->corner_3, d->corner_4);
    // The model keeps the four edge bits, as a DXF file gives them.
    face.invisible_edges = static_cast<std::uint8_t>(d->invisible_edges & 15);
    return built(std::move(face), std::move(common));
}

Result<Entity> dwg_shape_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto d = decode_shape(streams);
    if (!d) return std::move(d).error();
    Shape shape = default_shape();
    // The raw handle is kept beside the name, so the reference survives even when the lookup finds
    // no name. `names` may be null, in which case the lookup's fallback applies.
    shape.dwg_value = d->style;
    shape.style = dwg_text_style_name_by_handle(context.names, d->style);
    shape.insertion = d->insertion;
    shape.size = d->scale;
    shape.rotation = d->rotation;
    shape.x_scale = d->width_factor;
    shape.oblique = d->oblique;
    shape.thickness = d->thickness;
    // The step through 16 bits prevents sign extension: -1 becomes 65535, not 4294967295.
    shape.shape_number = static_cast<std::uint32_t>(static_cast<std::uint16_t>(d->shape_number));
    shape.normal = d->extrusion;
    return built(std::move(shape), std::move(common));
}

Result<Entity> dwg_spline_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context) {
    // Takes the exact version rather than the family, unlike the line and face arms.
    auto d = decode_spline(streams, context.version);
    if (!d) return std::move(d).error();
    return built(spline_of(std::move(*d)), std::move(common));
}

Result<Entity> dwg_helix_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context) {
    auto d = decode_helix(streams, context.version);
    if (!d) return std::move(d).error();
    Helix helix = default_helix();
    // Moves only the nested spline out of `d`; the helix fields read below are untouched by that.
    // The common data goes on the helix, not on this inner spline.
    helix.spline = spline_of(std::move(d->spline));
    helix.axis_base_point = d->axis_base_point;
    helix.start_point = d->start_point;
    helix.axis_vector = d->axis_vector;
    helix.radius = d->radius;
    helix.turns = d->turns;
    helix.turn_height = d->turn_height;
    helix.major_release = d->major_version;
    helix.maintenance_release = d->maintenance_version;
    // The decoded flag becomes the number the model stores, 1 for true and 0 for false.
    helix.handedness = d->handedness ? 1 : 0;
    helix.constraint = d->constraint;
    return built(std::move(helix), std::move(common));
}

}  // namespace cad
