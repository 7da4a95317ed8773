/*
 * Boxes and moves the placed and marker kinds. An insert and a block shrink to a single point, a
 * viewport and a table span a rectangle, and the two end markers answer with a constant box and
 * ignore moves. The insert's point is held in the object coordinates of its normal, so both of its
 * functions convert through an OcsFrame; the others add the world offset directly.
 */
#include "core/shape/block_reference_operations.h"

#include "core/geometry/ocs_frame.h"
#include "core/shape/shape_rules.h"
#include "core/shape/text_operations.h"

namespace cad {

void insert_translate(Insert& insert, const Vector3& offset) {
    const OcsFrame frame = ocs_frame_from_normal(insert.normal);
    insert.insertion = wcs_to_ocs(frame, ocs_to_wcs(frame, insert.insertion) + offset);
    // Attributes hold positions of their own and would stay behind if only the insertion point
    // moved.
    for (Attribute& attribute : insert.attributes)
        attrib_translate(attribute, offset);
}

BoundingBox kind_bounding_box(const Insert& insert) {
    const Vector3& n = insert.normal;
    // The comparison is exact, so only a normal of precisely (0, 0, 1) returns the stored point
    // without the rounding of a frame conversion.
    const bool world = n.x == 0.0 && n.y == 0.0 && n.z == 1.0;
    const Point3 p = world ? insert.insertion : ocs_to_wcs(ocs_frame_from_normal(n), insert.insertion);
    return {p, p};
}

void kind_translate(Insert& insert, const Vector3& offset) {
    insert_translate(insert, offset);
}

BoundingBox kind_bounding_box(const Block& block) {
    return {block.base_point, block.base_point};
}

void kind_translate(Block& block, const Vector3& offset) {
    move_point(block.base_point, offset);
}

BoundingBox kind_bounding_box(const BlockEnd&) {
    return ZERO_BOX;
}

// The empty body must exist, because HasShapeOperations demands a kind_translate for every entity
// kind.
void kind_translate(BlockEnd&, const Vector3&) {}
BoundingBox kind_bounding_box(const Seqend&) {
    return ZERO_BOX;
}

void kind_translate(Seqend&, const Vector3&) {}
BoundingBox kind_bounding_box(const Viewport& viewport) {
    const Point3& c = viewport.center;
    const double half_width = viewport.width / 2.0;
    const double half_height = viewport.height / 2.0;
    // Z is 0 whatever the center holds. A center of (10, 5) with width 4 and height 2 gives (8, 4,
    // 0) to (12, 6, 0).
    return {{c.x - half_width, c.y - half_height, 0.0}, {c.x + half_width, c.y + half_height, 0.0}};
}

void kind_translate(Viewport& viewport, const Vector3& offset) {
    move_point(viewport.center, offset);
}

BoundingBox kind_bounding_box(const Table& table) {
    double width = 0.0;
    for (const TableColumn& column : table.columns)
        width += column.width;
    double height = 0.0;
    for (const TableRow& row : table.rows)
        height += row.height;
    const Point3& p = table.insertion;
    return {p, {p.x + width, p.y + height, p.z}};
}

void kind_translate(Table& table, const Vector3& offset) {
    move_point(table.insertion, offset);
}
}  // namespace cad
