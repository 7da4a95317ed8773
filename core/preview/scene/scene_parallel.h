#pragma once
// The model-space pass of a walk on a work pool. Runs of consecutive entities are drawn at the
// same time, each into a recording scene of its own; the recordings are then taken into the walk
// in stored order, with their layer rows, text positions, fill vertices and anchor ordinals moved
// to where the walk has got to. A recording is taken only when the walk would have drawn the same
// run the same way: every room test it made still fits the walk's budget, and the hatch work and
// block copies it spent are still left to the walk. Any other run is drawn again on the walk
// itself, one entity after the other, so the scene is always the one a walk on one thread makes.

#include <cstdint>
#include <span>

#include "core/model/document.h"
#include "core/preview/scene/display_snapshot.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

// One entity of the model-space pass: drawn at depth 0, and `drawable` set when it shows something
// (a hatch that added a segment or a fill, or any kind but BLOCK and ENDBLK). A handle that names
// no entity is passed over.
void emit_model_space_entity(DisplayScene& scene, Handle handle, bool& drawable);

// Weights of the runs drawn at the same time: a run ends once its entities weigh this much.
inline constexpr std::uint64_t SCENE_RUN_WEIGHT = 512;
// Runs drawn at the same time, per thread of the pool.
inline constexpr std::uint64_t SCENE_RUNS_PER_THREAD = 4;

// The model-space pass over `handles` on `pool`; the scene and `drawable` end as
// `emit_model_space_entity` over each handle in order leaves them. The scene's own budgets hold
// for the recordings together: each run of one round gets its share of what is left.
void emit_model_space_on_pool(DisplayScene& scene, std::span<const Handle> handles, platform::WorkPool& pool,
                              bool& drawable);

}  // namespace cad
