#pragma once
// Decoders of subdivision meshes (MESH) and point clouds (POINTCLOUD, POINTCLOUDEX). A mesh becomes
// a `Mesh`: vertices, faces as index lists and edges with their creases. The point clouds are
// nested kinds of `ExtendedEntity` built here; their values are stored as decoded.
//
// Reading rules: values from the main stream, texts by the text rule, handles by the handle
// rule. Every count is clamped to 0..DWG_MAX_MESH_ITEMS and to what the remaining bits can hold.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/geometry/matrix.h"
#include "core/model/entities/modeler.h"
#include "core/model/entities/polylines.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

// The most vertices, faces, indices, edges, creases, file names, boundaries, items or points one
// record gives; also the largest face data size of a mesh.
inline constexpr std::uint32_t DWG_MAX_MESH_ITEMS = 100000;

// A decoded MESH record.
struct DecodedMesh {
    std::vector<Point3> vertices;
    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    std::vector<double> creases;  // in edge order
    std::int32_t subdivision_level = 0;
    std::int32_t trailing_value = 0;
    std::int16_t version = 0;
    bool blend_crease = false;
};

Result<DecodedMesh> decode_mesh(DwgStreamSet& streams);
Result<PointCloudEntity> decode_point_cloud(DwgStreamSet& streams, DwgVersion version);
Result<PointCloudExEntity> decode_point_cloud_ex(DwgStreamSet& streams);

// The `Mesh` of a decoded record: the creases folded into the edges.
Mesh dwg_build_mesh(DecodedMesh&& decoded, EntityCommon&& common);

Result<Entity> dwg_mesh_arm(DwgStreamSet& streams, EntityCommon&& common, const DwgEntityArmContext& context);
Result<Entity> dwg_point_cloud_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context);
Result<Entity> dwg_point_cloud_ex_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context);

}  // namespace cad
