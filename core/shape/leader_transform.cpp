/*
 * Carries the three leader kinds through a matrix, treating each stored field by its sort: points
 * take the full matrix, directions the direction mapping, and a multileader's sizes one common
 * length factor. The steps do not use each other's results; only the sizes share a value, the
 * factor taken from the matrix.
 */
#include "core/shape/leader_transform.h"

#include "core/shape/transform_rules.h"

namespace cad {

namespace {

void transform_breaks(const Matrix4& m, std::vector<MLeaderBreak>& breaks) {
    for (MLeaderBreak& b : breaks) {
        transform_point_in_place(m, b.start);
        transform_point_in_place(m, b.end);
    }
}

}  // namespace

void kind_transform(MLine& mline, const Matrix4& m) {
    transform_point_in_place(m, mline.base_point);
    for (MLineVertex& vertex : mline.vertices) {
        transform_point_in_place(m, vertex.position);
        // The miter direction is stored beside the vertex direction and is not recomputed from
        // neighbouring vertices, so both have to be mapped along with the position.
        vertex.direction = transform_direction(m, vertex.direction);
        vertex.miter_direction = transform_direction(m, vertex.miter_direction);
    }
    mline.normal = transform_direction(m, mline.normal);
}

void kind_transform(Leader& leader, const Matrix4& m) {
    transform_points_in_place(m, leader.vertices);
    transform_point_in_place(m, leader.block_offset);
    transform_point_in_place(m, leader.annotation_offset);
    leader.normal = transform_direction(m, leader.normal);
    leader.horizontal_direction = transform_direction(m, leader.horizontal_direction);
}

void kind_transform(MultiLeader& multileader, const Matrix4& m) {
    MLeaderContext& context = *multileader.context;
    transform_point_in_place(m, context.content_base_point);
    transform_point_in_place(m, context.text_location);
    transform_point_in_place(m, context.block_location);
    transform_point_in_place(m, context.plane_origin);
    context.text_normal = transform_direction(m, context.text_normal);
    context.text_direction = transform_direction(m, context.text_direction);
    context.plane_x_axis = transform_direction(m, context.plane_x_axis);
    context.plane_y_axis = transform_direction(m, context.plane_y_axis);
    // Roots, lines and break groups hold their own points, so each level is mapped separately;
    // skipping one would leave its breaks at the old place.
    for (MLeaderRoot& root : context.roots) {
        transform_point_in_place(m, root.connection_point);
        transform_breaks(m, root.breaks);
        for (MLeaderLine& line : root.lines) {
            transform_points_in_place(m, line.vertices);
            transform_breaks(m, line.breaks);
            for (MLeaderBreakGroup& group : line.break_groups)
                transform_breaks(m, group.pairs);
        }
    }
    // Taken once and applied to each size: with X stretched by 2 and Y by 3 the factor is 2, so a
    // text height of 2.5 becomes 5. The arrowhead size is stored both in the context and on the
    // multileader, and both scale.
    const double s = transform_length_factor(m);
    context.text_height = context.text_height * s;
    context.arrowhead_size = context.arrowhead_size * s;
    context.landing_gap = context.landing_gap * s;
    multileader.dogleg_length = multileader.dogleg_length * s;
    multileader.arrowhead_size = multileader.arrowhead_size * s;
    multileader.attribute_width = multileader.attribute_width * s;
}

}  // namespace cad
