#pragma once
// The builder state of one scene walk (`DisplayScene`), its clip box, the 2D transform of the
// emitters, and the snapshot build that runs up to three walks and repairs the extents.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/document.h"
#include "core/model/name_key.h"
#include "core/model/notifications.h"
#include "core/model/sort_entities_table.h"
#include "core/platform/handle_hash.h"
#include "core/platform/page_memory.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/line_patterns.h"
#include "core/preview/scene/scene_data_kinds.h"
#include "core/preview/scene/scene_kind_state.h"
#include "core/preview/scene/scene_reference_state.h"
#include "core/preview/scene/scene_segment_array.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

struct ExternalReferences;
struct SceneRecordIndex;
struct SpatialFilter;

// A block reference's spatial filter and whether it is inverted, by the reference's handle.
struct SceneBlockFilter {
    const SpatialFilter* filter = nullptr;
    bool inverted = false;
};
using SceneBlockClips = HandleMap<SceneBlockFilter>;

// The sort table that orders each block, by block record handle (built by `build_block_sort_tables`).
using BlockSortTables = HandleMap<const SortEntitiesTable*>;

// (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct SceneTransform {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;

    double map_x(double x, double y) const { return a * x + c * y + e; }
    double map_y(double x, double y) const { return b * x + d * y + f; }
};

// `outer` after `inner` (inner applied first).
SceneTransform scene_transform_after(const SceneTransform& outer, const SceneTransform& inner);

// The optional clip rectangle of one walk; nothing is culled when it is not present.
struct SceneClipBox {
    bool present = false;
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

// The largest coordinate magnitude the scene keeps. A point beyond it is left out like a non-finite
// one, so that the width and height between any two kept points stay finite, with room to spare for
// the front end's arithmetic on them.
inline constexpr double SCENE_COORDINATE_LIMIT = 1e300;

// Both coordinates finite and within SCENE_COORDINATE_LIMIT (NaN fails both comparisons). Inline:
// every point the scene draws is tested.
inline bool scene_point_in_range(double x, double y) {
    return std::fabs(x) <= SCENE_COORDINATE_LIMIT && std::fabs(y) <= SCENE_COORDINATE_LIMIT;
}

// A box that starts empty (+inf, +inf, -inf, -inf) and grows; a NaN never replaces a number.
struct SceneExtents {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    // Written out instead of fmin and fmax, which are calls: a NaN fails every comparison, and a
    // NaN bound (never stored by `grow` itself) is replaced, as fmin and fmax do.
    void grow(double x, double y) {
        if (x < min_x || min_x != min_x) min_x = x;
        if (y < min_y || min_y != min_y) min_y = y;
        if (x > max_x || max_x != max_x) max_x = x;
        if (y > max_y || max_y != max_y) max_y = y;
    }
    // `grow` for a box of a run of records, grown only by points in range (see
    // `scene_point_in_range`): its bounds are never NaN, so the tests for one are left out.
    void grow_in_range(double x, double y) {
        min_x = x < min_x ? x : min_x;
        min_y = y < min_y ? y : min_y;
        max_x = x > max_x ? x : max_x;
        max_y = y > max_y ? y : max_y;
    }
    // Grown by all the points that grew `part`, as if they were grown one by one: the least and the
    // largest of values taken in one order or another are the same, and so is the sign of a zero,
    // since an equal later value never takes the place of an earlier one in either. An empty `part`
    // changes nothing.
    void take(const SceneExtents& part) {
        if (part.min_x < min_x || min_x != min_x) min_x = part.min_x;
        if (part.min_y < min_y || min_y != min_y) min_y = part.min_y;
        if (part.max_x > max_x || max_x != max_x) max_x = part.max_x;
        if (part.max_y > max_y || max_y != max_y) max_y = part.max_y;
    }
    bool all_finite() const;
    bool operator==(const SceneExtents&) const = default;
};

// What the scene arrays and pools of one walk may hold before the append primitives stop, so
// that no u32 offset of the records can wrap.
inline constexpr std::uint64_t SCENE_BUDGET_BYTES = std::uint64_t{1} << 30;

// The scene budget of a drawing file of `file_bytes` bytes: a floor plus a share proportional to
// the file, at most SCENE_BUDGET_BYTES, so that a small crafted file cannot claim the whole budget.
// The share is what curve-heavy drawings need where their curves are drawn in segments (under a
// linetype with texts, or wide polyline arcs): a CIRCLE of about 90 bytes of ASCII DXF (about 45 of
// DWG) is then 96 segments of 56 bytes, so 20,000 of them hold 107 MB of segments; the arrays are
// reserved within half the budget (see `reserve_scene_capacity`).
inline constexpr std::uint64_t SCENE_BUDGET_FLOOR_BYTES = std::uint64_t{64} << 20;
inline constexpr std::uint64_t SCENE_BUDGET_PER_FILE_BYTE = 128;
std::uint64_t scene_budget_for_file(std::uint64_t file_bytes);

// When a drawing does not fit the scene budget with the fixed step rule, it is drawn again with
// bulge arcs cut into no more pieces than keep their chord error within this share of the
// drawing's size (the larger side of its header extents, or of the first attempt's content).
inline constexpr double CHORD_TOLERANCE_SHARE = 1e-5;

// Units of hatch work one walk may spend (ring joining, crossings, dashes, simplification).
inline constexpr std::uint64_t HATCH_WORK_BUDGET = std::uint64_t{1} << 30;
// Units of clip work one walk may spend on clipped block references: a point of a clip boundary
// placed, or a record cut by one edge of it. A reference whose clip would need more is drawn whole.
inline constexpr std::uint64_t BLOCK_CLIP_WORK = std::uint64_t{1} << 28;
// Block copies and grid cells one walk may make; when they are spent, block contents stop.
inline constexpr std::uint64_t BLOCK_EXPANSION_BUDGET = 4194304;
// A copy costs work even when it draws little or nothing (its matrix, its block's entities walked,
// its culling), so the copies a walk may make are also held to one per this many bytes of its scene
// budget: 262,144 for the budget's floor, all of BLOCK_EXPANSION_BUDGET from a 1 GiB budget. A file
// of a few kilobytes whose blocks each place the next twice then stops within a fraction of a
// second instead of making millions of copies; a drawing whose copies draw at least a few segments
// each meets its byte budget first, as before.
inline constexpr std::uint64_t BLOCK_COPY_BUDGET_BYTES = 256;
std::uint64_t block_copies_for_budget(std::uint64_t budget_bytes);

// The text anchor that the next pushed text receives.
struct SceneAnchorState {
    bool present = false;
    double x = 0.0;
    double y = 0.0;
    Handle entity_handle = 0;
    Handle top_level_handle = 0;
    std::uint64_t ordinal = 0;
};

// What a walk left out of the drawing, reported as the snapshot's notifications.
struct SceneLosses {
    // Segments with an end not finite or beyond SCENE_COORDINATE_LIMIT.
    std::uint64_t segments_out_of_range = 0;
    // Texts whose position or box is not finite or beyond SCENE_COORDINATE_LIMIT.
    std::uint64_t texts_out_of_range = 0;
    // Hatches left out whole for a ring point that maps to a point not finite or beyond
    // SCENE_COORDINATE_LIMIT: an area without that point would have another shape.
    std::uint64_t fills_out_of_range = 0;
    // Bulge arcs drawn as their chord: radius or sagitta not finite, or the arc beyond the limit.
    std::uint64_t bulges_as_chords = 0;
    // Dimensions whose block does not exist.
    std::uint64_t dimensions_without_block = 0;
    // References (inserts, dimensions and the like) that name model space or a layout's paper space,
    // which no reference places.
    std::uint64_t layout_references = 0;
    // Polygon meshes whose M × N grid their vertices do not fill.
    std::uint64_t meshes_without_grid = 0;
    // Polyface faces that name a vertex the mesh does not hold: drawn without the edges to it.
    std::uint64_t faces_out_of_range = 0;
    // An append was refused because the scene budget was spent.
    bool budget_spent = false;
    // Block copies were left unmade because the scene budget was spent.
    bool copies_left_out = false;
    // References met inside a copy of the block they name, not drawn.
    std::uint64_t self_references = 0;
    // Wipeouts whose clip boundary type is neither a rectangle (1) nor a polygon (2), drawn by their
    // boundary points or, with fewer than 3, by their image's rectangle.
    std::uint64_t wipeouts_of_unknown_boundary = 0;
    // Clipped block references drawn whole: their clips needed more than the walk's clip work.
    std::uint64_t clips_drawn_whole = 0;
};

// Layer name to layer row, looked up by the name's bytes without a string per lookup.
using SceneLayerIndex = std::unordered_map<std::string, std::uint32_t, NameKeyHash, NameKeyEqual>;

struct BlockGeometryCache;

// What a layer name gave the entities drawn on it: its record, colour and row.
struct SceneLayerLook {
    std::string name;
    // The row's name when it is not `name` (a layer of a referenced drawing).
    std::string row_name;
    const LayerRecord* layer = nullptr;
    std::uint32_t colour = 0;
    bool row_present = false;
    std::uint32_t row = 0;
};

// What the last entities drawn took from their layer and linetype names: the copies of a block and
// the entities of one layer come one after another, a drawing's entities take turns among a few
// layers, and every name looked up costs a hash. Only the names are compared: what they give within
// one scene does not change.
struct SceneLookMemo {
    // The layer names met last, the oldest replaced by a new one; `last` the one met last.
    static constexpr std::size_t LAYERS = 8;
    SceneLayerLook layers[LAYERS];
    std::size_t layer_count = 0;
    std::size_t last = 0;
    std::size_t next = 0;
    // The text style name of the last TEXT or MTEXT drawn, its record and whether it asks for a Song
    // typeface.
    bool text_style_present = false;
    std::string text_style_name;
    const TextStyleRecord* text_style = nullptr;
    bool text_style_song = false;
    bool linetype_present = false;
    std::string linetype_name;
    const LayerRecord* linetype_layer = nullptr;
    const LinetypeRecord* linetype = nullptr;
};

// The state of one scene walk.
struct DisplayScene {
    SceneAnchorState anchor;
    SceneClipBox clip_box;
    std::vector<SceneTextAnchor> text_anchors;
    SceneSegmentArray segments;
    std::vector<SceneText> texts;
    std::vector<std::uint16_t> text_pool;
    std::vector<SceneLayer> layers;
    std::vector<std::uint16_t> layer_names;
    std::vector<SceneFill> fills;
    std::vector<SceneFillVertex> fill_vertices;
    std::vector<SceneImagePlacement> image_placements;
    std::vector<std::uint32_t> placement_images;
    // The wipeouts' masks, their rings among the fill vertices, and the XLINE and RAY lines.
    std::vector<SceneMask> masks;
    std::vector<SceneInfiniteLine> infinite_lines;
    // Circles, arcs and ellipses kept as curves (scene_curves.h), when `keep_curves` is set.
    std::vector<SceneCurve> curves;
    // Where each top-level entity's records begin (see `EntityRecordStart`), without the end entry.
    std::vector<EntityRecordStart> entity_records;
    std::vector<EmbeddedImage> images;
    std::uint32_t images_not_shown = 0;
    // The pixel bytes of all images decoded so far, against the drawing's image budget.
    std::uint64_t image_bytes = 0;
    // Each OLE frame's first decoding by handle: its image's index or the error text.
    HandleMap<std::variant<std::uint32_t, std::string>> image_cache;
    // The corners of every placed picture.
    SceneExtents image_box;
    bool ole_frames_placed = false;
    TextStyleMap text_styles;
    // Keys entered in the style map, in order, so that culling can take back an entity's own.
    std::vector<std::uint32_t> text_style_keys;
    const Document* document = nullptr;
    SceneLayerIndex layer_index;
    SceneLookMemo look_memo;
    Handle top_level_handle = 0;
    std::uint64_t anchor_counter = 1;
    SceneExtents drawn;
    SceneExtents content;
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t layer = 0;
    std::int32_t line_weight = 0;
    // The pattern table, the pattern the next segments carry and the linetypes met.
    ScenePatternState patterns;
    std::uint64_t budget_bytes = SCENE_BUDGET_BYTES;
    std::uint64_t hatch_work_left = HATCH_WORK_BUDGET;
    // What is left of the walk's clip work (BLOCK_CLIP_WORK).
    std::uint64_t clip_work_left = BLOCK_CLIP_WORK;
    // What is left of the walk's block expansion budget.
    std::uint64_t expansion_budget = BLOCK_EXPANSION_BUDGET;
    // The chord error allowed to bulge arcs; 0 keeps the fixed step rule alone.
    double chord_tolerance = 0.0;
    // CIRCLE, ARC and ELLIPSE entities, in model space and in block copies, are kept as curve records
    // instead of segments.
    bool keep_curves = false;
    SceneLosses losses;
    // The most bytes any room test of this scene asked for (bytes held plus the request). A scene
    // that records part of a walk on its own is taken into the walk only when this still fits.
    std::uint64_t room_peak = 0;
    // The rows of the walk that a recording scene works for: a name found there keeps its row, and
    // the recording's own new rows are numbered from `base_layer_rows` on.
    const SceneLayerIndex* base_layer_index = nullptr;
    std::uint32_t base_layer_rows = 0;
    // The blocks whose copies are being drawn, outermost first.
    std::vector<const BlockRecord*> block_stack;
    // The block geometry this walk draws copies from (block_expansion.h); none draws every copy anew.
    BlockGeometryCache* block_geometry = nullptr;
    // A bulge arc was drawn in pieces: a chord tolerance could draw this walk with fewer segments.
    bool drew_bulge_arcs = false;
    // Block and text-style records by handle (scene_annotations.h); null: looked up in the tables.
    const SceneRecordIndex* record_index = nullptr;
    // The blocks' sort tables, which order the entities of each block copy; null: stored order.
    const BlockSortTables* sort_tables = nullptr;
    // The spatial filter (clip boundary) of each block reference that has one; null: none.
    const SceneBlockClips* block_clips = nullptr;
    // The infinite lines kept for the end of the walk and the settings of the kinds' emitters.
    SceneKindState kinds;
    // What the IMAGE, modeler and proxy emitters keep over the walk.
    SceneDataKindState data_kinds;
    // The drawing walked and the referenced drawings (scene_references.h).
    SceneReferenceState reference;
};

// Bytes now held by the scene's arrays and pools (inline: every appended segment asks).
inline std::uint64_t scene_bytes_held(const DisplayScene& scene) {
    const auto bytes_of = [](const auto& values) -> std::uint64_t {
        return static_cast<std::uint64_t>(values.size()) * sizeof(values[0]);
    };
    std::uint64_t total = bytes_of(scene.text_anchors) + bytes_of(scene.segments) + bytes_of(scene.texts) +
                          bytes_of(scene.text_pool) + bytes_of(scene.layers) + bytes_of(scene.layer_names) +
                          bytes_of(scene.fills) + bytes_of(scene.fill_vertices) +
                          bytes_of(scene.image_placements) + bytes_of(scene.placement_images) +
                          bytes_of(scene.masks) + bytes_of(scene.infinite_lines) + bytes_of(scene.curves);
    for (const EmbeddedImage& image : scene.images)
        total += bytes_of(image.pixels);
    return total;
}

// Whether `extra` more bytes stay within the scene's budget; notes a refusal in the scene's losses.
inline bool scene_has_room(DisplayScene& scene, std::uint64_t extra) {
    const std::uint64_t held = scene_bytes_held(scene);
    const std::uint64_t need = extra > std::numeric_limits<std::uint64_t>::max() - held
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : held + extra;
    if (need > scene.room_peak) scene.room_peak = need;
    if (held <= scene.budget_bytes && extra <= scene.budget_bytes - held) return true;
    scene.losses.budget_spent = true;
    return false;
}

// A scene array is filled from start to end: once its storage is large, whole huge pages are
// asked for, so that its first writes cost a page fault per 2 MiB instead of one per 4 KiB (on a
// virtual machine each of those can cost tens of microseconds).
template <class Array>
void advise_scene_array(Array& values) {
    platform::advise_large_array(values.data(), values.capacity() * sizeof(typename Array::value_type));
}

// Room for the next element of a full scene array, grown so that the array never reallocates
// beyond the budget and never twice near its end: doubling while the array is small, then
// straight to what the whole budget can hold. A reallocation copies the array, so the peak it
// costs is twice the array's size; this keeps that peak within the budget.
template <class Array>
void grow_scene_array(Array& values, std::uint64_t budget_bytes) {
    if (values.size() < values.capacity()) return;
    const std::uint64_t most = budget_bytes / sizeof(typename Array::value_type);
    const std::uint64_t capacity = values.capacity();
    if (capacity >= most) return;
    std::uint64_t next = capacity < 8 ? 16 : 2 * capacity;
    if (next > most / 2) next = most;
    values.reserve(static_cast<std::size_t>(next));
    advise_scene_array(values);
}

// Room for `extra` more elements, grown as one element at a time would grow the array (see
// `grow_scene_array`), so that appending many at once costs no more memory than appending them one by
// one.
template <class Array>
void reserve_scene_append(Array& values, std::size_t extra, std::uint64_t budget_bytes) {
    const std::uint64_t need = static_cast<std::uint64_t>(values.size()) + extra;
    std::uint64_t capacity = values.capacity();
    if (need <= capacity) return;
    const std::uint64_t most = budget_bytes / sizeof(typename Array::value_type);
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
    advise_scene_array(values);
}

// Grows the drawn and content extents of a scene by the points that grew `box` (see
// `SceneExtents::take`): a run of records grows a box of its own and the scene's extents once.
inline void grow_scene_extents(DisplayScene& scene, const SceneExtents& box) {
    scene.drawn.take(box);
    scene.content.take(box);
}

// Appends the fill record of the fill vertices from `first_vertex` to the end (rings with their
// separators), in `colour` and the scene's layer row; `fill_rule` 1 is nonzero winding.
inline void push_scene_fill(DisplayScene& scene, std::size_t first_vertex, std::uint32_t fill_rule,
                            std::uint32_t colour) {
    grow_scene_array(scene.fills, scene.budget_bytes);
    SceneFill fill{};
    fill.first_vertex = static_cast<std::uint32_t>(first_vertex);
    fill.vertex_count = static_cast<std::uint32_t>(scene.fill_vertices.size() - first_vertex);
    fill.colour = colour;
    fill.layer = scene.layer;
    fill.fill_rule = fill_rule;
    scene.fills.push_back(fill);
}

// What one walk returns.
struct SceneBuildResult {
    PreviewSnapshot snapshot;
    SceneExtents content_extents;
    SceneExtents model_space_content_extents;
    // An append was refused because the budget was spent.
    bool budget_spent = false;
    // A bulge arc was drawn in pieces (see `DisplayScene::drew_bulge_arcs`).
    bool drew_bulge_arcs = false;
};

// The notifications of what a walk left out (see `SceneLosses`, the block expansion and hatch work
// budgets); none when nothing was lost.
NotificationList scene_loss_notifications(const DisplayScene& scene);

inline constexpr const char* SCENE_BUDGET_MESSAGE =
    "The drawing is larger than the display can hold: the scene was cut short and part of it is not shown";
inline constexpr const char* BLOCK_EXPANSION_MESSAGE =
    "Block references expand to more copies than the display allows: part of their contents is not shown";
inline constexpr const char* HATCH_WORK_MESSAGE =
    "Hatch patterns need more work than the display allows: some hatches are not shown";

// Moves the scene's arrays into a snapshot with the notifications of what was lost; the extents are
// the drawn extents, or (0, 0, 1, 1) when nothing was emitted.
PreviewSnapshot take_scene_snapshot(DisplayScene& scene);

// The width and height of the view around extents of no size (a drawing of one point), in
// multiples of the drawing's text height ($TEXTSIZE), so that the point draws as its mark.
inline constexpr double ZERO_SIZE_VIEW_TEXT_HEIGHTS = 20.0;
// The text height taken when the drawing's is not finite and positive.
inline constexpr double ZERO_SIZE_VIEW_DEFAULT_TEXT_HEIGHT = 2.5;

// Extents of no size (a point: min equals max on both axes) widened to a square
// ZERO_SIZE_VIEW_TEXT_HEIGHTS × $TEXTSIZE across, centred on the point; other extents unchanged.
void widen_zero_size_extents(PreviewSnapshot& snapshot, const Document& document);

// Whether a snapshot shows anything: a segment, curve, text, fill, image placement or infinite line,
// or a raster picture.
bool snapshot_shows_something(const PreviewSnapshot& snapshot);

// The message of a snapshot that shows nothing; none otherwise. When its walk left content out,
// the message is LEFT_OUT_DRAWING_MESSAGE followed by its failure notifications (joined by "; ",
// cut to the message limit); otherwise EMPTY_DRAWING_MESSAGE.
std::optional<std::string> empty_drawing_message(const PreviewSnapshot& snapshot);

inline constexpr const char* EMPTY_DRAWING_MESSAGE =
    "图纸中没有可显示的二维图形、文字或图像，请检查模型空间、图层可见性及图纸内容";
inline constexpr const char* LEFT_OUT_DRAWING_MESSAGE = "图纸中的内容均未能显示：";

// Builds the scene of `document` with the clip box derived from its header extents (up to three
// walks). Normalises the block base points of the document first. The snapshot's extents always
// have a finite width and height. With a pool of more than one thread the walks draw the
// model-space entities on it; the snapshot is the same as without one.
// `drawing_path` (UTF-8) is the drawing's file, beside which the pictures of IMAGE entities are
// looked for.
// `references`: the drawing's external references and the drawings they read (none: each draws as
// unresolved).
PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes = SCENE_BUDGET_BYTES,
                                       platform::WorkPool* pool = nullptr, std::string_view drawing_path = {},
                                       const ExternalReferences* references = nullptr);
// The same with the least weight of a model-space pass that the pool takes (see
// `SceneWalkOptions::pool_min_weight`); tests lower it so that small drawings take the pool too.
PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes,
                                       platform::WorkPool* pool, std::uint64_t pool_min_weight,
                                       std::string_view drawing_path = {},
                                       const ExternalReferences* references = nullptr);

// The same for a document whose block base points are normalised already (one that a snapshot
// was built from before); the document is only read.
PreviewSnapshot build_normalized_display_snapshot(const Document& document, std::uint64_t budget_bytes,
                                                  platform::WorkPool* pool, std::uint64_t pool_min_weight,
                                                  std::string_view drawing_path = {},
                                                  const ExternalReferences* references = nullptr);

// The clip box of the first walk and the header box, when the header extents are valid.
struct HeaderClip {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double margin_x = 0.0;
    double margin_y = 0.0;
};
std::optional<HeaderClip> header_clip_of(const Document& document);

// The box of the second walk, from the first walk's content extents.
SceneClipBox adjusted_clip_box(const HeaderClip& header, const SceneExtents& content);

// The chord tolerance of bulge arcs for a drawing of these extents (0 when they are not finite).
double chord_tolerance_of(const SceneExtents& extents);

}  // namespace cad
