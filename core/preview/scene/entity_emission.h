#pragma once
// One entity into scene records: visibility, colour, layer row and line weight, the text anchor,
// the emitter of its kind, and culling against the walk's clip box.

#include <cstdint>

#include "core/model/entity.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// Deepest block level still drawn (model space is 0).
inline constexpr std::uint64_t SCENE_MAX_DEPTH = 32;

void emit_scene_entity(DisplayScene& scene, const Entity& entity, const SceneTransform& transform,
                       std::uint64_t depth);

// The copies of the block that `placement` (a reference, or the placement of a dimension's, table's or
// multileader's block) names, drawn one level below `depth`: line work and solid fills of a copy
// that only turns, moves and scales evenly are mapped from the block's geometry, drawn once per
// walk; every other copy is transformed and drawn. The copies end once the scene can hold nothing
// more, and that is told as block contents left out. Attributes are the caller's.
void emit_block_copies(DisplayScene& scene, const Insert& placement, const SceneTransform& transform,
                       std::uint64_t depth);

// The same for a block already looked up in the drawing walked (an external reference's block draws
// the referenced drawing's model space this way): nothing when the block is being drawn already.
void emit_block_entities(DisplayScene& scene, const Insert& placement, const BlockRecord& block,
                         const SceneTransform& transform, std::uint64_t depth);

// The colour an entity draws with, given its layer's colour.
std::uint32_t entity_colour(const EntityColor& colour, std::uint32_t layer_colour_value);

// The line weight an entity draws with (1/100 mm): explicit weights as given, everything else 25.
std::int32_t entity_line_weight(const LineWeight& own, const LayerRecord* layer);

}  // namespace cad
