// The snap points no scene record carries: the insertion points of block references and the nodes
// of POINT entities, gathered from the drawing a snapshot keeps, where the snapshot shows them.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/measure/layout_measure.h"
#include "core/measure/snap_index.h"
#include "core/model/drawing_layouts.h"
#include "core/model/name_key.h"
#include "core/platform/utf8.h"
#include "core/preview/build.h"
#include "core/preview/scene/block_expansion.h"
#include "core/shape/insert_transform.h"

namespace cad {
namespace {

// The deepest block nesting whose points are gathered.
constexpr std::uint64_t POINT_DEPTH_LIMIT = 16;

// Walks the entities of a block and of the blocks nested in it, collecting snap points in the
// coordinates of the view. One instance serves a whole snapshot: the constructor indexes the
// scene's layer rows, each gather call appends to the same list and draws on the same budget, and
// take hands the list over at the end.
class PointGatherer {
public:
    PointGatherer(const PreviewSnapshot& snapshot, const Document& document, std::uint64_t limit)
        : document_(document), left_(limit) {
        // The scene's layer rows by name key.
        for (std::uint32_t row = 0; row < snapshot.layers.size(); ++row) {
            const SceneLayer& layer = snapshot.layers[row];
            // Skips a row whose name range runs past the name buffer. The start is tested first so
            // that the subtraction can't wrap below zero.
            if (layer.name_start > snapshot.layer_names.size() ||
                layer.name_length > snapshot.layer_names.size() - layer.name_start)
                continue;
            std::string name;
            const std::uint16_t* units = snapshot.layer_names.data() + layer.name_start;
            for (std::uint32_t i = 0; i < layer.name_length; ++i) {
                char32_t cp = units[i];
                // Joins a surrogate pair into one code point: 0xD83D, 0xDE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600. An unpaired surrogate goes through as it stands.
                if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < layer.name_length && units[i + 1] >= 0xDC00 &&
                    units[i + 1] < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                    ++i;
                }
                platform::utf8_append(name, cp);
            }
            rows_.emplace(name_key(name), row);
        }
    }

    // The points of a block's entities placed by `map` (paper or model coordinates to the view's),
    // kept where `keep` says; references at depth 0 give their insertion points.
    template <class Map, class Keep>
    void gather(const BlockRecord& block, const Matrix4& m, std::uint64_t depth, const std::string& by_layer,
                const Map& map, const Keep& keep) {
        for (const Handle handle : block.entity_handles) {
            if (left_ == 0) return;
            // Every handle costs one visit, even one that finds no entity or a hidden one, so the
            // walk is bounded by the budget and not by what it yields.
            --left_;
            const Entity* entity = entity_by_handle(document_, handle);
            if (entity == nullptr) continue;
            const EntityCommon& common = entity_common_of(*entity);
            // Inside a block, layer "0" means the layer of the reference. The resolved name is
            // passed down, so it carries through levels: a point on "0" in a reference on "0" in a
            // reference on "WALLS" counts as on "WALLS".
            const std::string& layer_name = depth > 0 && common.layer == "0" ? by_layer : common.layer;
            // For a reference this drops its whole contents too, whatever layers they are on.
            if (common.invisible || !shown_layer(layer_name)) continue;
            if (const auto* point = std::get_if<Point>(&entity->as_variant())) {
                add(matrix4_transform_point(m, point->location), handle, layer_name, SnapSource::Point, map,
                    keep);
            } else if (const auto* insert = std::get_if<Insert>(&entity->as_variant())) {
                // The reference's transform applied to the origin gives the point. m is left out
                // because every depth 0 call passes the identity.
                if (depth == 0)
                    add(matrix4_transform_point(insert_transform_matrix(*insert), Point3{}), handle,
                        layer_name, SnapSource::Reference, map, keep);
                const BlockRecord* inner = block_record_by_name(document_.block_records, insert->block_name);
                // Nested references give no points of their own, so a block without POINT entities
                // is not worth walking; this spares the budget for those that have some.
                if (inner == nullptr || depth + 1 > POINT_DEPTH_LIMIT || !holds_points(*inner, depth + 1))
                    continue;
                const bool grid = insert_is_grid(*insert);
                for (std::uint32_t row = 0; row < (grid ? insert->row_count : 1u); ++row) {
                    for (std::uint32_t column = 0; column < (grid ? insert->column_count : 1u); ++column) {
                        // Each cell costs a visit, so that a grid of many cells ends with the budget.
                        if (left_ == 0) return;
                        --left_;
                        // The copy's matrix applies first and m second: from the inner block to
                        // this one, then on to the outermost space.
                        const Matrix4 cell =
                            matrix4_multiply(m, block_copy_matrix(*insert, grid, row, column));
                        gather(*inner, cell, depth + 1, layer_name, map, keep);
                    }
                }
            }
        }
    }

    std::vector<SnapPoint> take() { return std::move(points_); }
    const Document& document() const { return document_; }

private:
    bool shown_layer(const std::string& name) const {
        const LayerRecord* layer = document_.layers.find(name);
        // A layer name without a record counts as shown.
        return layer == nullptr || (!layer->is_off && !layer->is_frozen);
    }

    // Whether a block holds POINT entities, in itself or in the blocks it places.
    bool holds_points(const BlockRecord& block, std::uint64_t depth) {
        // The answer is kept per block, so a block placed many times is examined once. It ignores
        // layers and visibility: true only means that a walk may find something.
        const auto known = holds_.find(block.handle);
        if (known != holds_.end()) return known->second;
        holds_[block.handle] = false;  // a block met again within itself adds nothing
        bool holds = false;
        for (const Handle handle : block.entity_handles) {
            const Entity* entity = entity_by_handle(document_, handle);
            if (entity == nullptr) continue;
            if (std::holds_alternative<Point>(entity->as_variant())) {
                holds = true;
                break;
            }
            const auto* insert = std::get_if<Insert>(&entity->as_variant());
            const BlockRecord* inner = insert != nullptr
                                           ? block_record_by_name(document_.block_records, insert->block_name)
                                           : nullptr;
            if (inner != nullptr && depth + 1 <= POINT_DEPTH_LIMIT && holds_points(*inner, depth + 1)) {
                holds = true;
                break;
            }
        }
        holds_[block.handle] = holds;
        return holds;
    }

    template <class Map, class Keep>
    void add(const Point3& world, Handle handle, const std::string& layer_name, SnapSource source,
             const Map& map, const Keep& keep) {
        if (left_ == 0) return;
        const Point2 p = map(Point2{world.x, world.y});
        // Coordinates that overflowed or became NaN are dropped here, before keep sees them. keep
        // gets the mapped point, not the world one.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !keep(p, layer_name)) return;
        const auto row = rows_.find(name_key(layer_name));
        const std::uint32_t layer =
            row != rows_.end() ? static_cast<std::uint32_t>(row->second) : SNAP_NO_LAYER;
        points_.push_back({p.x, p.y, handle, layer, source});
        // A kept point costs one more on top of its visit. A depth 0 reference with 3 x 2 cells,
        // over a block of one visible POINT, takes 1 + 1 for itself and 6 x (1 + 1 + 1) for its
        // cells, 20 in all.
        --left_;
    }

    const Document& document_;
    // What remains of the budget of visits, grid cells and points, shared by all gather calls;
    // once it is zero, later calls add nothing.
    std::uint64_t left_;
    NameKeyIndex rows_;
    std::unordered_map<Handle, bool> holds_;
    std::vector<SnapPoint> points_;
};

}  // namespace

std::vector<SnapPoint> snapshot_snap_points(const PreviewSnapshot& snapshot, std::uint64_t limit) {
    if (snapshot.drawing == nullptr || snapshot.shows_other_blocks) return {};
    const OpenDrawing& drawing = *snapshot.drawing;
    const Document& document = drawing.document;
    PointGatherer gatherer(snapshot, document, limit);
    const BlockRecord* model = block_record_by_name(document.block_records, "*Model_Space");
    const auto same = [](const Point2& p) { return p; };
    const auto all = [](const Point2&, const std::string&) { return true; };
    const BlockRecord* layout = nullptr;
    // Index 0, an index past the end and a layout whose block isn't found all leave layout null,
    // which selects model space below.
    if (snapshot.layout_index != 0 && snapshot.layout_index < drawing.layouts.size())
        layout = layout_block_record(document, drawing.layouts[snapshot.layout_index].block_record_handle);
    if (layout == nullptr) {
        if (model != nullptr) gatherer.gather(*model, Matrix4{}, 0, "0", same, all);
        return gatherer.take();
    }
    // Paper space goes first, so its points have first claim on the budget and the viewports share
    // what is left.
    gatherer.gather(*layout, Matrix4{}, 0, "0", same, all);
    if (model == nullptr) return gatherer.take();
    // Model space is walked again for each viewport, so an entity seen through two of them gives
    // two points with the same handle at different paper positions.
    for (const LayoutViewport& viewport : drawn_viewports(document, *layout)) {
        const auto through = [&](const Point2& p) {
            return Point2{viewport.map_x(p.x, p.y), viewport.map_y(p.x, p.y)};
        };
        const auto inside = [&](const Point2& p, const std::string& layer_name) {
            // p is already in paper coordinates, as add maps before it asks, so it can be tested
            // against the viewport directly.
            if (!viewport_holds(viewport, p)) return false;
            const LayerRecord* layer = document.layers.find(layer_name);
            // Frozen layers are matched by handle; a layer without a record can't be listed and
            // stays visible.
            return layer == nullptr || std::find(viewport.frozen_layers.begin(), viewport.frozen_layers.end(),
                                                 layer->handle) == viewport.frozen_layers.end();
        };
        gatherer.gather(*model, Matrix4{}, 0, "0", through, inside);
    }
    return gatherer.take();
}

}  // namespace cad
