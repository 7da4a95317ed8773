/*
 * Moves and boxes the three leader kinds, working on stored points only; directions and sizes
 * stay, since a shift does not change them. The moves touch the same points that the matrix
 * transforms of these kinds map, so a new point field needs both. Boxes are taken from vertices,
 * and for a multileader also from its content base point, not from text or block extents.
 */
#include "core/shape/leader_operations.h"

#include "core/shape/shape_rules.h"

namespace cad {

namespace {

void move_breaks(std::vector<MLeaderBreak>& breaks, const Vector3& offset) {
    for (MLeaderBreak& b : breaks) {
        move_point(b.start, offset);
        move_point(b.end, offset);
    }
}

// NaN fails the comparison and yields the extreme: a base x of 5 starts the minimum at 5, while
// NaN starts it at the largest finite value.
double fold_start_min(double c) {
    return c < LARGEST_FINITE_DOUBLE ? c : LARGEST_FINITE_DOUBLE;
}

double fold_start_max(double c) {
    return c > -LARGEST_FINITE_DOUBLE ? c : -LARGEST_FINITE_DOUBLE;
}

}  // namespace

BoundingBox kind_bounding_box(const Leader& leader) {
    return bounding_box_of_points(leader.vertices);
}

void kind_translate(Leader& leader, const Vector3& offset) {
    for (Point3& p : leader.vertices)
        move_point(p, offset);
    move_point(leader.block_offset, offset);
    move_point(leader.annotation_offset, offset);
}

void multileader_translate(MultiLeader& multileader, const Vector3& offset) {
    MLeaderContext& context = *multileader.context;
    move_point(context.content_base_point, offset);
    move_point(context.text_location, offset);
    move_point(context.block_location, offset);
    move_point(context.plane_origin, offset);
    for (MLeaderRoot& root : context.roots) {
        move_point(root.connection_point, offset);
        move_breaks(root.breaks, offset);
        for (MLeaderLine& line : root.lines) {
            for (Point3& p : line.vertices)
                move_point(p, offset);
            move_breaks(line.breaks, offset);
            for (MLeaderBreakGroup& group : line.break_groups)
                move_breaks(group.pairs, offset);
        }
    }
}

// Both corners start at the base point, so a multileader without leader-line vertices still has a
// box, a single point when that base is finite. Connection points, breaks and the text location do
// not enter it.
BoundingBox kind_bounding_box(const MultiLeader& multileader) {
    const Point3& base = multileader.context->content_base_point;
    BoundingBox box{{fold_start_min(base.x), fold_start_min(base.y), fold_start_min(base.z)},
                    {fold_start_max(base.x), fold_start_max(base.y), fold_start_max(base.z)}};
    for (const MLeaderRoot& root : multileader.context->roots) {
        for (const MLeaderLine& line : root.lines) {
            for (const Point3& p : line.vertices)
                bounding_box_fold(box, p);
        }
    }
    return box;
}

void kind_translate(MultiLeader& multileader, const Vector3& offset) {
    multileader_translate(multileader, offset);
}

BoundingBox kind_bounding_box(const MLine& mline) {
    BoundingBoxFold fold;
    for (const MLineVertex& v : mline.vertices)
        fold.add(v.position);
    return fold.box();
}

void kind_translate(MLine& mline, const Vector3& offset) {
    move_point(mline.base_point, offset);
    for (MLineVertex& v : mline.vertices)
        move_point(v.position, offset);
}
}  // namespace cad
