/*
 * Turns a drawing document into a display scene and hands back its snapshot with the extents and
 * loss figures. The build sets up the scene and its lookup tables, adds the layer rows, then
 * orders the model-space entities by their sort table. A planning pass looks the entities up and
 * estimates what they will draw, so that the arrays are reserved before the entities are emitted
 * one by one or in runs on a worker pool. When that pass leaves nothing drawable and no particular
 * block was asked for, the entities of the other blocks are emitted instead. The scene holds plain
 * pointers to tables that live in the build function, so these must stay in place until the
 * snapshot has been taken.
 */
#include "core/preview/scene/scene_walk.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "core/model/generated/aci_palette.h"
#include "core/model/objects/dictionary.h"
#include "core/model/symbol_table.h"
#include "core/platform/work_pool.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/hatch_fill.h"
#include "core/preview/scene/infinite_lines.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/modeler_edges.h"
#include "core/preview/scene/proxy_scene.h"
#include "core/preview/scene/scene_annotations.h"
#include "core/preview/scene/scene_kinds.h"
#include "core/preview/scene/scene_parallel.h"
#include "core/preview/scene/scene_references.h"
#include "core/preview/scene/scene_texts.h"

namespace cad {

// Packs a colour with its first byte lowest: the bytes 255, 128, 0 give 0x0080FF. Index 0 and the
// kinds other than Index and Rgb fall through to white.
std::uint32_t layer_colour(const EntityColor& colour) {
    if (colour.kind == EntityColorKind::Index && colour.value[0] >= 1) return ACI_PALETTE[colour.value[0]];
    if (colour.kind == EntityColorKind::Rgb) {
        return static_cast<std::uint32_t>(colour.value[0]) |
               static_cast<std::uint32_t>(colour.value[1]) << 8 |
               static_cast<std::uint32_t>(colour.value[2]) << 16;
    }
    return 0xFFFFFF;
}

// One bit for each state, so a layer that is both off and locked gives 1 + 4 = 5.
std::uint32_t layer_flags(const LayerRecord& layer) {
    return (layer.is_off ? 1u : 0u) | (layer.is_frozen ? 2u : 0u) | (layer.is_locked ? 4u : 0u);
}

// Maps a block handle to the table that orders its entities. The map holds pointers into
// `document.objects`, so the document must outlive it and keep those objects where they are.
BlockSortTables build_block_sort_tables(const Document& document) {
    BlockSortTables tables;
    // 1. Every sort table with a block handle; the smallest own handle wins.
    for (const auto& [handle, object] : document.objects) {
        (void)handle;
        const auto* table = std::get_if<SortEntitiesTable>(&object);
        // Handle 0 names no block, so a table carrying it can order nothing.
        if (table == nullptr || table->block_handle == 0) continue;
        const auto it = tables.find(table->block_handle);
        if (it == tables.end()) {
            tables.emplace(table->block_handle, table);
        } else if (it->second->common.handle > table->common.handle) {
            // Comparing own handles makes the choice independent of the order in which the objects
            // are visited.
            it->second = table;
        }
    }
    // 2. The table that the block's own dictionary names under "ACAD_SORTENTS" takes precedence.
    for (auto& [block, chosen] : tables) {
        const std::optional<Handle> dictionary_handle = extension_dictionary_of(document, block);
        if (!dictionary_handle) continue;
        const DocObject* object = document.objects.find(*dictionary_handle);
        const auto* dictionary = object != nullptr ? std::get_if<Dictionary>(object) : nullptr;
        if (dictionary == nullptr) continue;
        const std::optional<Handle> entry = find_name_ignore_case(dictionary->entries, "ACAD_SORTENTS");
        if (!entry) continue;
        const DocObject* named = document.objects.find(*entry);
        const auto* table = named != nullptr ? std::get_if<SortEntitiesTable>(named) : nullptr;
        // The named table must also point back at this block. A missing object, one of another
        // type or a table for another block leaves the choice of the first pass standing.
        if (table != nullptr && table->block_handle == block) chosen = table;
    }
    return tables;
}

// Sorts by each entity's sort handle. With handles 10, 11, 12 and a table that maps 10 to 20, the
// keys are 20, 11, 12 and the result is 11, 12, 10. The returned span views either `handles` or
// `scratch`, so both must stay alive and `scratch` must not be refilled while the span is in use.
std::span<const Handle> draw_order_by_sort_table(const SortEntitiesTable* table,
                                                 std::span<const Handle> handles,
                                                 std::vector<Handle>& scratch) {
    if (table == nullptr || handles.size() < 2) return handles;
    struct Keyed {
        std::uint64_t key;
        std::size_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(handles.size());
    bool in_order = true;
    for (std::size_t position = 0; position < handles.size(); ++position) {
        // An entity the table does not list sorts by its own handle, which places it among the
        // listed ones.
        std::uint64_t key = sort_handle_of(*table, handles[position]).value_or(handles[position]);
        // A key of 0 becomes the largest key, so such an entity is drawn last, on top of the
        // others.
        if (key == 0) key = std::numeric_limits<std::uint64_t>::max();
        if (!keyed.empty() && key < keyed.back().key) in_order = false;
        keyed.push_back(Keyed{key, position});
    }
    // The stored order is already the draw order, so neither the sort nor the copy into `scratch`
    // is needed.
    if (in_order) return handles;
    // Positions are distinct, so the order is total and the same on every run.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.position < b.position;
    });
    scratch.clear();
    scratch.reserve(handles.size());
    for (const Keyed& entry : keyed)
        scratch.push_back(handles[entry.position]);
    return scratch;
}

// Null, for no tables or no entry, is what `draw_order_by_sort_table` takes as "keep the stored
// order".
const SortEntitiesTable* block_sort_table(const BlockSortTables* tables, Handle block) {
    if (tables == nullptr || tables->empty()) return nullptr;
    const auto found = tables->find(block);
    return found == tables->end() ? nullptr : found->second;
}

// Keeps only block references and OLE frames and puts them in draw order separately for each
// owner, because a sort table belongs to one block. If owners A, B, A are met in that order, both
// entities of A come first, then the one of B.
std::vector<Handle> order_by_sort_table(const SortWalkContext& context, std::span<const Handle> handles) {
    // 1. The references and frames, by owner in the order the owners are first met.
    std::vector<Handle> owners;
    std::vector<std::vector<Handle>> groups;
    for (const Handle handle : handles) {
        const Entity* entity = entity_by_handle(*context.document, handle);
        if (entity == nullptr) continue;
        if (entity->kind() != EntityKind::Insert && entity->kind() != EntityKind::Ole2FrameEntity) continue;
        const Handle owner = entity_common_of(*entity).owner;
        const auto group =
            static_cast<std::size_t>(std::find(owners.begin(), owners.end(), owner) - owners.begin());
        // The search returned the end position, so this owner is new. `owners` and `groups` grow
        // together, which keeps one index valid for both.
        if (group == owners.size()) {
            owners.push_back(owner);
            groups.emplace_back();
        }
        groups[group].push_back(handle);
    }
    // 2. Each owner's in its draw order.
    std::vector<Handle> result;
    std::vector<Handle> scratch;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        const std::span<const Handle> ordered = draw_order_by_sort_table(
            block_sort_table(context.sort_tables, owners[group]), groups[group], scratch);
        // The span may view `scratch`, which the next group overwrites, so its handles are copied
        // out at once.
        result.insert(result.end(), ordered.begin(), ordered.end());
    }
    return result;
}

namespace {

// Segments of a polyline: one for each piece it draws (see `polyline_piece_count`), a whole arc's
// worth for a piece that bulges.
template <class Vertices>
std::uint64_t polyline_pieces(const Vertices& vertices, bool closed) {
    const std::size_t pieces = polyline_piece_count(vertices.size(), closed);
    std::uint64_t segments = 0;
    // The bulge of vertex j belongs to the piece that starts there. Four pieces of which one
    // bulges give 3 + 48 = 51 segments.
    for (std::size_t j = 0; j < pieces; ++j)
        segments += vertices[j].bulge != 0.0 ? 48 : 1;
    return segments;
}

// The lines of an MTEXT's paragraphs: one more than its breaks, a backslash followed by "P" or "X"
// (every other backslash pair stands for one character or code). Codes with arguments are not
// parsed, so a break inside one counts too: never fewer than the paragraphs drawn. A paragraph broken
// to the text's width draws more lines, which the arrays then grow for.
std::uint64_t mtext_line_count(std::string_view contents) {
    std::uint64_t lines = 1;
    // The bound is written as `i + 1 < size` because `size - 1` would wrap for empty contents. A
    // lone backslash at the very end is therefore not examined.
    for (std::size_t i = 0; i + 1 < contents.size(); ++i) {
        if (contents[i] != '\\') continue;
        const char code = contents[i + 1];
        if (code == 'P' || code == 'X') ++lines;
        // Steps over the character after the backslash, so that in an escaped backslash followed
        // by "P" the second backslash does not start a new pair and count as a break.
        ++i;
    }
    return lines;
}

// Sums that stop at a ceiling far beyond any budget instead of wrapping.
constexpr std::uint64_t ESTIMATE_CEILING = std::uint64_t{1} << 40;

// The plain addition cannot wrap as long as both operands are capped values or ordinary sizes, far
// below 2^63.
std::uint64_t capped_sum(std::uint64_t a, std::uint64_t b) {
    return a + b > ESTIMATE_CEILING ? ESTIMATE_CEILING : a + b;
}

std::uint64_t capped_product(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    // Dividing the ceiling avoids a multiplication that could wrap. For b = 3 the quotient is
    // 366503875925, and any larger a gives the ceiling.
    return a > ESTIMATE_CEILING / b ? ESTIMATE_CEILING : a * b;
}

SceneCapacity capped_sum(const SceneCapacity& a, const SceneCapacity& b) {
    // The values are given by position, so their order must match the fields of `SceneCapacity`;
    // `capped_product` below relies on the same order.
    return {capped_sum(a.segments, b.segments),           capped_sum(a.texts, b.texts),
            capped_sum(a.text_units, b.text_units),       capped_sum(a.fills, b.fills),
            capped_sum(a.fill_vertices, b.fill_vertices), capped_sum(a.curves, b.curves)};
}

SceneCapacity capped_product(const SceneCapacity& a, std::uint64_t n) {
    return {capped_product(a.segments, n),      capped_product(a.texts, n),
            capped_product(a.text_units, n),    capped_product(a.fills, n),
            capped_product(a.fill_vertices, n), capped_product(a.curves, n)};
}

// The ring points a solid hatch's boundary is expected to give: two a line, a whole arc's worth an
// arc, an ellipse or a bulged polyline vertex, a span's worth a spline; a separator a path.
std::uint64_t solid_fill_vertices(const Hatch& hatch) {
    constexpr std::uint64_t CURVE_POINTS = 65;
    std::uint64_t points = 0;
    for (const HatchBoundaryPath& path : hatch.boundary_paths) {
        // Starts at one for the separator: a path of four line edges comes to 1 + 4 * 2 = 9.
        std::uint64_t path_points = 1;
        for (const HatchEdge& edge : path.edges) {
            if (std::holds_alternative<HatchLineEdge>(edge)) {
                path_points = capped_sum(path_points, 2);
            } else if (const auto* polyline = std::get_if<HatchPolylineEdge>(&edge)) {
                for (const HatchPolylineVertex& vertex : polyline->vertices)
                    path_points = capped_sum(path_points, vertex.bulge != 0.0 ? CURVE_POINTS : 1);
            } else {
                path_points = capped_sum(path_points, CURVE_POINTS);
            }
        }
        points = capped_sum(points, path_points);
    }
    return points;
}

}  // namespace

// Handles that find no entity add nothing. The depth is passed on unchanged; `of_block` is what
// raises it for the entities inside a block.
SceneCapacity SceneCapacityEstimator::of_list(std::span<const Handle> handles, std::uint64_t depth) {
    SceneCapacity total;
    for (const Handle handle : handles) {
        if (const Entity* entity = entity_by_handle(document_, handle))
            total = capped_sum(total, of_entity(*entity, depth));
    }
    return total;
}

// Estimates one copy of a block, with two memos: the record of the name asked for last, and the
// finished estimate by block handle. Thousands of references to one block thus cost a single walk
// of its entities.
SceneCapacity SceneCapacityEstimator::of_block(std::string_view name, std::uint64_t depth) {
    // A name that was not found is remembered as well, with a null record. `has_last_` is needed
    // because an empty name would otherwise match the memo before its first use.
    if (!has_last_ || name != last_name_) {
        last_block_ = block_record_by_name(document_.block_records, name);
        last_name_ = name;
        has_last_ = true;
    }
    // Taken into a local because the recursion through `of_list` can come back here with another
    // name and overwrite `last_block_`.
    const BlockRecord* block = last_block_;
    if (block == nullptr || depth > SCENE_MAX_DEPTH) return {};
    const auto known = blocks_.find(block->handle);
    if (known != blocks_.end()) return known->second;
    // The empty entry goes in before the recursion. A block that contains itself, directly or
    // through others, then finds this entry and adds nothing, instead of recursing further.
    blocks_.emplace(block->handle, SceneCapacity{});
    const SceneCapacity estimate = of_list(block->entity_handles, depth + 1);
    // Looked up afresh, since the recursion may have added entries to the map in the meantime.
    blocks_[block->handle] = estimate;
    return estimate;
}

// A rough count used for sizing and for weighing work, not a bound: the drawn entity may need more
// or less. With `curves_` set, circles, ellipses and arcs count as one curve instead of a run of
// segments.
SceneCapacity SceneCapacityEstimator::of_entity(const Entity& entity, std::uint64_t depth) {
    SceneCapacity capacity;
    // Takes the byte count for the unit count. Well-formed UTF-8 never has more UTF-16 units than
    // bytes, so plain text is not underestimated.
    const auto add_text = [&capacity](std::size_t bytes) {
        ++capacity.texts;
        capacity.text_units += bytes;
    };
    switch (entity.kind()) {
        case EntityKind::Line:
            capacity.segments = 1;
            break;
        case EntityKind::Circle:
            // A circle in a block is placed as an ellipse, drawn in the arcs' steps.
            if (curves_) {
                capacity.curves = 1;
            } else {
                capacity.segments = depth == 0 ? 96 : 48;
            }
            break;
        case EntityKind::Ellipse:
            if (curves_) {
                capacity.curves = 1;
            } else {
                capacity.segments = curve_piece_count(ellipse_sweep(std::get<Ellipse>(entity)));
            }
            break;
        case EntityKind::Arc:
            if (curves_) {
                capacity.curves = 1;
            } else {
                capacity.segments = curve_piece_count(arc_sweep(std::get<Arc>(entity)));
            }
            break;
        case EntityKind::Solid:
        case EntityKind::Face3D:
            capacity.segments = 4;
            break;
        case EntityKind::LwPolyline:
            capacity.segments =
                polyline_pieces(std::get<LwPolyline>(entity).vertices, std::get<LwPolyline>(entity).closed);
            break;
        case EntityKind::Polyline2D:
            capacity.segments = polyline_pieces(std::get<Polyline2D>(entity).vertices,
                                                (std::get<Polyline2D>(entity).flags & 1) != 0);
            break;
        case EntityKind::Polyline3D:
            // One segment per vertex also covers the closing side: n vertices have n sides when
            // closed and n - 1 when open.
            capacity.segments = std::get<Polyline3D>(entity).vertices.size();
            break;
        case EntityKind::Polyline:
            capacity.segments = std::get<Polyline>(entity).vertices.size();
            break;
        case EntityKind::Text:
            add_text(std::get<Text>(entity).text.value.size());
            break;
        case EntityKind::MText: {
            // Each line is a text of its own; the units are those of the whole contents.
            const std::string& contents = std::get<MText>(entity).contents;
            add_text(contents.size());
            // `add_text` has already counted the first line, so only the others are added.
            capacity.texts += mtext_line_count(contents) - 1;
            break;
        }
        case EntityKind::Attribute:
            add_text(std::get<Attribute>(entity).text.value.size());
            break;
        case EntityKind::Hatch: {
            const Hatch& hatch = std::get<Hatch>(entity);
            // Only solid fills are estimated; any other hatch leaves the capacity at zero.
            if (hatch.solid_fill) {
                capacity.fills = 1;
                capacity.fill_vertices = curves_ && hatch_fill_curve(hatch)
                                             ? std::uint64_t{PREVIEW_FILL_CURVE_VERTICES}
                                             : solid_fill_vertices(hatch);
            }
            break;
        }
        case EntityKind::Dimension:
            capacity = of_block(std::get<Dimension>(entity).base().block_name, depth);
            break;
        case EntityKind::Table: {
            const Table& table = std::get<Table>(entity);
            capacity = of_block(table.details->block_name, depth);
            // Without segments from its block the table is estimated as a bare grid. Three rows
            // and four columns need 4 + 5 = 9 lines, which is rows + columns + 2.
            if (capacity.segments == 0) capacity.segments = table.rows.size() + table.columns.size() + 2;
            break;
        }
        case EntityKind::Leader: {
            const Leader& leader = std::get<Leader>(entity);
            capacity.segments = capped_product(leader.vertices.size(), leader.is_spline ? 16 : 1);
            break;
        }
        case EntityKind::MultiLeader: {
            const MLeaderContext& context = *std::get<MultiLeader>(entity).context;
            for (const MLeaderRoot& root : context.roots) {
                // One segment for each root, and for each leader line one more than its vertices.
                capacity.segments = capped_sum(capacity.segments, 1);
                for (const MLeaderLine& line : root.lines)
                    capacity.segments = capped_sum(capacity.segments, line.vertices.size() + 1);
            }
            if (context.has_text_contents) add_text(context.text_contents.size());
            break;
        }
        case EntityKind::Solid3D:
        case EntityKind::Region:
        case EntityKind::Body:
        case EntityKind::Surface:
            // About a segment per eight bytes of modeler data (arcs give many, straight edges one).
            capacity.segments = modeler_data_bytes(*modeler_body_of(entity)) / 8;
            break;
        case EntityKind::RasterImage:
            capacity.segments = 4;
            break;
        case EntityKind::ExtendedEntity:
        case EntityKind::UnknownEntity:
            // About a segment per sixteen bytes of proxy graphics.
            capacity.segments = proxy_graphics_of(entity).size() / 16;
            break;
        case EntityKind::Insert: {
            const Insert& insert = std::get<Insert>(entity);
            for (const Attribute& attribute : insert.attributes)
                add_text(attribute.text.value.size());
            const bool grid = insert.column_count >= 2 || insert.row_count >= 2 || insert.is_minsert;
            // Three columns by two rows count six copies. A reference that is not a grid counts
            // one copy even when a stored count is 0, while a grid with a zero count has no cells
            // and its block adds nothing.
            const std::uint64_t cells = grid ? capped_product(insert.column_count, insert.row_count) : 1;
            // Only the block is multiplied by the cells; the attributes counted above belong to
            // the reference and are added once.
            capacity = capped_sum(capacity, capped_product(of_block(insert.block_name, depth), cells));
            break;
        }
        default:
            add_scene_kind_capacity(document_, entity, capacity);
            break;
    }
    return capacity;
}

SceneCapacity estimate_scene_capacity(const Document& document, std::span<const Handle> handles,
                                      bool curves) {
    return SceneCapacityEstimator(document, curves).of_list(handles);
}

// Looks up the entities, estimates them and cuts the list into runs of about `run_weight`. The
// work is split into pieces of `SCENE_PLAN_PIECE` handles; a piece writes only its own slot of
// `planned` and its own range of `plan.entities`, so the jobs need no lock. The document must not
// change meanwhile.
ScenePassPlan plan_scene_pass(const Document& document, std::span<const Handle> handles,
                              platform::WorkPool* pool, const std::function<void()>& beside, bool curves,
                              std::uint64_t run_weight) {
    ScenePassPlan plan;
    plan.entities.assign(handles.size(), nullptr);
    struct Piece {
        SceneCapacity capacity;
        std::vector<ScenePassRun> runs;
        std::uint64_t pool_weight = 0;
    };
    // Rounded up so that a short last piece is kept. An empty list gives no pieces, but `beside`
    // still runs.
    const std::size_t pieces = (handles.size() + SCENE_PLAN_PIECE - 1) / SCENE_PLAN_PIECE;
    std::vector<Piece> planned(pieces);
    const auto plan_piece = [&](std::size_t job) {
        // One estimator per piece, because its memos change as it works and could not be shared
        // between threads.
        SceneCapacityEstimator estimator(document, curves);
        Piece& piece = planned[job];
        const std::size_t end = std::min(handles.size(), (job + 1) * SCENE_PLAN_PIECE);
        ScenePassRun run;
        run.begin = job * SCENE_PLAN_PIECE;
        std::uint64_t weight = 0;
        for (std::size_t i = run.begin; i < end; ++i) {
            const Entity* entity = entity_by_handle(document, handles[i]);
            // A handle without an entity stores null here and keeps its position, so that run
            // indices fit both `handles` and `plan.entities`.
            plan.entities[i] = entity;
            std::uint64_t entity_weight = 1;
            if (entity != nullptr) {
                const SceneCapacity capacity = estimator.of_entity(*entity);
                entity_weight = scene_entity_weight(*entity, capacity);
                run.capacity = capped_sum(run.capacity, capacity);
            }
            // The cap stops a single huge entity from making the pass look like plenty of work to
            // share out: it cannot be split between runs.
            piece.pool_weight += std::min(entity_weight, SCENE_RUN_WEIGHT);
            weight = capped_sum(weight, entity_weight);
            // A run closes when it is heavy enough or the piece ends, so runs never span two
            // pieces. With a run weight of 10 and entity weights 4, 4, 4, 1, the runs are [0, 3)
            // and [3, 4).
            if (weight >= run_weight || i + 1 == end) {
                run.end = i + 1;
                // Sums that stop at the ceiling come out the same in any grouping.
                piece.capacity = capped_sum(piece.capacity, run.capacity);
                piece.runs.push_back(run);
                run = ScenePassRun{};
                run.begin = i + 1;
                weight = 0;
            }
        }
    };
    if (pool != nullptr) {
        // The extra last index runs `beside`, possibly at the same time as the planning, so
        // `beside` must not touch the plan. The results are read right after this call, which
        // therefore has to finish every job first.
        pool->parallel_for(pieces + 1, [&](std::size_t job) {
            if (job == pieces) {
                if (beside) beside();
                return;
            }
            plan_piece(job);
        });
    } else {
        for (std::size_t job = 0; job < pieces; ++job)
            plan_piece(job);
        if (beside) beside();
    }
    std::size_t runs = 0;
    // Merged by piece number, not by order of completion, so the runs stay in draw order and the
    // plan does not depend on thread timing.
    for (const Piece& piece : planned) {
        plan.capacity = capped_sum(plan.capacity, piece.capacity);
        plan.pool_weight += piece.pool_weight;
        runs += piece.runs.size();
    }
    plan.runs.reserve(runs);
    for (const Piece& piece : planned)
        plan.runs.insert(plan.runs.end(), piece.runs.begin(), piece.runs.end());
    return plan;
}

// Reserves at most about half the scene's byte budget, however large the estimate is. Arrays that
// turn out too small still grow while drawing.
void reserve_scene_capacity(DisplayScene& scene, const SceneCapacity& capacity) {
    const std::uint64_t per_text = sizeof(SceneText) + sizeof(SceneTextAnchor);
    // Each count is at most 2^40, so the byte total cannot wrap.
    const std::uint64_t wanted =
        capacity.segments * sizeof(SceneSegment) + capacity.texts * per_text +
        capacity.text_units * sizeof(std::uint16_t) + capacity.fills * sizeof(SceneFill) +
        capacity.fill_vertices * sizeof(SceneFillVertex) + capacity.curves * sizeof(SceneCurve);
    const std::uint64_t limit = scene.budget_bytes / 2;
    // Scale everything down together when the estimate is beyond the limit.
    const auto share = [&](std::uint64_t count) -> std::size_t {
        if (wanted <= limit) return static_cast<std::size_t>(count);
        // With a limit of 50 MB and a wanted total of 200 MB, each count is cut to a quarter. The
        // ratio is computed in floating point because an integer product of count and limit could
        // exceed 64 bits.
        return static_cast<std::size_t>(static_cast<double>(count) *
                                        (static_cast<double>(limit) / static_cast<double>(wanted)));
    };
    scene.segments.reserve(share(capacity.segments));
    scene.texts.reserve(share(capacity.texts));
    // The same count as the texts, since each text is stored with one anchor at the same index.
    scene.text_anchors.reserve(share(capacity.texts));
    scene.text_pool.reserve(share(capacity.text_units));
    scene.fills.reserve(share(capacity.fills));
    scene.fill_vertices.reserve(share(capacity.fill_vertices));
    scene.curves.reserve(share(capacity.curves));
    advise_scene_array(scene.fill_vertices);
    advise_scene_array(scene.segments);
    advise_scene_array(scene.texts);
    advise_scene_array(scene.text_anchors);
    advise_scene_array(scene.text_pool);
}

namespace {

// Whether a block name is excluded from the fallback: its first 12 bytes are exactly
// "*Model_Space" or "*Paper_Space".
bool excluded_from_fallback(std::string_view name) {
    // Names that continue after the prefix, such as "*Paper_Space0", are excluded too. The
    // comparison is exact, so a spelling in other letter case is not.
    if (name.size() < 12) return false;
    const std::string_view head = name.substr(0, 12);
    return head == "*Model_Space" || head == "*Paper_Space";
}

}  // namespace

SceneBuildResult build_display_scene(const Document& document, const SceneClipBox& clip_box,
                                     std::uint64_t budget_bytes, double chord_tolerance) {
    // The remaining options keep their defaults, so this form draws model space without a pool of
    // its own choosing.
    SceneWalkOptions options;
    options.budget_bytes = budget_bytes;
    options.chord_tolerance = chord_tolerance;
    return build_display_scene(document, clip_box, options);
}

SceneBuildResult build_display_scene(const Document& document, const SceneClipBox& clip_box,
                                     const SceneWalkOptions& options) {
    // 1. A fresh scene.
    DisplayScene scene;
    BlockGeometryCache block_geometry;
    // The scene only points at this cache, as it does at the tables below; all of them are locals
    // here and must outlive the emission.
    scene.block_geometry = &block_geometry;
    scene.clip_box = clip_box;
    scene.document = &document;
    scene.budget_bytes = options.budget_bytes;
    scene.chord_tolerance = options.chord_tolerance;
    scene.keep_curves = options.curves;
    scene.hatch_work_left = options.hatch_work;
    scene.expansion_budget =
        std::min(options.expansion_budget, block_copies_for_budget(options.budget_bytes));
    // 4. Sort tables, built first: they order the copies of blocks in every pass; with them the
    // records by handle and the clips of block references, and the same of each referenced drawing.
    const SceneDrawingTables tables = build_scene_drawing_tables(document);
    const BlockSortTables& sort_tables = tables.sort_tables;
    scene.record_index = &tables.record_index;
    scene.sort_tables = &sort_tables;
    if (!tables.block_clips.empty()) scene.block_clips = &tables.block_clips;
    std::vector<SceneDrawingTables> reference_tables;
    if (options.references != nullptr) {
        // Filled in a vector declared outside this branch, because the scene keeps its address for
        // the rest of the build.
        reference_tables = build_reference_tables(*options.references);
        scene.reference.references = options.references;
        scene.reference.tables = &reference_tables;
    }
    scene.data_kinds.drawing_path = options.drawing_path;
    scene.kinds.viewport_frames = options.viewport_frames;

    // 2. Layer rows in table order; "0" when the table is empty.
    for (const auto& entry : document.layers) {
        const LayerRecord& layer = entry.record;
        intern_scene_layer(scene, layer.name, layer_colour(layer.color), layer_flags(layer));
    }
    // `intern_scene_layer` returns row 0 for a name it has no room for, so the table needs a first
    // row even when the document has no layers.
    if (scene.layers.empty()) intern_scene_layer(scene, "0", 0xFFFFFF, 0);

    SceneBuildResult result;
    const BlockRecord* model_space = options.block != nullptr
                                         ? options.block
                                         : block_record_by_name(document.block_records, "*Model_Space");
    // Handed by reference to the model-space pass. If it is still false afterwards, the fallback
    // below may run.
    bool drawable = false;
    if (model_space != nullptr) {
        std::span<const Handle> handles = model_space->entity_handles;
        std::vector<Handle> kept;
        if (options.skipped_layers != nullptr && !options.skipped_layers->empty()) {
            kept.reserve(handles.size());
            for (const Handle handle : handles) {
                const Entity* entity = entity_by_handle(document, handle);
                // Layer names are compared through `name_key`, so `skipped_layers` must hold names
                // in that form. A handle without an entity is kept and becomes a null in the plan.
                if (entity != nullptr &&
                    options.skipped_layers->contains(name_key(entity_common_of(*entity).layer)))
                    continue;
                kept.push_back(handle);
            }
            // `handles` now views `kept`, and after sorting may view `ordered`; both are declared
            // outside the inner scope so that the views stay valid through the pass.
            handles = kept;
        }
        // The pass draws in the block's draw order; the image walk orders the references by their
        // owners' tables itself, from the stored list.
        const std::span<const Handle> stored = handles;
        std::vector<Handle> ordered;
        handles =
            draw_order_by_sort_table(block_sort_table(&sort_tables, model_space->handle), handles, ordered);
        // A pool with a single thread has nothing to share out, so it is treated as no pool and
        // the pass runs serially.
        platform::WorkPool* const pool =
            options.pool != nullptr && options.pool->thread_count() > 1 ? options.pool : nullptr;
        // 5. The image walk; 6. OLE frames are placed from now on.
        SortWalkContext context;
        context.document = &document;
        context.sort_tables = &sort_tables;
        const auto place_images = [&] {
            // Only OLE frames give pictures here: without any, the walk has nothing to find (and a
            // walk stopped by its visit limit would count a picture that does not exist).
            const bool has_ole_frames =
                std::any_of(document.entities.begin(), document.entities.end(), [](const EntityNode& node) {
                    const Entity* entity = node.get();
                    return entity != nullptr && entity->kind() == EntityKind::Ole2FrameEntity;
                });
            // Returning here also skips ordering the references, so a drawing without OLE frames
            // pays only for the scan.
            if (!has_ole_frames) return;
            const std::vector<Handle> references = order_by_sort_table(context, stored);
            walk_block_images(context, references, matrix4_identity(), std::nullopt, 0, scene);
            // A walk that was stopped adds one to the count of images not shown, whatever number
            // it left out. The test keeps the counter from wrapping to 0 at its maximum.
            if (context.stopped && scene.images_not_shown != std::numeric_limits<std::uint32_t>::max()) {
                ++scene.images_not_shown;
            }
        };
        // The arrays are sized from an estimate of the pass, worked out with each entity's lookup and
        // the runs of a pass on the pool (on the pool beside the image walk, when there is one).
        const ScenePassPlan plan =
            plan_scene_pass(document, handles, pool, place_images, options.curves, options.pool_run_weight);
        // Must follow the planning call: `place_images` writes to the scene while the plan is
        // being made, and is finished only when that call returns.
        reserve_scene_capacity(scene, plan.capacity);
        scene.ole_frames_placed = true;

        // 7. The model-space pass in draw order.
        if (pool != nullptr) {
            emit_model_space_on_pool(scene, plan, *pool, drawable, options.pool_min_weight);
        } else {
            for (const Entity* entity : plan.entities)
                emit_model_space_entity(scene, entity, drawable);
        }
        // 8. Model-space content extents, those of infinite lines alone first.
        fit_lone_infinite_lines(scene);
        // Copied before the fallback runs, since that grows the same extents with entities of
        // other blocks.
        result.model_space_content_extents = scene.content;
    }

    // 9. Fallback: the entities of the other blocks.
    const bool fallback = !drawable && options.block == nullptr;
    // A block requested through the options is shown alone, even when it turns out empty; the
    // other blocks stand in only for model space.
    if (fallback) {
        const SceneTransform identity;
        std::vector<Handle> ordered;
        for (const auto& entry : document.block_records) {
            const BlockRecord& block = entry.record;
            if (block.entity_handles.empty() || excluded_from_fallback(block.name)) continue;
            // `ordered` is reused from block to block, which works because each span is used up
            // before the next call refills it.
            for (const Handle handle : draw_order_by_sort_table(block_sort_table(&sort_tables, block.handle),
                                                                block.entity_handles, ordered)) {
                const Entity* entity = entity_by_handle(document, handle);
                if (entity != nullptr) emit_scene_entity(scene, *entity, identity, 0);
            }
        }
    }

    // 10. The result (the extents of the fallback's infinite lines alone first).
    fit_lone_infinite_lines(scene);
    result.content_extents = scene.content;
    result.budget_spent = scene.losses.budget_spent;
    result.drew_bulge_arcs = scene.drew_bulge_arcs;
    result.snapshot = take_scene_snapshot(scene);
    // Set only when the fallback ran and its snapshot shows something, so an empty drawing is not
    // reported as showing other blocks.
    result.snapshot.shows_other_blocks = fallback && snapshot_shows_something(result.snapshot);
    return result;
}

}  // namespace cad
