#pragma once
// The polyline family: LWPOLYLINE with its inline vertices, the four POLYLINE headers (2D, 3D,
// polygon mesh, polyface mesh) and the VERTEX records that the builder files under their owner and
// joins to the header after every record is decoded.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/dwg/object_reader/entity_arm.h"
#include "core/dwg/object_reader/object_record.h"
#include "core/model/entities/polylines.h"
#include "core/model/read_error.h"
#include "core/model/versions.h"

namespace cad {

struct DecodedLwPolyline {
    std::uint16_t flags = 0;
    double constant_width = 0.0;
    double elevation = 0.0;
    double thickness = 0.0;
    Vector3 normal{0.0, 0.0, 1.0};
    std::vector<LwVertex> vertices;
};

struct DecodedPolyline2D {
    std::uint16_t flags = 0;
    std::uint16_t curve_type = 0;
    double start_width = 0.0;
    double end_width = 0.0;
    double thickness = 0.0;
    double elevation = 0.0;
    Vector3 extrusion{0.0, 0.0, 1.0};
    std::int32_t owned_count = 0;
    DwgOwnedHandles owned;
};

struct DecodedPolyline3D {
    std::uint8_t spline_flags = 0;
    std::uint8_t closed_flags = 0;
    std::int32_t owned_count = 0;
    DwgOwnedHandles owned;
};

struct DecodedPolylineMesh {
    std::uint16_t flags = 0;
    std::uint16_t curve_type = 0;
    std::uint16_t m_count = 0;
    std::uint16_t n_count = 0;
    std::uint16_t m_density = 0;
    std::uint16_t n_density = 0;
    std::int32_t owned_count = 0;
    DwgOwnedHandles owned;
};

struct DecodedPolylinePface {
    std::uint16_t vertex_count = 0;
    std::uint16_t face_count = 0;
    std::int32_t owned_count = 0;
    DwgOwnedHandles owned;
};

struct DecodedVertex2D {
    Handle handle = 0;
    Point3 point;
    double start_width = 0.0;
    double end_width = 0.0;
    double bulge = 0.0;
    double tangent_direction = 0.0;
    std::int32_t id = 0;
    std::uint8_t flags = 0;
};

// VERTEX_3D, VERTEX_MESH and VERTEX_PFACE.
struct DecodedVertex3D {
    Handle handle = 0;
    Point3 point;
    std::uint8_t flags = 0;
};

struct DecodedPfaceFace {
    Handle handle = 0;
    std::array<std::int16_t, 4> indices{0, 0, 0, 0};
};

// A VERTEX record filed under its owner: the 2D form alone, the other two with the record's
// common data.
struct DwgVertexRecord {
    struct Vertex3D {
        EntityCommon common;
        DecodedVertex3D vertex;
    };
    struct Face {
        EntityCommon common;
        DecodedPfaceFace face;
    };
    std::variant<DecodedVertex2D, Vertex3D, Face> form;
};

// The record's own handle, whatever its form.
Handle dwg_vertex_record_handle(const DwgVertexRecord& record);

// A POLYLINE header kept apart until its vertices are joined, with the records it names.
struct DwgHeldPolyline {
    Handle handle = 0;
    Entity polyline;
    DwgOwnedHandles owned;
};

// `ac1015_or_later`: the file is not of the R13R14 family; `raw_points` forces every point to 2RD.
Result<DecodedLwPolyline> decode_lwpolyline(DwgStreamSet& streams, bool ac1015_or_later, bool raw_points);
Result<DecodedPolyline2D> decode_polyline_2d(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedPolyline3D> decode_polyline_3d(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedPolylineMesh> decode_polyline_mesh(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedPolylinePface> decode_polyline_pface(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedVertex2D> decode_vertex_2d(DwgStreamSet& streams, DwgFormatFamily family);
Result<DecodedVertex3D> decode_vertex_3d(DwgStreamSet& streams);
Result<DecodedPfaceFace> decode_vertex_pface_face(DwgStreamSet& streams);

// The curve type a POLYLINE keeps: 5, 6 and 8 stay, every other value becomes 0.
std::uint8_t dwg_polyline_curve_type(std::uint16_t value);

// The LWPOLYLINE of a decoded record, as its arm builds it.
LwPolyline dwg_build_lwpolyline(DecodedLwPolyline&& decoded, EntityCommon&& common);

// The arms of the kinds.
Result<Entity> dwg_lwpolyline_arm(DwgStreamSet& streams, EntityCommon&& common,
                                  const DwgEntityArmContext& context);
Result<Entity> dwg_polyline_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context);
Result<Entity> dwg_polyline_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context);
Result<Entity> dwg_polyline_mesh_arm(DwgStreamSet& streams, EntityCommon&& common,
                                     const DwgEntityArmContext& context);
Result<Entity> dwg_polyline_pface_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context);

// The header arms that also give the records the header names behind its fields: its VERTEX
// records and its SEQEND.
Result<Entity> dwg_polyline_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context, DwgOwnedHandles& owned);
Result<Entity> dwg_polyline_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                   const DwgEntityArmContext& context, DwgOwnedHandles& owned);
Result<Entity> dwg_polyline_mesh_arm(DwgStreamSet& streams, EntityCommon&& common,
                                     const DwgEntityArmContext& context, DwgOwnedHandles& owned);
Result<Entity> dwg_polyline_pface_arm(DwgStreamSet& streams, EntityCommon&& common,
                                      const DwgEntityArmContext& context, DwgOwnedHandles& owned);

// The vertex arms: the record's own handle goes into the decoded vertex; the 2D form drops the
// common data.
using DwgVertexArm = Result<DwgVertexRecord> (*)(DwgStreamSet& streams, EntityCommon&& common,
                                                 const DwgEntityArmContext& context);
Result<DwgVertexRecord> dwg_vertex_2d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext& context);
Result<DwgVertexRecord> dwg_vertex_3d_arm(DwgStreamSet& streams, EntityCommon&& common,
                                          const DwgEntityArmContext& context);
Result<DwgVertexRecord> dwg_vertex_pface_face_arm(DwgStreamSet& streams, EntityCommon&& common,
                                                  const DwgEntityArmContext& context);

// Joins the vertex records filed under a POLYLINE header to it, by the header's kind: 2D vertices
// to a `Polyline2D`, 3D vertices to a `Polyline3D` and a `PolygonMesh`, 3D vertices and faces to a
// `PolyfaceMesh`; records of another form are dropped, and other kinds stay unchanged.
void dwg_join_polyline_vertices(Entity& polyline, std::vector<DwgVertexRecord>&& records);

}  // namespace cad
