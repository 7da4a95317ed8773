/*
 * Builds the Insert and MText records that stand for the drawn content of dimensions, tables and
 * multileaders, and carries such placements through a matrix. Scale factors, angles and normals
 * pass through the small helpers first, so that a zero factor or a value that is not finite does
 * not spoil a placement. The two place functions build on this: they take an Insert from the
 * entity before it moves, transform that Insert and the entity separately, then copy the Insert's
 * placement back over the entity's own fields.
 */
#include "core/shape/annotation_placement.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/geometry/ocs_frame.h"
#include "core/shape/block_reference_transform.h"
#include "core/shape/leader_transform.h"
#include "core/shape/special_transform.h"
#include "core/shape/transform_rules.h"

namespace cad {

namespace {

// A scale factor of a placement: 1 where the record gives 0 or a value that is not finite.
double usable_factor(double factor) {
    // The sign is kept, so a mirrored block stays mirrored: -2 stays -2, while 0 and NaN become 1.
    return std::isfinite(factor) && factor != 0.0 ? factor : 1.0;
}

double usable_angle(double angle) {
    return std::isfinite(angle) ? angle : 0.0;
}

// A normal that names a plane: the given one unless it is zero or not finite.
Vector3 usable_normal(const Vector3& normal) {
    // A NaN or infinite component makes the length not finite, so one test covers the three
    // components. The normal is returned as given, not scaled to unit length.
    const double length = vector3_length(normal);
    return std::isfinite(length) && length > 0.0 ? normal : Vector3{0.0, 0.0, 1.0};
}

// The angle of a world direction in the plane of `normal`, measured from the plane's X axis; 0 for
// a direction without a part in the plane.
double angle_in_plane(const Vector3& direction, const Vector3& normal) {
    const OcsFrame frame = ocs_frame_from_normal(normal);
    // Projecting on the two axes drops the part along the normal, and the ratio alone sets the
    // angle: in a frame along world X and Y, (0, 5, 3) gives x = 0, y = 5 and a quarter turn.
    const double x = vector3_dot(direction, frame.x_axis());
    const double y = vector3_dot(direction, frame.y_axis());
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)) return 0.0;
    return std::atan2(y, x);
}

}  // namespace

Insert dimension_block_reference(const Dimension& dimension) {
    const DimensionBase& base = dimension.base();
    Insert insert;
    insert.common = base.common;
    insert.block_name = base.block_name;
    // Copied as it stands because it is already in object coordinates; the table and multileader
    // points are in world coordinates and need wcs_to_ocs.
    insert.insertion = base.clone_insertion_point;
    insert.scale_x = usable_factor(base.insertion_scale[0]);
    insert.scale_y = usable_factor(base.insertion_scale[1]);
    insert.scale_z = usable_factor(base.insertion_scale[2]);
    insert.rotation = usable_angle(base.insertion_rotation);
    insert.normal = usable_normal(base.normal);
    return insert;
}

void place_dimension_block(Dimension& dimension, const Matrix4& m) {
    // Must come before the dimension's own transform: a placement read afterwards would carry
    // twice through m whatever that transform had already changed.
    Insert placement = dimension_block_reference(dimension);
    // The placement alone is read back from this Insert, so it does not need the dimension's
    // common data.
    placement.common = EntityCommon{};
    kind_transform(placement, m);
    kind_transform(dimension, m);
    DimensionBase& base = dimension.base();
    base.clone_insertion_point = placement.insertion;
    // A factor stored as 0 was read as 1, so what is written back is 1 carried through m, not 0.
    base.insertion_scale = {placement.scale_x, placement.scale_y, placement.scale_z};
    base.insertion_rotation = placement.rotation;
    base.normal = placement.normal;
}

Insert table_block_reference(const Table& table, double scale_x, double scale_y) {
    Insert insert;
    insert.common = table.common;
    insert.block_name = table.details->block_name;
    // The normal has to be settled first, since the insertion point and the rotation below are
    // both expressed in its frame.
    insert.normal = usable_normal(table.normal);
    insert.insertion = wcs_to_ocs(ocs_frame_from_normal(insert.normal), table.insertion);
    insert.rotation = angle_in_plane(table.horizontal_direction, insert.normal);
    insert.scale_x = usable_factor(scale_x);
    insert.scale_y = usable_factor(scale_y);
    insert.scale_z = 1.0;
    return insert;
}

EntityColor multileader_part_colour(const EntityColor& part, const EntityColor& entity) {
    return part.kind == EntityColorKind::ByBlock ? entity : part;
}

std::optional<MText> multileader_text(const MultiLeader& multileader) {
    const MLeaderContext& context = *multileader.context;
    if (!context.has_text_contents || context.text_contents.empty()) return std::nullopt;
    MText text;
    text.common = multileader.common;
    text.common.color = multileader_part_colour(context.text_color, multileader.common.color);
    text.contents = context.text_contents;
    text.insertion = context.text_location;
    text.normal = usable_normal(context.text_normal);
    text.height = context.text_height;
    text.reference_width = context.text_width;
    text.line_spacing_factor = context.line_spacing_factor;
    // This code and the attachment below are narrowed to known values: style 2 stays and anything
    // else becomes 1, attachments 1 and 3 stay and anything else becomes 2. A record with 0 in
    // both gives style 1 and attachment 2.
    text.line_spacing_style = context.line_spacing_style == 2 ? 2 : 1;
    // The location is the top of the text, at its left, centre or right as the text is attached.
    text.attachment = static_cast<std::uint8_t>(
        context.text_attachment == 1 || context.text_attachment == 3 ? context.text_attachment : 2);
    // A usable direction vector wins over the stored angle, which serves when the vector is zero
    // or not finite.
    const double length = vector3_length(context.text_direction);
    if (std::isfinite(length) && length > 0.0) {
        text.x_direction = context.text_direction;
        text.rotation = angle_in_plane(context.text_direction, text.normal);
    } else {
        text.rotation = usable_angle(context.text_rotation);
    }
    return text;
}

std::optional<Handle> multileader_block_handle(const MultiLeader& multileader) {
    const MLeaderContext& context = *multileader.context;
    if (!context.has_block_contents) return std::nullopt;
    // A handle of 0 names no block, so it counts as absent and the search goes on to the
    // multileader's own references.
    if (context.block_content_handle && *context.block_content_handle != 0)
        return context.block_content_handle;
    const std::optional<Handle> own = multileader.references->block_content_handle;
    if (own && *own != 0) return own;
    return std::nullopt;
}

Insert multileader_block_reference(const MultiLeader& multileader, std::string block_name) {
    const MLeaderContext& context = *multileader.context;
    Insert insert;
    insert.common = multileader.common;
    insert.common.color = multileader_part_colour(context.block_color, multileader.common.color);
    insert.block_name = std::move(block_name);
    insert.normal = usable_normal(context.block_normal);
    insert.insertion = wcs_to_ocs(ocs_frame_from_normal(insert.normal), context.block_location);
    insert.scale_x = usable_factor(context.block_scale[0]);
    insert.scale_y = usable_factor(context.block_scale[1]);
    insert.scale_z = usable_factor(context.block_scale[2]);
    insert.rotation = usable_angle(context.block_rotation);
    return insert;
}

void place_multileader(MultiLeader& multileader, const Matrix4& m) {
    MLeaderContext& context = *multileader.context;
    // The block content's placement, carried as a reference's is, from the values before the move.
    Insert block = multileader_block_reference(multileader, std::string());
    // This Insert is a carrier for the placement, which is also why its block name is empty.
    block.common = EntityCommon{};
    kind_transform(block, m);
    // The doglegs as vectors, so that their lengths follow the matrix along their own direction.
    std::vector<Vector3> doglegs;
    // One vector for each root, in the same order: the loop after the transform pairs them by
    // index, so it relies on the transform keeping the number and order of the roots.
    doglegs.reserve(context.roots.size());
    for (const MLeaderRoot& root : context.roots)
        doglegs.push_back(transform_free_vector(m, root.landing_distance * root.direction));
    const double factor = transform_length_factor(m);

    kind_transform(multileader, m);

    for (std::size_t i = 0; i < context.roots.size(); ++i) {
        MLeaderRoot& root = context.roots[i];
        // The moved vector gives both values: a distance of 8 along X under a matrix that doubles
        // X becomes (16, 0, 0), so direction (1, 0, 0) and distance 16.
        const double length = vector3_length(doglegs[i]);
        if (std::isfinite(length) && length > 0.0) {
            root.direction = doglegs[i] / length;
            root.landing_distance = length;
        } else {
            // A zero vector has no direction to measure along and cannot be divided by its length,
            // so the direction is left alone and the distance takes the matrix's general length
            // factor.
            root.landing_distance = root.landing_distance * factor;
        }
    }
    context.text_width = context.text_width * factor;
    // The way back from object to world coordinates needs the frame of the moved normal, because
    // the transformed insertion point is expressed in that frame.
    context.block_location = ocs_to_wcs(ocs_frame_from_normal(block.normal), block.insertion);
    context.block_normal = block.normal;
    context.block_scale = {block.scale_x, block.scale_y, block.scale_z};
    context.block_rotation = block.rotation;
}

}  // namespace cad
