#pragma once
// The model-space pass of a walk on a work pool. Runs of consecutive entities are drawn at the same
// time, each into a recording scene of its own; the recordings are then taken into the walk in the
// order of the pass, with their layer rows, text positions, fill vertices and anchor ordinals moved
// to where the walk has got to: the calling thread decides, run after run, whether a recording is
// taken and where its records go, and the pool copies the taken runs' records to their places while
// it draws the next round. A run's segments are drawn instead straight into a slot of the walk's
// segment array past its end, sized by the estimate of its entities, when that holds them: once
// taken they are where they belong, or are moved down there. A recording is taken only when the
// walk would have drawn the same run the same way: every room test it made still fits the walk's
// budget, and the hatch work and block copies it spent are still left to the walk. Any other run is
// drawn again on the walk itself, one entity after the other, so the scene is always the one a walk
// on one thread makes.

#include <cstdint>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

struct SceneCapacity;
struct ScenePassPlan;

// One entity of the model-space pass: drawn at depth 0, and `drawable` set when it shows something
// (a hatch that added a segment or a fill, or any kind but BLOCK and ENDBLK); null is passed over.
void emit_model_space_entity(DisplayScene& scene, const Entity* entity, bool& drawable);

// What an entity weighs, in segments' worth: 1, its estimated segments, curves and fill vertices,
// and SCENE_TEXT_WEIGHT for each text it is expected to make; a hatch SCENE_HATCH_WEIGHT and
// SCENE_EDGE_WEIGHT for each boundary edge.
inline constexpr std::uint64_t SCENE_TEXT_WEIGHT = 16;
inline constexpr std::uint64_t SCENE_HATCH_WEIGHT = 64;
inline constexpr std::uint64_t SCENE_EDGE_WEIGHT = 8;
// What an entity weighs, given the capacity estimate of it.
std::uint64_t scene_entity_weight(const Entity& entity, const SceneCapacity& capacity);
// Weights of the runs drawn at the same time: a run ends once its entities weigh this much.
inline constexpr std::uint64_t SCENE_RUN_WEIGHT = 4096;
// A pass lighter than this, with each entity counted at most SCENE_RUN_WEIGHT (one entity's work is
// not shared out), is drawn on the calling thread alone. Measured on the scene of corpus drawings and
// generated drawings at 2 and 8 threads, with the records copied while the next round is drawn:
// passes of 6 000 (example_2000, whose work is one polyline of 3600 bulged vertices) and 23 000 (a
// small line-work drawing) were slower on the pool, one of 32 000 (a small wiring drawing) about
// even, and from 53 000 (Dynblocks.dwg, 2.5 times as fast) up every pass gained.
inline constexpr std::uint64_t SCENE_POOL_MIN_WEIGHT = 32768;
// Runs drawn at the same time, per thread of the pool.
inline constexpr std::uint64_t SCENE_RUNS_PER_THREAD = 2;

// The model-space pass of `plan` (see `plan_scene_pass`) on `pool`, or on the calling thread alone
// when the pass weighs less than `min_weight` (`ScenePassPlan::pool_weight`); the scene and
// `drawable` end as `emit_model_space_entity` over each of the plan's entities in order leaves them.
// The scene's own budgets hold for the recordings together: each run of one round gets its share of
// what is left.
void emit_model_space_on_pool(DisplayScene& scene, const ScenePassPlan& plan, platform::WorkPool& pool,
                              bool& drawable, std::uint64_t min_weight = SCENE_POOL_MIN_WEIGHT);

}  // namespace cad
