#include "core/preview/scene/scene_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/page_memory.h"
#include "core/platform/pool_memory.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_texts.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

void emit_model_space_entity(DisplayScene& scene, const Entity* entity, bool& drawable) {
    if (scene.document == nullptr || entity == nullptr) return;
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

std::uint64_t scene_entity_weight(const Entity& entity, const SceneCapacity& capacity) {
    if (entity.kind() == EntityKind::Hatch) {
        std::uint64_t edges = 0;
        for (const HatchBoundaryPath& path : std::get<Hatch>(entity).boundary_paths)
            edges += path.edges.size();
        return SCENE_HATCH_WEIGHT +
               SCENE_EDGE_WEIGHT * std::min<std::uint64_t>(edges, std::uint64_t{1} << 40);
    }
    // A fill vertex costs about what a segment does; without them a run of block copies with solid
    // fills would hold far more drawing than a run of line work, and a drawing of them too few runs
    // to share out or to reuse the recordings' pages from round to round.
    return 1 + capacity.segments + capacity.curves + capacity.fill_vertices +
           SCENE_TEXT_WEIGHT * capacity.texts;
}

namespace {

// The most of a record array of the walk past its end that is kept present, per thread of the pool
// (2 MiB; twice that for the segments).
constexpr std::uint64_t SCENE_AHEAD_BYTES_PER_THREAD = std::uint64_t{2} << 20;

// Lengths of, or places in, the record arrays of a scene.
struct SceneRecordCounts {
    std::size_t segments = 0;
    std::size_t texts = 0;
    std::size_t text_anchors = 0;
    std::size_t text_pool = 0;
    std::size_t fills = 0;
    std::size_t fill_vertices = 0;
    std::size_t curves = 0;
    // Not held against the budget: an entity's start is no drawing.
    std::size_t entity_records = 0;

    static SceneRecordCounts of(const DisplayScene& scene) {
        return {scene.segments.size(),  scene.texts.size(),         scene.text_anchors.size(),
                scene.text_pool.size(), scene.fills.size(),         scene.fill_vertices.size(),
                scene.curves.size(),    scene.entity_records.size()};
    }
    SceneRecordCounts plus(const SceneRecordCounts& other) const {
        return {segments + other.segments,
                texts + other.texts,
                text_anchors + other.text_anchors,
                text_pool + other.text_pool,
                fills + other.fills,
                fill_vertices + other.fill_vertices,
                curves + other.curves,
                entity_records + other.entity_records};
    }
    // The bytes held against the budget.
    std::uint64_t bytes() const {
        return static_cast<std::uint64_t>(segments) * sizeof(SceneSegment) +
               static_cast<std::uint64_t>(texts) * sizeof(SceneText) +
               static_cast<std::uint64_t>(text_anchors) * sizeof(SceneTextAnchor) +
               static_cast<std::uint64_t>(text_pool) * sizeof(std::uint16_t) +
               static_cast<std::uint64_t>(fills) * sizeof(SceneFill) +
               static_cast<std::uint64_t>(fill_vertices) * sizeof(SceneFillVertex) +
               static_cast<std::uint64_t>(curves) * sizeof(SceneCurve);
    }
};

// One run of the pass drawn into a scene of its own.
struct RunRecording {
    std::size_t begin = 0;
    std::size_t end = 0;
    DisplayScene scene;
    std::uint64_t hatch_share = 0;
    std::uint64_t expansion_share = 0;
    bool drawable = false;
    // No room test failed, neither the hatch work nor the block copies ran out, and no XLINE, RAY or
    // wipeout mask was kept (the walk draws those itself, so that their counts of what is drawn
    // before them are the walk's).
    bool complete = false;
    // Once taken: where its records go in the walk's arrays, the shifts of their pool, vertex and
    // ordinal numbers, and the walk's rows of its own new layer rows (`rows_kept` when each kept
    // its number).
    SceneRecordCounts at;
    std::uint32_t pool_base = 0;
    std::uint32_t vertex_base = 0;
    std::uint64_t ordinal_shift = 0;
    std::vector<std::uint32_t> rows;
    bool rows_kept = true;
    // The walk's numbers of the run's own line patterns, and whether each kept its number.
    std::vector<std::uint32_t> patterns;
    bool patterns_kept = true;
    // The room for its segments in the walk's array past its end (`slot`, `slot_capacity` records;
    // none when 0): the segments a run draws there need no copy once it is taken.
    std::size_t slot = 0;
    std::size_t slot_capacity = 0;
    // Taken with its segments in its slot, from where its copy job moves them to `at.segments`.
    bool in_place = false;
    // The block geometry this recording draws copies from, kept from round to round.
    BlockGeometryCache block_geometry;
    // What its entities are expected to draw.
    SceneCapacity capacity;
};

template <class Array>
std::uint64_t capacity_bytes(const Array& values) {
    return static_cast<std::uint64_t>(values.capacity()) * sizeof(typename Array::value_type);
}

// Empties a recording for its next run. The storage of its large arrays is kept, so that a worker
// draws into memory it has already touched instead of growing fresh arrays every round; when it is
// more than the next run's byte share, it is let go, so that the recordings never hold more than
// the walk has left.
void clear_recording(RunRecording& run, std::uint64_t byte_share) {
    DisplayScene& scene = run.scene;
    std::vector<SceneTextAnchor> text_anchors = std::move(scene.text_anchors);
    SceneSegmentArray segments = std::move(scene.segments);
    segments.drop_slot();
    std::vector<SceneText> texts = std::move(scene.texts);
    std::vector<std::uint16_t> text_pool = std::move(scene.text_pool);
    std::vector<SceneFill> fills = std::move(scene.fills);
    std::vector<SceneFillVertex> fill_vertices = std::move(scene.fill_vertices);
    std::vector<SceneCurve> curves = std::move(scene.curves);
    std::vector<EntityRecordStart> entity_records = std::move(scene.entity_records);
    scene = DisplayScene{};
    run.drawable = false;
    run.complete = false;
    const std::uint64_t kept = capacity_bytes(text_anchors) + capacity_bytes(segments) +
                               capacity_bytes(texts) + capacity_bytes(text_pool) + capacity_bytes(fills) +
                               capacity_bytes(fill_vertices) + capacity_bytes(curves);
    if (kept > byte_share) return;
    text_anchors.clear();
    segments.clear();
    texts.clear();
    text_pool.clear();
    fills.clear();
    fill_vertices.clear();
    curves.clear();
    entity_records.clear();
    scene.text_anchors = std::move(text_anchors);
    scene.segments = std::move(segments);
    scene.texts = std::move(texts);
    scene.text_pool = std::move(text_pool);
    scene.fills = std::move(fills);
    scene.fill_vertices = std::move(fill_vertices);
    scene.curves = std::move(curves);
    scene.entity_records = std::move(entity_records);
}

// Draws a run into its recording; its segments into its slot in `slots` (the walk's segment array)
// when it has one.
void record_run(RunRecording& run, const DisplayScene& walk, SceneSegment* slots,
                std::span<const Entity* const> entities, std::uint64_t byte_share) {
    clear_recording(run, byte_share);
    DisplayScene& scene = run.scene;
    if (run.slot_capacity != 0) scene.segments.draw_into(slots + run.slot, run.slot_capacity);
    scene.clip_box = walk.clip_box;
    scene.document = walk.document;
    scene.budget_bytes = byte_share;
    scene.chord_tolerance = walk.chord_tolerance;
    scene.keep_curves = walk.keep_curves;
    scene.ole_frames_placed = walk.ole_frames_placed;
    scene.hatch_work_left = run.hatch_share;
    scene.expansion_budget = run.expansion_share;
    scene.base_layer_index = &walk.layer_index;
    scene.block_geometry = &run.block_geometry;
    scene.base_layer_rows = static_cast<std::uint32_t>(walk.layers.size());
    scene.patterns.base = &walk.patterns.table;
    scene.patterns.base_count = static_cast<std::uint32_t>(walk.patterns.table.patterns.size());
    scene.record_index = walk.record_index;
    scene.sort_tables = walk.sort_tables;
    scene.block_clips = walk.block_clips;
    scene.reference = walk.reference;
    scene.kinds.viewport_frames = walk.kinds.viewport_frames;
    // Room for what the run is expected to draw, reserved at once: grown one entity at a time, the
    // arrays of a run of block copies with solid fills double many times, each time copied into
    // fresh pages. Segments drawn into a slot already have their room.
    SceneCapacity capacity = run.capacity;
    if (run.slot_capacity != 0) capacity.segments = 0;
    reserve_scene_capacity(scene, capacity);
    // An entry for each entity at most.
    scene.entity_records.reserve(run.end - run.begin);
    for (std::size_t i = run.begin; i < run.end; ++i)
        emit_model_space_entity(scene, entities[i], run.drawable);
    run.complete = !scene.losses.budget_spent && scene.hatch_work_left != 0 && scene.expansion_budget != 0 &&
                   scene.images.empty() && scene.image_placements.empty() && scene.placement_images.empty() &&
                   scene.infinite_lines.empty() && scene.masks.empty() && !scene.data_kinds.walk_only;
}

// Layer rows of a recording (those past `base`) moved to the walk's rows.
std::uint32_t walk_row(std::uint32_t row, std::uint32_t base, const std::vector<std::uint32_t>& rows) {
    return row >= base && row - base < rows.size() ? rows[row - base] : row;
}

// A segment's pattern field of a recording, its own pattern numbers (those past the base count)
// moved to the walk's; a pattern the walk could not keep draws continuous.
void move_pattern(const RunRecording& run, std::uint32_t& pattern) {
    const std::uint32_t number = pattern & SCENE_PATTERN_INDEX_MASK;
    const std::uint32_t base = run.scene.patterns.base_count;
    if (number <= base || number - base - 1 >= run.patterns.size()) return;
    const std::uint32_t moved = run.patterns[number - base - 1];
    pattern = moved == 0 ? 0 : moved | (pattern & SCENE_PATTERN_CONTINUES);
}

// Takes a complete recording into the walk, all but its records: those are copied later, with the
// other runs taken in the same round (`place_taken_job`), to `run.at`, past the `pending`
// records of the runs taken before it. False, with the walk untouched, when the walk would not
// have drawn the run the same way.
bool take_recording(DisplayScene& walk, RunRecording& run, const SceneRecordCounts& pending) {
    if (!run.complete) return false;
    DisplayScene& part = run.scene;
    // 1. The budgets: every room test of the run within the walk's budget, the hatch work and
    // the copies spent by the run still left (and some over, so that no later test meets zero).
    const std::uint64_t hatch_spent = run.hatch_share - part.hatch_work_left;
    const std::uint64_t copies_spent = run.expansion_share - part.expansion_budget;
    if (!(walk.hatch_work_left > hatch_spent) || !(walk.expansion_budget > copies_spent)) return false;
    const std::uint64_t anchors = part.anchor_counter - 1;
    if (walk.anchor_counter > std::numeric_limits<std::uint64_t>::max() - 1 - anchors) return false;
    const std::uint64_t held = scene_bytes_held(walk) + pending.bytes();
    if (held > walk.budget_bytes || part.room_peak > walk.budget_bytes - held) return false;

    // 2. The run's new layer rows, in the order it made them.
    std::vector<std::string> names(part.layers.size());
    for (const auto& [name, row] : part.layer_index)
        names[row - part.base_layer_rows] = name;
    std::vector<std::uint32_t>& rows = run.rows;
    rows.clear();
    rows.reserve(names.size());
    for (std::size_t j = 0; j < names.size(); ++j)
        rows.push_back(intern_scene_layer(walk, names[j], part.layers[j].colour, part.layers[j].flags));
    const std::uint32_t base = part.base_layer_rows;
    run.rows_kept = true;
    for (std::size_t j = 0; j < rows.size(); ++j)
        run.rows_kept = run.rows_kept && rows[j] == base + j;

    // The run's own line patterns, in the order it interned them.
    run.patterns.clear();
    run.patterns_kept = true;
    for (const ScenePatternKey& key : part.patterns.table.keys) {
        const std::uint32_t number = intern_line_pattern(walk, key.linetype, key.scale);
        run.patterns_kept = run.patterns_kept && number == part.patterns.base_count + run.patterns.size() + 1;
        run.patterns.push_back(number);
    }
    walk.patterns.table_full = walk.patterns.table_full || part.patterns.table_full;

    // 3. Where the records go, and the text styles moved with the pool.
    run.at = SceneRecordCounts::of(walk).plus(pending);
    run.pool_base = static_cast<std::uint32_t>(run.at.text_pool);
    run.vertex_base = static_cast<std::uint32_t>(run.at.fill_vertices);
    run.ordinal_shift = walk.anchor_counter - 1;
    for (const std::uint32_t key : part.text_style_keys) {
        const auto style = part.text_styles.find(key);
        if (style == part.text_styles.end()) continue;
        const std::uint32_t moved = key + run.pool_base;
        if (walk.text_styles.insert_or_assign(moved, style->second).second)
            walk.text_style_keys.push_back(moved);
    }

    // 4. Extents, losses and what the run spent.
    walk.drawn.take(part.drawn);
    walk.content.take(part.content);
    walk.losses.segments_out_of_range += part.losses.segments_out_of_range;
    walk.losses.texts_out_of_range += part.losses.texts_out_of_range;
    walk.losses.fills_out_of_range += part.losses.fills_out_of_range;
    walk.losses.bulges_as_chords += part.losses.bulges_as_chords;
    walk.losses.self_references += part.losses.self_references;
    walk.drew_bulge_arcs = walk.drew_bulge_arcs || part.drew_bulge_arcs;
    walk.losses.dimensions_without_block += part.losses.dimensions_without_block;
    walk.losses.layout_references += part.losses.layout_references;
    walk.losses.meshes_without_grid += part.losses.meshes_without_grid;
    walk.losses.faces_out_of_range += part.losses.faces_out_of_range;
    walk.losses.wipeouts_of_unknown_boundary += part.losses.wipeouts_of_unknown_boundary;
    walk.hatch_work_left -= hatch_spent;
    walk.expansion_budget -= copies_spent;
    walk.anchor_counter += anchors;
    return true;
}

// What is left of the walk's byte budget once the `pending` records are in its arrays.
std::uint64_t bytes_left(const DisplayScene& walk, const SceneRecordCounts& pending) {
    const std::uint64_t held = scene_bytes_held(walk) + pending.bytes();
    return held >= walk.budget_bytes ? 0 : walk.budget_bytes - held;
}

// The pages of one of the walk's record arrays past its end that are made present ahead of the
// copies, while the pool draws the next round: a first write to a fresh page costs a fault, and the
// lengthening before the copies would otherwise take all of them on the calling thread, one after the
// other. Each page is also read once there: on a virtual machine a page made present still costs a
// fault in the hypervisor at its first access (measured: 17 to 27 ms of the dots mix's pass on four
// threads spent lengthening the arrays, 2 to 5 with the pages read ahead).
class PagesAhead {
public:
    // Plans the pieces (at most one per thread, each a whole number of 2 MiB pages where the array
    // is large enough) that keep the pages past the array's end present: twice what the last round
    // added, at least 2 MiB and at most `most_bytes`, so that pages the walk never fills stay few.
    // `pending` records are about to be added past the array's end (their room is reserved).
    template <class Array>
    void plan(Array& values, std::size_t pending, std::uint64_t most_bytes, std::size_t threads) {
        using T = typename Array::value_type;
        pieces_ = 0;
        auto* const data = reinterpret_cast<std::uint8_t*>(values.data());
        const std::uint64_t used = (static_cast<std::uint64_t>(values.size()) + pending) * sizeof(T);
        const std::uint64_t capacity = static_cast<std::uint64_t>(values.capacity()) * sizeof(T);
        if (data != data_) {
            data_ = data;
            present_ = 0;
            last_used_ = used;
        }
        const std::uint64_t unit = platform::PAGE_BLOCK_ALIGNMENT;
        const std::uint64_t window_bytes = std::min(most_bytes, std::max(unit, 2 * (used - last_used_)));
        last_used_ = used;
        present_ = std::max(present_, used);
        if (data == nullptr || present_ - used >= window_bytes / 2) return;
        const std::uint64_t target = std::min(capacity, used + window_bytes);
        if (target <= present_) return;
        start_ = present_;
        const std::uint64_t bytes = target - start_;
        piece_ = std::max<std::uint64_t>(unit, (bytes / threads + unit - 1) / unit * unit);
        const std::uint64_t head = std::min(bytes, head_bytes());
        pieces_ = static_cast<std::size_t>(1 + (bytes - head + piece_ - 1) / piece_);
        end_ = target;
        present_ = target;
    }
    std::size_t pieces() const { return pieces_; }
    // Makes piece `i` present and reads each of its pages; the first piece ends on a 2 MiB boundary of
    // the address, so that no two pieces share a huge page. Nothing past the records is written
    // while the pages ahead are made present, so the reads meet no write.
    void prefault(std::size_t i) const {
        const std::uint64_t head = head_bytes();
        const std::uint64_t begin = i == 0 ? 0 : head + (i - 1) * piece_;
        const std::uint64_t end = std::min(end_ - start_, i == 0 ? head : begin + piece_);
        if (begin >= end) return;
        platform::prefault_pages(data_ + start_ + begin, static_cast<std::size_t>(end - begin));
        platform::read_each_page(data_ + start_ + begin, static_cast<std::size_t>(end - begin));
    }

private:
    // The first piece: up to the first 2 MiB boundary at least a piece's length past the start.
    std::uint64_t head_bytes() const {
        const auto address = reinterpret_cast<std::uintptr_t>(data_ + start_);
        return piece_ - address % platform::PAGE_BLOCK_ALIGNMENT;
    }

    std::uint8_t* data_ = nullptr;
    // Bytes of the array in use when the last round was planned.
    std::uint64_t last_used_ = 0;
    // Bytes from the array's start whose pages were made present.
    std::uint64_t present_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t piece_ = 0;
    std::size_t pieces_ = 0;
};

// The runs taken into the walk whose records are not yet in the walk's arrays, `counts` in all.
struct TakenRecords {
    std::vector<RunRecording*> runs;
    // Where each group of runs whose segments one job places, one run after the other, starts in
    // `runs`: a run whose place may overlap the slot of a run before it that is drawn in place goes
    // after that run's move.
    std::vector<std::size_t> groups;
    SceneRecordCounts counts;
    // The end of the slots of the runs drawn in place, whose segments are still there.
    std::size_t slots_end = 0;

    void take(RunRecording& run) {
        if (groups.empty() || run.at.segments >= slots_end) groups.push_back(runs.size());
        runs.push_back(&run);
        if (run.in_place) slots_end = std::max(slots_end, run.slot + run.scene.segments.size());
        counts = counts.plus(SceneRecordCounts::of(run.scene));
    }
};

// The record arrays of a scene that the taken runs' records are copied into.
constexpr std::size_t SCENE_RECORD_ARRAYS = 8;

// Room in the walk's arrays for the taken records, grown as one record at a time would grow them.
// Done on the calling thread before the copies, so that no array moves while a job writes into it.
void reserve_taken_records(DisplayScene& walk, const SceneRecordCounts& counts) {
    const std::uint64_t budget = walk.budget_bytes;
    reserve_scene_append(walk.segments, counts.segments, budget);
    reserve_scene_append(walk.texts, counts.texts, budget);
    reserve_scene_append(walk.text_anchors, counts.text_anchors, budget);
    reserve_scene_append(walk.text_pool, counts.text_pool, budget);
    reserve_scene_append(walk.fills, counts.fills, budget);
    reserve_scene_append(walk.fill_vertices, counts.fill_vertices, budget);
    reserve_scene_append(walk.curves, counts.curves, budget);
    reserve_scene_append(walk.entity_records, counts.entity_records, budget);
}

// Lengthens the walk's arrays by the taken records (their room was reserved by
// `reserve_taken_records`), so that each run's records can then be copied to their places by jobs of
// their own while no array moves.
void lengthen_for_taken_records(DisplayScene& walk, const SceneRecordCounts& counts) {
    walk.segments.resize(walk.segments.size() + counts.segments);
    walk.texts.resize(walk.texts.size() + counts.texts);
    walk.text_anchors.resize(walk.text_anchors.size() + counts.text_anchors);
    walk.text_pool.resize(walk.text_pool.size() + counts.text_pool);
    walk.fills.resize(walk.fills.size() + counts.fills);
    walk.fill_vertices.resize(walk.fill_vertices.size() + counts.fill_vertices);
    walk.curves.resize(walk.curves.size() + counts.curves);
    walk.entity_records.resize(walk.entity_records.size() + counts.entity_records);
}

// Copies `from` to `to`, each record changed by `move` on the way.
template <class Record, class Move>
void place_moved(const std::vector<Record>& from, Record* to, Move&& move) {
    for (Record moved : from) {
        move(moved);
        *to++ = moved;
    }
}

// Copies the records of array `array` (0 to SCENE_RECORD_ARRAYS - 1: segments, texts, text anchors,
// text pool, fills, fill vertices, curves, entity starts) of a taken run to their place in the walk's
// lengthened arrays, their layer rows, pool, vertex, ordinal and record numbers moved. The runs and the
// arrays are independent of each other and of what the runs of a round read of the walk, so each pair may be
// placed by a job of its own while a round is drawn.
void place_run_records(DisplayScene& walk, const RunRecording& run, std::size_t array) {
    const auto move_row = [&run](std::uint32_t& row) {
        if (!run.rows_kept) row = walk_row(row, run.scene.base_layer_rows, run.rows);
    };
    const DisplayScene& part = run.scene;
    switch (array) {
        case 0: {
            SceneSegment* to = walk.segments.data() + run.at.segments;
            SceneSegment* end = to + part.segments.size();
            if (!run.in_place) {
                std::copy(part.segments.begin(), part.segments.end(), to);
            } else if (run.at.segments != run.slot && !part.segments.empty()) {
                std::memmove(to, walk.segments.data() + run.slot,
                             part.segments.size() * sizeof(SceneSegment));
            }
            if (run.rows_kept && run.patterns_kept) return;
            for (; to != end; ++to) {
                move_row(to->layer);
                if (!run.patterns_kept) move_pattern(run, to->pattern);
            }
            return;
        }
        case 1:
            return place_moved(part.texts, walk.texts.data() + run.at.texts, [&](SceneText& text) {
                text.first_unit += run.pool_base;
                move_row(text.layer);
            });
        case 2:
            return place_moved(part.text_anchors, walk.text_anchors.data() + run.at.text_anchors,
                               [&](SceneTextAnchor& anchor) {
                                   if (anchor.ordinal != 0) anchor.ordinal += run.ordinal_shift;
                               });
        case 3:
            std::copy(part.text_pool.begin(), part.text_pool.end(), walk.text_pool.data() + run.at.text_pool);
            return;
        case 4:
            return place_moved(part.fills, walk.fills.data() + run.at.fills, [&](SceneFill& fill) {
                fill.first_vertex += run.vertex_base;
                move_row(fill.layer);
            });
        case 5:
            std::copy(part.fill_vertices.begin(), part.fill_vertices.end(),
                      walk.fill_vertices.data() + run.at.fill_vertices);
            return;
        case 6:
            return place_moved(part.curves, walk.curves.data() + run.at.curves, [&](SceneCurve& curve) {
                move_row(curve.layer);
                if (!run.patterns_kept) move_pattern(run, curve.pattern);
            });
        default:
            return place_moved(part.entity_records, walk.entity_records.data() + run.at.entity_records,
                               [&](EntityRecordStart& start) {
                                   start.segment += static_cast<std::uint32_t>(run.at.segments);
                                   start.curve += static_cast<std::uint32_t>(run.at.curves);
                                   start.fill += static_cast<std::uint32_t>(run.at.fills);
                                   start.text += static_cast<std::uint32_t>(run.at.texts);
                               });
    }
}

// The copy jobs of the taken runs: one per group of runs for the segments, one per run and other
// record array.
std::size_t taken_copy_jobs(const TakenRecords& taken) {
    return taken.groups.size() + taken.runs.size() * (SCENE_RECORD_ARRAYS - 1);
}

void place_taken_job(DisplayScene& walk, const TakenRecords& taken, std::size_t job) {
    if (job < taken.groups.size()) {
        const std::size_t end = job + 1 < taken.groups.size() ? taken.groups[job + 1] : taken.runs.size();
        for (std::size_t r = taken.groups[job]; r < end; ++r)
            place_run_records(walk, *taken.runs[r], 0);
        return;
    }
    job -= taken.groups.size();
    place_run_records(walk, *taken.runs[job / (SCENE_RECORD_ARRAYS - 1)],
                      1 + job % (SCENE_RECORD_ARRAYS - 1));
}

// Copies the taken records to their places at the end of the walk's arrays now, on the pool, and
// empties `taken`.
void copy_taken_records(DisplayScene& walk, TakenRecords& taken, platform::WorkPool& pool) {
    if (taken.runs.empty()) return;
    reserve_taken_records(walk, taken.counts);
    lengthen_for_taken_records(walk, taken.counts);
    pool.parallel_for(taken_copy_jobs(taken), [&](std::size_t job) { place_taken_job(walk, taken, job); });
    taken = TakenRecords{};
}

}  // namespace

void emit_model_space_on_pool(DisplayScene& scene, const ScenePassPlan& plan, platform::WorkPool& pool,
                              bool& drawable, std::uint64_t min_weight) {
    const std::span<const Entity* const> entities = plan.entities;
    const std::size_t count = entities.size();
    std::size_t position = 0;
    const auto rest_alone = [&] {
        for (; position < count; ++position)
            emit_model_space_entity(scene, entities[position], drawable);
    };
    // A walk whose budgets are spent, or that places pictures, goes on one entity at a time; so
    // does a pass too light for the pool to pay.
    const auto alone = [&scene] {
        return scene.document == nullptr || !scene.ole_frames_placed || scene.losses.budget_spent ||
               scene.hatch_work_left == 0 || scene.expansion_budget == 0 ||
               scene.budget_bytes > SCENE_BUDGET_BYTES;
    };
    if (alone() || plan.pool_weight < min_weight) return rest_alone();
    // The runs of the plan not yet drawn start at `next`.
    std::size_t next = 0;
    // The recordings, kept from round to round: two sets, used in turn, since the records a round
    // takes are copied into the walk while the next round draws into the other set.
    const std::size_t round_runs =
        static_cast<std::size_t>(std::max<std::uint64_t>(2, pool.thread_count() * SCENE_RUNS_PER_THREAD));
    std::vector<std::unique_ptr<RunRecording>> sets[2];
    std::size_t round = 0;
    // The runs taken by the last round whose records are still to be copied.
    TakenRecords taken;
    // Segments drawn in slots that were already in their places, and those that had to be moved:
    // once most had to be moved (estimates well above what is drawn), the moves cost as much as the
    // copies they save, and the pass goes on without slots.
    std::uint64_t segments_placed = 0;
    std::uint64_t segments_moved = 0;
    // The pages ahead of each record array.
    PagesAhead ahead[SCENE_RECORD_ARRAYS];
    while (next < plan.runs.size()) {
        if (alone()) {
            copy_taken_records(scene, taken, pool);
            scene.segments.keep_up_to(0);
            position = plan.runs[next].begin;
            rest_alone();
            break;
        }
        // 1. The runs of this round.
        std::vector<std::unique_ptr<RunRecording>>& runs = sets[round++ % 2];
        std::size_t used = 0;
        for (; next < plan.runs.size() && used < round_runs; ++next) {
            if (used == runs.size()) runs.push_back(std::make_unique<RunRecording>());
            RunRecording& run = *runs[used++];
            const ScenePassRun& planned = plan.runs[next];
            run.begin = planned.begin;
            run.end = planned.end;
            run.capacity = planned.capacity;
            run.slot_capacity =
                static_cast<std::size_t>(std::min<std::uint64_t>(planned.capacity.segments, SIZE_MAX));
        }
        // 2. Each run's share of the budgets (what is left once the last round's records are in),
        // drawn on the pool; beside the runs, the pool copies the last round's records into the walk
        // and makes present the walk's pages that the next copies fill.
        const std::uint64_t byte_share = bytes_left(scene, taken.counts) / used;
        for (std::size_t i = 0; i < used; ++i) {
            runs[i]->hatch_share = scene.hatch_work_left / used;
            runs[i]->expansion_share = scene.expansion_budget / used;
        }
        // Each run's slot past the last round's records, at most its byte share: the walk's array
        // keeps what is drawn in the slots, and what is placed there later, when it moves. When
        // segments of the last round's slots still wait to be moved down past the records' end (runs
        // drew fewer than estimated), the round draws without slots: slots past those would leave
        // this round's segments further still from their places, round after round, and the pages
        // of the array in use would grow with the estimates instead of the records. A pass whose
        // slots mostly had to be moved draws without them.
        const std::uint64_t most_slot = byte_share / sizeof(SceneSegment);
        const std::size_t records_end = scene.segments.size() + taken.counts.segments;
        const std::size_t first_slot = std::max(records_end, taken.slots_end);
        std::size_t slots = 0;
        for (std::size_t i = 0; i < used; ++i) {
            RunRecording& run = *runs[i];
            run.slot = first_slot + slots;
            run.slot_capacity =
                static_cast<std::size_t>(std::min<std::uint64_t>(run.slot_capacity, most_slot));
            slots += run.slot_capacity;
        }
        if (first_slot > records_end || segments_moved > segments_placed) {
            for (std::size_t i = 0; i < used; ++i)
                runs[i]->slot_capacity = 0;
            slots = 0;
        }
        scene.segments.keep_up_to(first_slot + slots);
        reserve_scene_append(scene.segments, first_slot + slots - scene.segments.size(), scene.budget_bytes);
        reserve_taken_records(scene, taken.counts);
        const std::size_t threads = pool.thread_count();
        const std::uint64_t window = SCENE_AHEAD_BYTES_PER_THREAD * threads;
        // The pages ahead of the records, not of the slots: slots sized by estimates above what is
        // drawn would keep pages present that the array never fills. While the runs draw in their
        // slots, though, the pages ahead start past them, so that no page is made present under a
        // run that is writing it (on Windows that takes a write of its own).
        ahead[0].plan(scene.segments,
                      slots != 0 ? first_slot + slots - scene.segments.size() : taken.counts.segments,
                      2 * window, threads);
        ahead[1].plan(scene.texts, taken.counts.texts, window, threads);
        ahead[2].plan(scene.text_anchors, taken.counts.text_anchors, window, threads);
        ahead[3].plan(scene.text_pool, taken.counts.text_pool, window, threads);
        ahead[4].plan(scene.fills, taken.counts.fills, window, threads);
        ahead[5].plan(scene.fill_vertices, taken.counts.fill_vertices, window, threads);
        ahead[6].plan(scene.curves, taken.counts.curves, window, threads);
        ahead[7].plan(scene.entity_records, taken.counts.entity_records, window, threads);
        std::size_t pieces = 0;
        for (const PagesAhead& array : ahead)
            pieces += array.pieces();
        lengthen_for_taken_records(scene, taken.counts);
        const std::size_t copies = taken_copy_jobs(taken);
        SceneSegment* const slot_records = scene.segments.data();
        pool.parallel_for(copies + pieces + used, [&](std::size_t i) {
            if (i < copies) return place_taken_job(scene, taken, i);
            i -= copies;
            if (i >= pieces) return record_run(*runs[i - pieces], scene, slot_records, entities, byte_share);
            for (const PagesAhead& array : ahead) {
                if (i < array.pieces()) return array.prefault(i);
                i -= array.pieces();
            }
        });
        taken = TakenRecords{};
        // 3. Taken in order; a run that cannot be taken is drawn again on the walk, after the
        // records of the runs taken before it are in place. Segments drawn in a slot are moved down
        // to their place by the copy jobs (never past the slot's start while every run before drew
        // in its slot); the runs after one that did not, or that is drawn again, take their segments
        // out of their slots first, since those places may then be written.
        const auto leave_slots = [&](std::size_t from) {
            for (std::size_t j = from; j < used; ++j)
                runs[j]->scene.segments.leave_slot(scene.segments.data() + runs[j]->slot);
        };
        for (std::size_t r = 0; r < used; ++r) {
            RunRecording& run = *runs[r];
            run.in_place = false;
            if (take_recording(scene, run, taken.counts)) {
                drawable = drawable || run.drawable;
                run.in_place = run.scene.segments.in_slot();
                taken.take(run);
                if (run.in_place) {
                    std::uint64_t& count = run.at.segments == run.slot ? segments_placed : segments_moved;
                    count += run.scene.segments.size();
                }
                if (r + 1 < used && scene.segments.size() + taken.counts.segments > runs[r + 1]->slot)
                    leave_slots(r + 1);
            } else {
                leave_slots(r + 1);
                copy_taken_records(scene, taken, pool);
                for (std::size_t i = run.begin; i < run.end; ++i)
                    emit_model_space_entity(scene, entities[i], drawable);
            }
        }
    }
    copy_taken_records(scene, taken, pool);
    scene.segments.keep_up_to(0);
    // 4. The recordings released on the pool too.
    pool.parallel_for(sets[0].size() + sets[1].size(), [&](std::size_t i) {
        if (i < sets[0].size()) return sets[0][i].reset();
        sets[1][i - sets[0].size()].reset();
    });
}

}  // namespace cad
