#pragma once
// The builder state of one scene walk (`DisplayScene`), its clip box, the 2D transform of the
// emitters, and the snapshot build that runs up to three walks and repairs the extents.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/document.h"
#include "core/preview/preview_snapshot.h"

namespace cad {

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

// A box that starts empty (+inf, +inf, -inf, -inf) and grows; a NaN never replaces a number.
struct SceneExtents {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void grow(double x, double y);
    bool all_finite() const;
    bool operator==(const SceneExtents&) const = default;
};

// What the scene arrays and pools of one walk may hold before the append primitives stop, so
// that no u32 offset of the records can wrap.
inline constexpr std::uint64_t SCENE_BUDGET_BYTES = std::uint64_t{1} << 30;

// Units of hatch work one walk may spend (ring joining, crossings, dashes, simplification).
inline constexpr std::uint64_t HATCH_WORK_BUDGET = std::uint64_t{1} << 30;
// Block copies and grid cells one walk may make; when they are spent, block contents stop.
inline constexpr std::uint64_t BLOCK_EXPANSION_BUDGET = 4194304;

// The text anchor that the next pushed text receives.
struct SceneAnchorState {
    bool present = false;
    double x = 0.0;
    double y = 0.0;
    Handle entity_handle = 0;
    Handle top_level_handle = 0;
    std::uint64_t ordinal = 0;
};

// The state of one scene walk.
struct DisplayScene {
    SceneAnchorState anchor;
    SceneClipBox clip_box;
    std::vector<SceneTextAnchor> text_anchors;
    std::vector<SceneSegment> segments;
    std::vector<SceneText> texts;
    std::vector<std::uint16_t> text_pool;
    std::vector<SceneLayer> layers;
    std::vector<std::uint16_t> layer_names;
    std::vector<SceneFill> fills;
    std::vector<SceneFillVertex> fill_vertices;
    std::vector<SceneImagePlacement> image_placements;
    std::vector<std::uint32_t> placement_images;
    std::vector<EmbeddedImage> images;
    std::uint32_t images_not_shown = 0;
    bool ole_frames_placed = false;
    TextStyleMap text_styles;
    // Keys entered in the style map, in order, so that culling can take back an entity's own.
    std::vector<std::uint32_t> text_style_keys;
    const Document* document = nullptr;
    std::unordered_map<std::string, std::uint32_t> layer_index;
    Handle top_level_handle = 0;
    std::uint64_t anchor_counter = 1;
    SceneExtents drawn;
    SceneExtents content;
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t layer = 0;
    std::int32_t line_weight = 0;
    std::uint64_t budget_bytes = SCENE_BUDGET_BYTES;
    std::uint64_t hatch_work_left = HATCH_WORK_BUDGET;
    // What is left of the walk's block expansion budget.
    std::uint64_t expansion_budget = BLOCK_EXPANSION_BUDGET;
};

// Bytes now held by the scene's arrays and pools.
std::uint64_t scene_bytes_held(const DisplayScene& scene);
// Whether `extra` more bytes stay within the scene's budget.
bool scene_has_room(const DisplayScene& scene, std::uint64_t extra);

// What one walk returns.
struct SceneBuildResult {
    PreviewSnapshot snapshot;
    SceneExtents content_extents;
    SceneExtents model_space_content_extents;
};

// Moves the scene's arrays into a snapshot; the extents are the drawn extents, or (0, 0, 1, 1)
// when nothing was emitted.
PreviewSnapshot take_scene_snapshot(DisplayScene& scene);

// Whether a snapshot shows anything: a segment, text, fill or image placement, or a raster picture.
bool snapshot_shows_something(const PreviewSnapshot& snapshot);

// The message of a snapshot that shows nothing; none otherwise.
std::optional<std::string> empty_drawing_message(const PreviewSnapshot& snapshot);

inline constexpr const char* EMPTY_DRAWING_MESSAGE =
    "图纸中没有可显示的二维图形、文字或图像，请检查模型空间、图层可见性及图纸内容";

// Builds the scene of `document` with the clip box derived from its header extents (up to three
// walks). Normalises the block base points of the document first.
PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes = SCENE_BUDGET_BYTES);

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

}  // namespace cad
