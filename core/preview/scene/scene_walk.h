#pragma once
// One walk over a document: layer rows, the model-space pass in draw order and the fallback to the
// other blocks; and the draw order of a block's entities by its sort table.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/document.h"
#include "core/model/name_key.h"
#include "core/model/sort_entities_table.h"
#include "core/platform/handle_hash.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_parallel.h"

namespace cad {

struct ExternalReferences;

// The colour of a layer (or of a colour value read as a layer's): an index 1..255 through the
// palette, a true colour as is, anything else white.
std::uint32_t layer_colour(const EntityColor& colour);

// The scene flags of a layer: 1 off, 2 frozen, 4 locked.
std::uint32_t layer_flags(const LayerRecord& layer);

// The sort table of each block that has one (see `BlockSortTables`): among the tables naming a
// block, the one its extension dictionary names "ACAD_SORTENTS", else the one of least handle.
BlockSortTables build_block_sort_tables(const Document& document);

// The draw order of a block's entity list under the block's sort table: each entity's key is the
// sort handle the table gives it, or its own handle when the table gives none (a key of 0 sorts
// last); entities are drawn in ascending key order, those of equal keys in stored order. Without a
// table (null) the stored order holds. Returns `handles` itself when it is in that order already,
// else `scratch` filled with them in that order; a handle that names no entity keeps its place in
// the keys as any other.
std::span<const Handle> draw_order_by_sort_table(const SortEntitiesTable* table,
                                                 std::span<const Handle> handles,
                                                 std::vector<Handle>& scratch);

// The sort table of a block, or null.
const SortEntitiesTable* block_sort_table(const BlockSortTables* tables, Handle block);

// What the draw ordering and the image walk share.
struct SortWalkContext {
    std::vector<Handle> block_stack;
    const Document* document = nullptr;
    const BlockSortTables* sort_tables = nullptr;
    // The references and frames of each block already ordered in this walk.
    HandleMap<std::vector<Handle>> block_orders;
    std::uint64_t visit_count = 0;
    std::uint64_t ole_frame_count = 0;
    bool stopped = false;
};

// The INSERT and OLE2FRAME entities among `handles`, in draw order: those of each owner block
// together, the owners in the order first met, each owner's in its draw order
// (`draw_order_by_sort_table` under the owner's table).
std::vector<Handle> order_by_sort_table(const SortWalkContext& context, std::span<const Handle> handles);

// What a walk over a list of entities is expected to emit: an estimate from the kinds and their
// vertex counts, used to size the scene arrays once instead of growing them step by step.
struct SceneCapacity {
    std::uint64_t segments = 0;
    std::uint64_t texts = 0;
    std::uint64_t text_units = 0;
    // Solid fills and their vertices (separators included).
    std::uint64_t fills = 0;
    std::uint64_t fill_vertices = 0;
    // Circles, arcs and ellipses kept as curve records.
    std::uint64_t curves = 0;
};

// The estimate of lists and entities of one document; a block's contents are estimated once (a
// block met again while its own estimate is under way counts as empty, which also ends
// self-reference). Each count stops at 2^40 instead of wrapping.
class SceneCapacityEstimator {
public:
    // `curves`: circles, arcs and ellipses are kept as curve records (see `SceneWalkOptions::curves`).
    explicit SceneCapacityEstimator(const Document& document, bool curves = false)
        : document_(document), curves_(curves) {}

    SceneCapacity of_list(std::span<const Handle> handles, std::uint64_t depth = 0);
    SceneCapacity of_entity(const Entity& entity, std::uint64_t depth = 0);

private:
    SceneCapacity of_block(std::string_view name, std::uint64_t depth);

    const Document& document_;
    bool curves_ = false;
    HandleMap<SceneCapacity> blocks_;
    // The block of the name met last: references to one block usually come in long rows, and
    // looking a name up hashes and compares it whatever its case.
    std::string_view last_name_;
    const BlockRecord* last_block_ = nullptr;
    bool has_last_ = false;
};

SceneCapacity estimate_scene_capacity(const Document& document, std::span<const Handle> handles,
                                      bool curves = false);

// One run of the model-space pass on a pool: consecutive entities drawn into a recording of their
// own, and what they are expected to draw (which sizes the recording, its segments the slot they are
// drawn into).
struct ScenePassRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    SceneCapacity capacity;
};

// The model-space pass worked out before it is drawn, each entity looked up once for all of it.
struct ScenePassPlan {
    // The entity of each handle, null where a handle names none.
    std::vector<const Entity*> entities;
    // The capacity estimate of the whole pass.
    SceneCapacity capacity;
    // The runs, one after the other over all the handles: a run ends once its entities weigh the run
    // weight (`scene_entity_weight`, 1 for a handle that names no entity), or where a piece ends.
    std::vector<ScenePassRun> runs;
    // The pass's weight with each entity counted at most SCENE_RUN_WEIGHT (one entity's work is not
    // shared out) and a handle that names no entity 1: what SCENE_POOL_MIN_WEIGHT is compared with.
    std::uint64_t pool_weight = 0;
};

// Handles per piece of `plan_scene_pass`.
inline constexpr std::size_t SCENE_PLAN_PIECE = 4096;

// The plan of the pass over `handles`, worked out in pieces of SCENE_PLAN_PIECE on `pool` (on the
// calling thread when null), each piece with an estimator of its own, while `beside` runs as one more
// job of the same call. The estimate is that of `estimate_scene_capacity` but for blocks that refer
// to themselves, which may count differently (it sizes arrays only).
ScenePassPlan plan_scene_pass(const Document& document, std::span<const Handle> handles,
                              platform::WorkPool* pool, const std::function<void()>& beside,
                              bool curves = false, std::uint64_t run_weight = SCENE_RUN_WEIGHT);

// Reserves the estimated capacity, with at most half of the scene budget for all arrays together
// (an estimate through nested or gridded references can be far above what the expansion budget
// lets through; reserved memory that is never written is not touched).
void reserve_scene_capacity(DisplayScene& scene, const SceneCapacity& capacity);

// What one walk may spend and where it runs.
// Layer names by their key (`name_key`).
using LayerKeySet = std::unordered_set<std::string, NameKeyHash, NameKeyEqual>;

struct SceneWalkOptions {
    std::uint64_t budget_bytes = SCENE_BUDGET_BYTES;
    // The chord error allowed to bulge arcs (see `DisplayScene::chord_tolerance`).
    double chord_tolerance = 0.0;
    // Circles, arcs and ellipses kept as curve records (see `DisplayScene::keep_curves`); the tests
    // that compare a curve with its segments turn it off.
    bool curves = true;
    std::uint64_t hatch_work = HATCH_WORK_BUDGET;
    std::uint64_t expansion_budget = BLOCK_EXPANSION_BUDGET;
    // The pool the model-space pass draws on; the pass runs on the calling thread alone when it is
    // null or has one thread. The result is the same either way.
    platform::WorkPool* pool = nullptr;
    // The least weight of a model-space pass drawn on the pool (see SCENE_POOL_MIN_WEIGHT).
    std::uint64_t pool_min_weight = SCENE_POOL_MIN_WEIGHT;
    // The weight at which a run of the pass on the pool ends (see SCENE_RUN_WEIGHT).
    std::uint64_t pool_run_weight = SCENE_RUN_WEIGHT;
    // The drawing's file (UTF-8), beside which the pictures of IMAGE entities are looked for.
    std::string_view drawing_path;
    // The block drawn in place of model space (a layout's); no fallback to other blocks follows it.
    const BlockRecord* block = nullptr;
    // The handles, in ascending order, of the VIEWPORT entities of that block whose frame is drawn.
    const std::vector<std::uint64_t>* viewport_frames = nullptr;
    // The external references of the drawing and the drawings they read; null: none is loaded, and
    // each external reference draws as unresolved.
    const ExternalReferences* references = nullptr;
    // The layers whose entities of the walked block are left out, with all they place (a layout
    // viewport's frozen layers); null or empty: none.
    const LayerKeySet* skipped_layers = nullptr;
};

// One walk with the given clip box; bulge arcs keep their chord error within `chord_tolerance`
// when it is positive (see `DisplayScene::chord_tolerance`).
SceneBuildResult build_display_scene(const Document& document, const SceneClipBox& clip_box,
                                     std::uint64_t budget_bytes = SCENE_BUDGET_BYTES,
                                     double chord_tolerance = 0.0);
SceneBuildResult build_display_scene(const Document& document, const SceneClipBox& clip_box,
                                     const SceneWalkOptions& options);

}  // namespace cad
