#pragma once
// The annotation kinds in the scene: DIMENSION and ACAD_TABLE draw the anonymous block they name,
// expanded like a block reference (a table without a usable block draws its grid and cell texts
// from its rows and columns); LEADER draws its vertices and its arrowhead; MULTILEADER draws its
// leader lines with their arrowheads, its doglegs and its content from its context data. Each runs
// as the emitter of its kind inside `emit_scene_entity`, which has set the colour, layer row and
// line weight and culls what it adds.

#include <cstdint>
#include <optional>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/model/entity.h"
#include "core/platform/handle_hash.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad {

// The block and text-style records by the handle of the record, for the references that name a
// record by handle (a multileader's content and text style, arrow blocks). A walk builds it once;
// a handle held by two records names the first.
struct SceneRecordIndex {
    HandleMap<const BlockRecord*> blocks;
    HandleMap<const TextStyleRecord*> text_styles;
};

SceneRecordIndex build_scene_record_index(const Document& document);

// The record of a handle: through the walk's index, or by a search of the table for a scene
// without one. Null for handle 0 and for a handle that names no record.
const BlockRecord* scene_block_by_handle(const DisplayScene& scene, Handle handle);
const TextStyleRecord* scene_text_style_by_handle(const DisplayScene& scene, Handle handle);

// Expands `placement` as the entity emission expands a block reference at `depth`: its block's
// copies one level down, under the walk's expansion budget, taking the placement's layer, colour
// and line weight where they are on layer 0 or by block. False when the block does not exist.
bool expand_block_placement(DisplayScene& scene, const Insert& placement, const SceneTransform& transform,
                            std::uint64_t depth);

// The emitters of the four kinds at `depth`.
void emit_dimension(DisplayScene& scene, const SceneTransform& transform, const Dimension& dimension,
                    std::uint64_t depth);
void emit_table(DisplayScene& scene, const SceneTransform& transform, const Table& table,
                std::uint64_t depth);
void emit_leader(DisplayScene& scene, const SceneTransform& transform, const Leader& leader,
                 std::uint64_t depth);
void emit_multileader(DisplayScene& scene, const SceneTransform& transform, const MultiLeader& multileader,
                      std::uint64_t depth);

// A copy of a dimension or a multileader inside a placed block, carried by the block's matrix `m`
// with the placement of its own content (see `place_dimension_block`, `place_multileader`); none
// for any other kind, which the block expansion places as it places every kind.
std::optional<Entity> place_annotation_copy(const Entity& entity, const Matrix4& m);

// A filled polygon of the scene (a closed ring of at least three points, mapped by `transform`) in
// the current colour and layer row; nothing when a point maps out of range or the budget is spent.
void emit_scene_polygon_fill(DisplayScene& scene, const SceneTransform& transform, const Point3* points,
                             std::size_t count);

// The most vertices of a leader line drawn as a curve through them; a longer one is drawn straight.
// (Each root and each leader line of a multileader spends a unit of the walk's expansion budget.)
inline constexpr std::size_t LEADER_SPLINE_MAX_POINTS = 4096;

}  // namespace cad
