#pragma once
// Block references: the placed copies of a block's contents that the entity emission draws (one grid
// cell at a time, streamed under the walk's expansion budget), and the image walk through references
// that places the pictures of OLE frames.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/preview/embedded_scene.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/hatch_rings.h"
#include "core/preview/scene/scene_walk.h"

namespace cad {

// Whether a reference is laid out as a grid: a column or row count of 2 or more, or the MINSERT flag.
bool insert_is_grid(const Insert& insert);

// The reference with its insertion point moved to grid cell (row, column); the offset is added in
// the reference's object coordinates, before rotation and scale.
Insert insert_grid_cell(const Insert& insert, std::uint32_t row, std::uint32_t column);

// Carries an ELLIPSE record through a matrix: centre, both axes, ratio, normal; the axes swap (and
// the parameters move back by a quarter turn) when the mapped minor axis is the longer one.
void transform_conic_entity(Ellipse& ellipse, const Matrix4& m);

// One block entity placed by the matrix of one cell of `insert`, with layer "0", by-block colour and
// by-block line weight taken from the reference. None for BLOCK, ENDBLK and ATTDEF. Kinds that draw
// nothing come back as a bare SEQEND carrying only the handle, layer, colour, line weight and
// invisible flag, so that visibility and layer rows still see them; their payload is not copied.
std::optional<Entity> transform_block_entity(const Entity& entity, const Insert& insert, const Matrix4& m);

// The placed copies of a reference's block, streamed: for each grid cell in order (rows outer,
// columns inner) and each entity of the block in stored order (its sort table is not applied), the
// copy is made, handed to `visit` and released before the next. Every cell and every copy costs one
// unit of `budget`; once it is spent nothing more is copied. A block that the document lacks yields
// nothing.
void gather_block_entities(const Insert& insert, const Document& document, std::uint64_t& budget,
                           const std::function<void(const Entity&)>& visit);

// The line work or solid fill of one block entity, drawn once in the block's own coordinates (as a
// copy placed by the identity matrix draws it), so that each copy of the block whose matrix keeps
// the drawing plane and only turns, moves and scales evenly is drawn by mapping these records instead
// of transforming the entity and drawing it again. Colour, layer and line weight are the copy's.
struct BlockEntityGeometry {
    // Whether the entity is drawn from these records; when not, each copy is transformed and drawn.
    bool usable = false;
    SceneSegments segments;
    // Its circles, arcs and ellipses, when the walk keeps curves (see `DisplayScene::keep_curves`).
    std::vector<SceneCurve> curves;
    // A solid hatch: its rings in the block's coordinates and its fill rule.
    bool fill = false;
    std::vector<BoundaryRing> rings;
    SceneExtents rings_box;
    std::uint32_t fill_rule = 0;
    // A solid hatch of one whole circle or ellipse, kept as its filled curve (when the walk keeps
    // curves) instead of rings.
    std::optional<SceneFillCurve> fill_curve;
    // The segments hold a bulge arc drawn in pieces.
    bool bulge_arcs = false;
};

// The geometry of the block entities met by one walk (or one recording of it), by entity, and the
// bytes it holds. An entity of more than BLOCK_GEOMETRY_MOST_SEGMENTS segments, or one that would take
// the cache past a quarter of the walk's budget, is drawn anew for every copy instead. Beside it, the
// entities of each block met, looked up once instead of at every copy (not counted in `bytes`: they
// are the block's own handles' worth).
struct BlockGeometryCache {
    std::unordered_map<const Entity*, BlockEntityGeometry> entries;
    std::uint64_t bytes = 0;
    std::unordered_map<const BlockRecord*, std::vector<const Entity*>> block_entities;
};
inline constexpr std::uint64_t BLOCK_GEOMETRY_MOST_SEGMENTS = 65536;

// The entities of `block` in draw order (`draw_order_by_sort_table` under the block's table in
// `sort_tables`; stored order when that is null or has none), those of handles that name no entity
// left out: kept in `cache` when there is one (the list stays in place while the cache lives), else
// looked up into `scratch`.
std::span<const Entity* const> block_entity_list(BlockGeometryCache* cache, const BlockRecord& block,
                                                 const Document& document,
                                                 std::vector<const Entity*>& scratch,
                                                 const BlockSortTables* sort_tables);

// The 2D map of a copy's matrix when the copy can be drawn from its block's geometry: the matrix is
// affine, keeps x and y apart from z, turns without mirroring and scales x and y evenly.
std::optional<SceneTransform> block_copy_plane_map(const Insert& insert, const Matrix4& m);

// The matrix of grid cell (row, column) of a reference; that of the reference itself when it is no
// grid.
Matrix4 block_copy_matrix(const Insert& insert, bool grid, std::uint32_t row, std::uint32_t column);

// The same streaming as above over `block` (the one the reference names) with its `entities` (see
// `block_entity_list`), ended early once `stop` is set (the scene can hold nothing more); a block
// entity whose geometry `geometry_of` gives (usable) under a copy whose matrix has a plane map is
// handed to `place` with that map instead of being copied (`geometry_of` null: every copy is made).
// True when `stop` ended it with copies left to make.
template <class Visit, class GeometryOf, class Place>
bool gather_block_entities(const Insert& insert, const BlockRecord* block,
                           std::span<const Entity* const> entities, std::uint64_t& budget, const bool& stop,
                           Visit&& visit, GeometryOf&& geometry_of, Place&& place) {
    constexpr bool MAPS = !std::is_null_pointer_v<std::decay_t<GeometryOf>>;
    // 1. The block.
    if (block == nullptr || block->entity_handles.empty()) return false;
    const bool grid = insert_is_grid(insert);
    const std::uint32_t rows = grid ? insert.row_count : 1;
    const std::uint32_t columns = grid ? insert.column_count : 1;
    // 2.-3. Cells in row-major order; within a cell the order of `entities`.
    for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
            if (budget == 0 || stop) return stop;
            --budget;
            const Matrix4 m = block_copy_matrix(insert, grid, row, column);
            std::optional<SceneTransform> plane;
            if constexpr (MAPS) plane = block_copy_plane_map(insert, m);
            for (const Entity* entity : entities) {
                if (budget == 0 || stop) return stop;
                --budget;
                if constexpr (MAPS) {
                    if (plane) {
                        const BlockEntityGeometry* geometry = geometry_of(*entity);
                        if (geometry != nullptr && geometry->usable) {
                            place(*entity, *geometry, *plane);
                            continue;
                        }
                    }
                }
                std::optional<Entity> placed = transform_block_entity(*entity, insert, m);
                if (placed) visit(*placed);
            }
        }
    }
    return false;
}

// The geometry of `entity` for the walk of `scene`, made on first use with the scene's chord
// tolerance; hatch work it spends is the walk's. None when the scene keeps no cache.
const BlockEntityGeometry* block_entity_geometry(DisplayScene& scene, const Entity& entity);

// Limits of the image walk.
inline constexpr std::uint64_t IMAGE_WALK_MAX_VISITS = 1000000;
inline constexpr std::uint64_t IMAGE_WALK_MAX_OLE_FRAMES = 100000;

// The image walk over `handles` (already in draw order) under the matrix `m`: nested references in
// their blocks' draw order, each block entered once per path, with depth, visit and OLE-frame limits.
// `layer_override` replaces a layer name that is exactly "0".
void walk_block_images(SortWalkContext& context, std::span<const Handle> handles, const Matrix4& m,
                       std::optional<std::string_view> layer_override, std::uint64_t depth,
                       DisplayScene& scene);

}  // namespace cad
