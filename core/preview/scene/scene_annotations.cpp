/*
 * Draws dimensions and tables through the blocks that hold their picture, and supplies lookups and
 * a polygon fill for annotation drawing. `emit_dimension` and `emit_table` both turn the entity
 * into a block reference for `expand_block_placement`; without a usable block a dimension is
 * counted as lost, while a table is laid out as a grid with cell texts. Tables share
 * `scene.expansion_budget` with the rest of the walk. The handle lookups use the index of
 * `build_scene_record_index` when the scene has one and search the document otherwise.
 */
#include "core/preview/scene/scene_annotations.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/line_work.h"
#include "core/shape/annotation_placement.h"
#include "core/shape/table_layout.h"

namespace cad {

namespace {

// The sum of a table's column widths and of its row heights, each counting what is finite.
std::pair<double, double> table_size(const Table& table) {
    double width = 0.0;
    for (const TableColumn& column : table.columns) {
        if (std::isfinite(column.width)) width += column.width;
    }
    double height = 0.0;
    for (const TableRow& row : table.rows) {
        if (std::isfinite(row.height)) height += row.height;
    }
    return {width, height};
}

// The scale a table drawn at `depth` was placed with: 1 for a table of the drawing itself; for a
// copy inside a placed block, how much its columns and rows grew against the block's own table.
std::pair<double, double> table_copy_scale(const DisplayScene& scene, const Table& table,
                                           std::uint64_t depth) {
    if (depth == 0 || scene.document == nullptr) return {1.0, 1.0};
    // The copy keeps the handle of the table it was made from, which leads back to the unscaled
    // sizes.
    const Entity* source = entity_by_handle(*scene.document, table.common.handle);
    const Table* original = source != nullptr ? std::get_if<Table>(&source->as_variant()) : nullptr;
    if (original == nullptr) return {1.0, 1.0};
    const auto [width, height] = table_size(table);
    const auto [own_width, own_height] = table_size(*original);
    // A placed width of 30 against an own width of 10 gives 3. An own size of 0 gives an infinity
    // or NaN, and that, like a zero or negative ratio, counts as no scaling.
    const auto ratio = [](double placed, double own) {
        const double r = placed / own;
        return std::isfinite(r) && r > 0.0 ? r : 1.0;
    };
    return {ratio(width, own_width), ratio(height, own_height)};
}

}  // namespace

// The index points into the document's records, so it must be rebuilt when those tables change and
// must not outlive them. `try_emplace` keeps the first record of a repeated handle, the same one
// that the searches below would find.
SceneRecordIndex build_scene_record_index(const Document& document) {
    SceneRecordIndex index;
    index.blocks.reserve(document.block_records.size());
    for (const auto& entry : document.block_records)
        index.blocks.try_emplace(entry.record.handle, &entry.record);
    index.text_styles.reserve(document.text_styles.size());
    for (const auto& entry : document.text_styles)
        index.text_styles.try_emplace(entry.record.handle, &entry.record);
    return index;
}

const BlockRecord* scene_block_by_handle(const DisplayScene& scene, Handle handle) {
    if (scene.document == nullptr || handle == 0) return nullptr;
    // Once an index is present its answer is final: a handle missing from it is not searched for
    // in the document.
    if (scene.record_index != nullptr) {
        const auto found = scene.record_index->blocks.find(handle);
        return found == scene.record_index->blocks.end() ? nullptr : found->second;
    }
    for (const auto& entry : scene.document->block_records) {
        if (entry.record.handle == handle) return &entry.record;
    }
    return nullptr;
}

// Follows the same rules as `scene_block_by_handle`, over the text styles.
const TextStyleRecord* scene_text_style_by_handle(const DisplayScene& scene, Handle handle) {
    if (scene.document == nullptr || handle == 0) return nullptr;
    if (scene.record_index != nullptr) {
        const auto found = scene.record_index->text_styles.find(handle);
        return found == scene.record_index->text_styles.end() ? nullptr : found->second;
    }
    for (const auto& entry : scene.document->text_styles) {
        if (entry.record.handle == handle) return &entry.record;
    }
    return nullptr;
}

// True means that the block exists, not that anything was drawn, so an empty block still keeps the
// caller from its fallback.
bool expand_block_placement(DisplayScene& scene, const Insert& placement, const SceneTransform& transform,
                            std::uint64_t depth) {
    if (scene.document == nullptr) return false;
    if (block_record_by_name(scene.document->block_records, placement.block_name) == nullptr) return false;
    emit_block_copies(scene, placement, transform, depth);
    return true;
}

void emit_dimension(DisplayScene& scene, const SceneTransform& transform, const Dimension& dimension,
                    std::uint64_t depth) {
    if (expand_block_placement(scene, dimension_block_reference(dimension), transform, depth)) return;
    // The count stops at its maximum instead of wrapping to 0.
    if (scene.losses.dimensions_without_block != std::numeric_limits<std::uint64_t>::max())
        ++scene.losses.dimensions_without_block;
}

void emit_table(DisplayScene& scene, const SceneTransform& transform, const Table& table,
                std::uint64_t depth) {
    // 1. The block, when it exists and holds something.
    const std::string& name = table.details->block_name;
    const BlockRecord* block = scene.document != nullptr && !name.empty()
                                   ? block_record_by_name(scene.document->block_records, name)
                                   : nullptr;
    const auto [scale_x, scale_y] = table_copy_scale(scene, table, depth);
    // An empty block would show nothing, so it falls through to the grid, unlike a dimension's.
    if (block != nullptr && !block->entity_handles.empty()) {
        expand_block_placement(scene, table_block_reference(table, scale_x, scale_y), transform, depth);
        return;
    }
    // 2. Otherwise the grid and the cell texts, a cell for a unit of the expansion budget; the texts
    // are drawn one level down, as a block's would be.
    if (depth + 1 > SCENE_MAX_DEPTH) return;
    // The walk gets the remaining budget as its limit and reports the cells it used; lines and
    // texts are drawn from the callbacks as it goes.
    const TableLayoutWalk walk = walk_table_layout(
        table, scene.expansion_budget,
        [&](const Point3& a, const Point3& b) {
            emit_scene_segment(scene, transform, a.x, a.y, b.x, b.y, 0.0);
        },
        [&](const MText& text) {
            const Entity entity{text};
            emit_scene_entity(scene, entity, transform, depth + 1);
        },
        std::sqrt(scale_x * scale_y));
    scene.expansion_budget -= walk.cells;
    // A table cut short leaves no budget for later expansions, even if some units remained.
    if (walk.cut) scene.expansion_budget = 0;
}

// Only dimensions and multileaders are handled here, each placed on its own copy so that the
// source stays as it is. An empty result tells the caller that the kind has no placement here.
std::optional<Entity> place_annotation_copy(const Entity& entity, const Matrix4& m) {
    if (const auto* dimension = std::get_if<Dimension>(&entity.as_variant())) {
        Dimension placed = *dimension;
        place_dimension_block(placed, m);
        return Entity{std::move(placed)};
    }
    if (const auto* multileader = std::get_if<MultiLeader>(&entity.as_variant())) {
        MultiLeader placed = *multileader;
        place_multileader(placed, m);
        return Entity{std::move(placed)};
    }
    return std::nullopt;
}

void emit_scene_polygon_fill(DisplayScene& scene, const SceneTransform& transform, const Point3* points,
                             std::size_t count) {
    if (count < 3) return;
    // All points are checked before any is stored, so one out of range drops the whole fill and
    // counts it once.
    for (std::size_t i = 0; i < count; ++i) {
        if (!scene_point_in_range(transform.map_x(points[i].x, points[i].y),
                                  transform.map_y(points[i].x, points[i].y))) {
            ++scene.losses.fills_out_of_range;
            return;
        }
    }
    // One vertex more than the points, for the closing separator: a triangle takes 4.
    if (!scene_has_room(scene, (count + 1) * sizeof(SceneFillVertex) + sizeof(SceneFill))) return;
    const std::size_t first = scene.fill_vertices.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double x = transform.map_x(points[i].x, points[i].y);
        const double y = transform.map_y(points[i].x, points[i].y);
        scene.fill_vertices.push_back({x, y});
        scene.drawn.grow(x, y);
        scene.content.grow(x, y);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    scene.fill_vertices.push_back({nan, nan});
    // Passes 1 as the fill rule, the value proxy_scene.cpp gives a single ring, in the scene's
    // current colour.
    push_scene_fill(scene, first, 1, scene.colour);
}

}  // namespace cad
