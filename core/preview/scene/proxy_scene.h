#pragma once
// Proxy graphics in the scene: ACAD_PROXY_ENTITY and the other entities of classes the readers keep
// without a kind of their own draw the graphics they carry (lines, polylines, circles, arcs,
// polygons, meshes, shells, texts and fills), with the stream's colour, layer, line weight and fill
// changes. An entity without graphics draws nothing.

#include <cstdint>
#include <span>

#include "core/geometry/matrix.h"
#include "core/model/entity.h"
#include "core/model/proxy_graphics_texts.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// A block's copy of graphics spends one unit of the walk's block expansion budget for this many
// bytes of them.
inline constexpr std::uint64_t PROXY_GRAPHICS_BYTES_PER_EXPANSION_UNIT = 256;
// The entity's graphics drawn; `depth` above 0 is a block's copy.
void emit_proxy_graphics(DisplayScene& scene, const SceneTransform& transform, const Entity& entity,
                         std::uint64_t depth);

// A block's copy of a proxy kind: its graphics placed by `m` (nothing for an entity without them).
void place_proxy_graphics(Entity& copy, const Matrix4& m);

}  // namespace cad
