#include "core/preview/scene/scene_parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/page_memory.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

void emit_model_space_entity(DisplayScene& scene, Handle handle, bool& drawable) {
    if (scene.document == nullptr) return;
    const Entity* entity = entity_by_handle(*scene.document, handle);
    if (entity == nullptr) return;
    const EntityKind kind = entity->kind();
    const std::size_t segments_before = scene.segments.size();
    const std::size_t fills_before = scene.fills.size();
    emit_scene_entity(scene, *entity, SceneTransform{}, 0);
    if (kind == EntityKind::Hatch) {
        if (scene.segments.size() > segments_before || scene.fills.size() > fills_before) drawable = true;
    } else if (kind != EntityKind::Block && kind != EntityKind::BlockEnd) {
        drawable = true;
    }
}

namespace {

// About how much drawing an entity costs, in segments' worth: the segments and texts the walk's
// capacity estimate expects of it (through its block's contents for a reference), and the boundary
// edges of a hatch. At most 2^45, so sums over any pass stay far from wrapping.
std::uint64_t entity_weight(const Entity& entity, SceneCapacityEstimator& estimator) {
    if (entity.kind() == EntityKind::Hatch) {
        std::uint64_t edges = 0;
        for (const HatchBoundaryPath& path : std::get<Hatch>(entity).boundary_paths)
            edges += path.edges.size();
        return SCENE_HATCH_WEIGHT +
               SCENE_EDGE_WEIGHT * std::min<std::uint64_t>(edges, std::uint64_t{1} << 40);
    }
    const SceneCapacity capacity = estimator.of_entity(entity);
    return 1 + capacity.segments + SCENE_TEXT_WEIGHT * capacity.texts;
}

// The least a thread of the pool is given to make present of the walk's segment array (1 MiB).
constexpr std::uint64_t PARALLEL_PREFAULT_BYTES = std::uint64_t{1} << 20;

// One run of the pass drawn into a scene of its own.
struct RunRecording {
    std::size_t begin = 0;
    std::size_t end = 0;
    DisplayScene scene;
    std::uint64_t hatch_share = 0;
    std::uint64_t expansion_share = 0;
    bool drawable = false;
    // No room test failed and neither the hatch work nor the block copies ran out.
    bool complete = false;
};

template <class T>
std::uint64_t capacity_bytes(const std::vector<T>& values) {
    return static_cast<std::uint64_t>(values.capacity()) * sizeof(T);
}

// Empties a recording for its next run. The storage of its large arrays is kept, so that a worker
// draws into memory it has already touched instead of growing fresh arrays every round; when it is
// more than the next run's byte share, it is let go, so that the recordings never hold more than
// the walk has left.
void clear_recording(RunRecording& run, std::uint64_t byte_share) {
    DisplayScene& scene = run.scene;
    std::vector<SceneTextAnchor> text_anchors = std::move(scene.text_anchors);
    std::vector<SceneSegment> segments = std::move(scene.segments);
    std::vector<SceneText> texts = std::move(scene.texts);
    std::vector<std::uint16_t> text_pool = std::move(scene.text_pool);
    std::vector<SceneFill> fills = std::move(scene.fills);
    std::vector<SceneFillVertex> fill_vertices = std::move(scene.fill_vertices);
    scene = DisplayScene{};
    run.drawable = false;
    run.complete = false;
    const std::uint64_t kept = capacity_bytes(text_anchors) + capacity_bytes(segments) +
                               capacity_bytes(texts) + capacity_bytes(text_pool) + capacity_bytes(fills) +
                               capacity_bytes(fill_vertices);
    if (kept > byte_share) return;
    text_anchors.clear();
    segments.clear();
    texts.clear();
    text_pool.clear();
    fills.clear();
    fill_vertices.clear();
    scene.text_anchors = std::move(text_anchors);
    scene.segments = std::move(segments);
    scene.texts = std::move(texts);
    scene.text_pool = std::move(text_pool);
    scene.fills = std::move(fills);
    scene.fill_vertices = std::move(fill_vertices);
}

void record_run(RunRecording& run, const DisplayScene& walk, std::span<const Handle> handles,
                std::uint64_t byte_share) {
    clear_recording(run, byte_share);
    DisplayScene& scene = run.scene;
    scene.clip_box = walk.clip_box;
    scene.document = walk.document;
    scene.budget_bytes = byte_share;
    scene.chord_tolerance = walk.chord_tolerance;
    scene.ole_frames_placed = walk.ole_frames_placed;
    scene.hatch_work_left = run.hatch_share;
    scene.expansion_budget = run.expansion_share;
    scene.base_layer_index = &walk.layer_index;
    scene.base_layer_rows = static_cast<std::uint32_t>(walk.layers.size());
    for (std::size_t i = run.begin; i < run.end; ++i)
        emit_model_space_entity(scene, handles[i], run.drawable);
    run.complete = !scene.losses.budget_spent && scene.hatch_work_left != 0 && scene.expansion_budget != 0 &&
                   scene.images.empty() && scene.image_placements.empty() && scene.placement_images.empty();
}

// Room for `extra` more elements, grown as one element at a time would grow the array (see
// `grow_scene_array`), so that taking a recording costs no more memory than drawing it.
template <class T>
void reserve_scene_append(std::vector<T>& values, std::size_t extra, std::uint64_t budget_bytes) {
    const std::uint64_t need = static_cast<std::uint64_t>(values.size()) + extra;
    std::uint64_t capacity = values.capacity();
    if (need <= capacity) return;
    const std::uint64_t most = budget_bytes / sizeof(T);
    while (capacity < need) {
        if (capacity >= most) {
            capacity = need;
            break;
        }
        std::uint64_t next = capacity < 8 ? 16 : 2 * capacity;
        if (next > most / 2) next = most;
        capacity = next;
    }
    values.reserve(static_cast<std::size_t>(capacity));
}

template <class T>
void reserve_append(std::vector<T>& values, std::size_t extra) {
    const std::size_t need = values.size() + extra;
    if (need > values.capacity()) values.reserve(std::max(need, 2 * values.capacity()));
}

// Layer rows of a recording (those past `base`) moved to the walk's rows.
std::uint32_t walk_row(std::uint32_t row, std::uint32_t base, const std::vector<std::uint32_t>& rows) {
    return row >= base && row - base < rows.size() ? rows[row - base] : row;
}

// Extents grown by all the points that grew `part`, as if they were grown one by one: the least
// and the largest of values taken in one order or another are the same, and so is the sign of a
// zero, since a later zero takes the place of an earlier one in both.
void take_extents(SceneExtents& walk, const SceneExtents& part) {
    walk.min_x = std::fmin(walk.min_x, part.min_x);
    walk.min_y = std::fmin(walk.min_y, part.min_y);
    walk.max_x = std::fmax(walk.max_x, part.max_x);
    walk.max_y = std::fmax(walk.max_y, part.max_y);
}

// Takes a complete recording into the walk; false, with the walk untouched, when the walk would not
// have drawn the run the same way.
bool take_recording(DisplayScene& walk, RunRecording& run) {
    if (!run.complete) return false;
    DisplayScene& part = run.scene;
    // 1. The budgets: every room test of the run within the walk's budget, the hatch work and
    // the copies spent by the run still left (and some over, so that no later test meets zero).
    const std::uint64_t hatch_spent = run.hatch_share - part.hatch_work_left;
    const std::uint64_t copies_spent = run.expansion_share - part.expansion_budget;
    if (!(walk.hatch_work_left > hatch_spent) || !(walk.expansion_budget > copies_spent)) return false;
    const std::uint64_t anchors = part.anchor_counter - 1;
    if (walk.anchor_counter > std::numeric_limits<std::uint64_t>::max() - 1 - anchors) return false;
    const std::uint64_t held = scene_bytes_held(walk);
    if (held > walk.budget_bytes || part.room_peak > walk.budget_bytes - held) return false;

    // 2. The run's new layer rows, in the order it made them.
    std::vector<std::string> names(part.layers.size());
    for (const auto& [name, row] : part.layer_index)
        names[row - part.base_layer_rows] = name;
    std::vector<std::uint32_t> rows;
    rows.reserve(names.size());
    for (std::size_t j = 0; j < names.size(); ++j)
        rows.push_back(intern_scene_layer(walk, names[j], part.layers[j].colour, part.layers[j].flags));
    const std::uint32_t base = part.base_layer_rows;
    bool rows_kept = true;
    for (std::size_t j = 0; j < rows.size(); ++j)
        rows_kept = rows_kept && rows[j] == base + j;
    const auto move_row = [&](std::uint32_t& row) {
        if (!rows_kept) row = walk_row(row, base, rows);
    };

    // 3. The records, moved to the walk's positions.
    const std::uint32_t pool_base = static_cast<std::uint32_t>(walk.text_pool.size());
    const std::uint32_t vertex_base = static_cast<std::uint32_t>(walk.fill_vertices.size());
    const std::uint64_t ordinal_shift = walk.anchor_counter - 1;
    const std::size_t first_segment = walk.segments.size();
    reserve_scene_append(walk.segments, part.segments.size(), walk.budget_bytes);
    // The walk's pages for the run are made present in one request, not a fault at a time.
    platform::prefault_pages(walk.segments.data() + first_segment,
                             part.segments.size() * sizeof(SceneSegment));
    walk.segments.insert(walk.segments.end(), part.segments.begin(), part.segments.end());
    if (!rows_kept) {
        for (std::size_t i = first_segment; i < walk.segments.size(); ++i)
            move_row(walk.segments[i].layer);
    }
    reserve_append(walk.texts, part.texts.size());
    for (SceneText text : part.texts) {
        text.first_unit += pool_base;
        move_row(text.layer);
        walk.texts.push_back(text);
    }
    reserve_append(walk.text_anchors, part.text_anchors.size());
    for (SceneTextAnchor anchor : part.text_anchors) {
        if (anchor.ordinal != 0) anchor.ordinal += ordinal_shift;
        walk.text_anchors.push_back(anchor);
    }
    reserve_append(walk.text_pool, part.text_pool.size());
    walk.text_pool.insert(walk.text_pool.end(), part.text_pool.begin(), part.text_pool.end());
    reserve_append(walk.fills, part.fills.size());
    for (SceneFill fill : part.fills) {
        fill.first_vertex += vertex_base;
        move_row(fill.layer);
        walk.fills.push_back(fill);
    }
    reserve_append(walk.fill_vertices, part.fill_vertices.size());
    walk.fill_vertices.insert(walk.fill_vertices.end(), part.fill_vertices.begin(), part.fill_vertices.end());
    for (const std::uint32_t key : part.text_style_keys) {
        const auto style = part.text_styles.find(key);
        if (style == part.text_styles.end()) continue;
        const std::uint32_t moved = key + pool_base;
        if (walk.text_styles.insert_or_assign(moved, style->second).second)
            walk.text_style_keys.push_back(moved);
    }

    // 4. Extents, losses and what the run spent.
    take_extents(walk.drawn, part.drawn);
    take_extents(walk.content, part.content);
    walk.losses.segments_out_of_range += part.losses.segments_out_of_range;
    walk.losses.texts_out_of_range += part.losses.texts_out_of_range;
    walk.losses.fills_out_of_range += part.losses.fills_out_of_range;
    walk.losses.bulges_as_chords += part.losses.bulges_as_chords;
    walk.hatch_work_left -= hatch_spent;
    walk.expansion_budget -= copies_spent;
    walk.anchor_counter += anchors;
    return true;
}

// What is left of the walk's byte budget.
std::uint64_t bytes_left(const DisplayScene& walk) {
    const std::uint64_t held = scene_bytes_held(walk);
    return held >= walk.budget_bytes ? 0 : walk.budget_bytes - held;
}

// Makes present, on the pool, the pages of the walk's segment array past its end that the complete
// recordings of a round fill when they are taken, as far as the array's capacity reaches.
void prefault_round_on_pool(DisplayScene& walk, const std::vector<std::unique_ptr<RunRecording>>& runs,
                            std::size_t used, platform::WorkPool& pool) {
    std::uint64_t count = 0;
    for (std::size_t r = 0; r < used; ++r) {
        if (runs[r]->complete) count += runs[r]->scene.segments.size();
    }
    std::vector<SceneSegment>& segments = walk.segments;
    count = std::min<std::uint64_t>(count, segments.capacity() - segments.size());
    const std::uint64_t bytes = count * sizeof(SceneSegment);
    if (bytes < PARALLEL_PREFAULT_BYTES) return;
    auto* const start = reinterpret_cast<std::uint8_t*>(segments.data() + segments.size());
    const std::uint64_t pieces =
        std::min<std::uint64_t>(pool.thread_count(), bytes / PARALLEL_PREFAULT_BYTES);
    const std::uint64_t piece = (bytes + pieces - 1) / pieces;
    pool.parallel_for(static_cast<std::size_t>(pieces), [&](std::size_t i) {
        const std::uint64_t begin = i * piece;
        if (begin < bytes)
            platform::prefault_pages(start + begin, static_cast<std::size_t>(std::min(piece, bytes - begin)));
    });
}

}  // namespace

bool scene_pass_worth_the_pool(const Document& document, std::span<const Handle> handles,
                               SceneCapacityEstimator& estimator, std::uint64_t min_weight) {
    std::uint64_t weight = 0;
    for (const Handle handle : handles) {
        const Entity* entity = entity_by_handle(document, handle);
        weight += entity != nullptr ? std::min(entity_weight(*entity, estimator), SCENE_RUN_WEIGHT) : 1;
        if (weight >= min_weight) return true;
    }
    return false;
}

void emit_model_space_on_pool(DisplayScene& scene, std::span<const Handle> handles, platform::WorkPool& pool,
                              bool& drawable, std::uint64_t min_weight) {
    const std::size_t count = handles.size();
    std::size_t position = 0;
    const auto rest_alone = [&] {
        for (; position < count; ++position)
            emit_model_space_entity(scene, handles[position], drawable);
    };
    // A walk whose budgets are spent, or that places pictures, goes on one entity at a time; so
    // does a pass too light for the pool to pay.
    const auto alone = [&scene] {
        return scene.document == nullptr || !scene.ole_frames_placed || scene.losses.budget_spent ||
               scene.hatch_work_left == 0 || scene.expansion_budget == 0 ||
               scene.budget_bytes > SCENE_BUDGET_BYTES;
    };
    if (alone()) return rest_alone();
    SceneCapacityEstimator estimator(*scene.document);
    if (!scene_pass_worth_the_pool(*scene.document, handles, estimator, min_weight)) return rest_alone();
    // The recordings, kept from round to round.
    const std::size_t round_runs =
        static_cast<std::size_t>(std::max<std::uint64_t>(2, pool.thread_count() * SCENE_RUNS_PER_THREAD));
    std::vector<std::unique_ptr<RunRecording>> runs;
    while (position < count) {
        if (alone()) {
            rest_alone();
            break;
        }
        // 1. The runs of this round.
        std::size_t used = 0;
        while (position < count && used < round_runs) {
            if (used == runs.size()) runs.push_back(std::make_unique<RunRecording>());
            RunRecording& run = *runs[used++];
            run.begin = position;
            std::uint64_t weight = 0;
            while (position < count && weight < SCENE_RUN_WEIGHT) {
                const Entity* entity = entity_by_handle(*scene.document, handles[position]);
                weight += entity != nullptr ? entity_weight(*entity, estimator) : 1;
                ++position;
            }
            run.end = position;
        }
        // 2. Each run's share of the budgets, drawn on the pool.
        const std::uint64_t byte_share = bytes_left(scene) / used;
        for (std::size_t i = 0; i < used; ++i) {
            runs[i]->hatch_share = scene.hatch_work_left / used;
            runs[i]->expansion_share = scene.expansion_budget / used;
        }
        pool.parallel_for(used, [&](std::size_t i) { record_run(*runs[i], scene, handles, byte_share); });
        // 3. Taken in order; a run that cannot be taken is drawn again on the walk. The walk's pages
        // that the recordings' segments will fill are first made present on the pool, so that taking
        // them is a plain copy.
        prefault_round_on_pool(scene, runs, used, pool);
        for (std::size_t r = 0; r < used; ++r) {
            RunRecording& run = *runs[r];
            if (take_recording(scene, run)) {
                drawable = drawable || run.drawable;
            } else {
                for (std::size_t i = run.begin; i < run.end; ++i)
                    emit_model_space_entity(scene, handles[i], drawable);
            }
        }
    }
    // 4. The recordings released on the pool too.
    pool.parallel_for(runs.size(), [&](std::size_t i) { runs[i].reset(); });
}

}  // namespace cad
