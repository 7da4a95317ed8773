#pragma once
// The entity arms of the simple geometry kinds: each decodes its record (entities/geometry.h),
// builds the model's entity around the decoded values and gives it the record's common part.
// RAY and XLINE, SOLID and TRACE share a decoder but have an arm each, so that the registry row
// alone says which kind a record becomes.

#include "core/dwg/object_reader/entity_arm.h"

namespace cad {

Result<Entity> dwg_point_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_line_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);
Result<Entity> dwg_circle_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_arc_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);
Result<Entity> dwg_ellipse_arm(DwgStreamSet& streams, EntityCommon&& common,
                               const DwgEntityArmContext& context);
Result<Entity> dwg_ray_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);
Result<Entity> dwg_xline_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_solid_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_trace_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_3dface_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_shape_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);
Result<Entity> dwg_spline_arm(DwgStreamSet& streams, EntityCommon&& common,
                              const DwgEntityArmContext& context);
Result<Entity> dwg_helix_arm(DwgStreamSet& streams, EntityCommon&& common,
                             const DwgEntityArmContext& context);

}  // namespace cad
