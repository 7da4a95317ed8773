#pragma once
// 3DSOLID, REGION, BODY and the surfaces: the edges of their ACIS data (SAT or SAB) projected on the
// drawing plane (x, y), each edge once: straight edges, arcs in the scene's usual steps and B-spline
// edges through the geometry kernel's sampling.

#include <cstdint>

#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The most modeler data (SAT text or SAB bytes) one body may hold to be drawn: its model costs
// about fifteen times its data while it is read.
inline constexpr std::uint64_t MODELER_DRAW_BYTES_LIMIT = std::uint64_t{16} << 20;
// A body drawn as a block's copy spends one unit of the walk's block expansion budget for this many
// bytes of its data: placing the copy reads and writes its data, and drawing it reads them again, so
// that the copies of one walk read at most 32 MiB of bodies.
inline constexpr std::uint64_t MODELER_BYTES_PER_EXPANSION_UNIT = 8;

// The ACIS data of the modeler kinds; none for other kinds.
const AcisBody* modeler_body_of(const Entity& entity);

// The bytes of a body's data (SAB when binary, else SAT).
std::uint64_t modeler_data_bytes(const AcisBody& body);

// The edges of one body; `depth` above 0 is a block's copy.
void emit_modeler_edges(DisplayScene& scene, const SceneTransform& transform, const AcisBody& body,
                        std::uint64_t depth);

}  // namespace cad
