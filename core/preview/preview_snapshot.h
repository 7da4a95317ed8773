#pragma once
// The record behind a snapshot handle: every flat array the interface getters hand out, the
// text-style map, the optional search state and the extents.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/notifications.h"
#include "core/platform/unset_allocator.h"
#include "core/preview/preview.h"
#include "core/search/item_text_links.h"
#include "core/search/search_selection.h"

namespace cad {

// The search data of a snapshot; built by the search index and attached by the preview build.
struct SearchState;

// The drawing behind the snapshots of its layouts, kept while any of them lives (see build.h).
struct OpenDrawing;

// The external references of the drawing and the drawings they read (see external_references.h).
struct ExternalReferences;

// One decoded embedded picture: 4 bytes per pixel (blue, green, red, alpha), rows top to bottom.
struct EmbeddedImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;  // width * 4
};

// The segments of a scene or snapshot. The scene lengthens the array by the records of many runs at
// once and then copies each run's records into place, so the added records are not zeroed first.
using SceneSegments = std::vector<SceneSegment, platform::UnsetAllocator<SceneSegment>>;

// From a text's first unit in the text pool to its style.
using TextStyleMap = std::unordered_map<std::uint32_t, SceneTextStyle>;

// The style of a text without an entry in the map.
inline constexpr SceneTextStyle DEFAULT_TEXT_STYLE{0.0, 0.0, 1.0, 0.0, 0, 0};

// Where the records of one entity drawn at the top of the walked block begin in the segment, curve,
// fill and text arrays: it drew those up to where the next entry begins. The last entry, of handle
// 0, marks where the walk's records end (records added after it, such as a layout's viewports, are
// no entity's). Entities that drew nothing have no entry.
struct EntityRecordStart {
    std::uint64_t handle = 0;
    std::uint32_t segment = 0;
    std::uint32_t curve = 0;
    std::uint32_t fill = 0;
    std::uint32_t text = 0;
};

// What the read of a drawing told: its summary and the reader's notifications, as they were before
// any snapshot was built. Shared by every snapshot of the drawing, model space and layouts alike.
struct DrawingReadReport {
    ReadSummary summary{};
    NotificationList notifications;
};

}  // namespace cad

// Defined at global scope: the interface names it as an opaque C struct.
struct PreviewSnapshot {
    std::vector<SceneTextAnchor> text_anchors;
    cad::SceneSegments segments;
    std::vector<SceneText> texts;
    std::vector<std::uint16_t> text_pool;
    std::vector<SceneLayer> layers;
    std::vector<std::uint16_t> layer_names;
    std::vector<SceneFill> fills;
    std::vector<SceneFillVertex> fill_vertices;
    std::vector<std::uint8_t> raster_pixels;
    std::vector<SceneImagePlacement> image_placements;
    std::vector<std::uint32_t> placement_images;
    std::vector<cad::EmbeddedImage> images;
    std::uint32_t images_not_shown = 0;
    std::vector<SceneLinePattern> line_patterns;
    std::vector<double> line_pattern_elements;
    // The wipeouts' masks in draw order (their rings among the fill vertices) and the XLINE and RAY
    // lines, drawn to the edges of the view.
    std::vector<SceneMask> masks;
    std::vector<SceneInfiniteLine> infinite_lines;
    // Circles, arcs and ellipses kept as curves.
    std::vector<SceneCurve> curves;
    // The entity behind the records, for picking and highlighting (see cad::EntityRecordStart).
    std::vector<cad::EntityRecordStart> entity_records;
    std::uint32_t display_flags = 0;  // PREVIEW_DISPLAY_*
    // The drawing's layouts in tab order, model space first; `layout_index` is the one shown.
    std::vector<std::u16string> layout_names;
    std::uint32_t layout_index = 0;
    // Model space drew nothing, and the snapshot shows the entities of the drawing's other blocks
    // instead.
    bool shows_other_blocks = false;
    // The drawing the other layouts are built from and the properties and measures of its entities
    // are read from; absent for pictures. Shared by the snapshots of one drawing and never changed.
    std::shared_ptr<const cad::OpenDrawing> drawing;
    cad::TextStyleMap text_styles;
    // What the scene left out of the drawing (coordinates out of range, spent budgets).
    cad::NotificationList notifications;
    // What the read told of the drawing this snapshot shows; absent for pictures. `read_summary` is
    // the report's summary, on the model-space snapshot its search state's (which adds what the
    // search skipped); `filled` is 0 for pictures.
    std::shared_ptr<const cad::DrawingReadReport> read_report;
    // The drawing's external references, each with its status and the file found; absent when it has
    // none. Shared by the snapshots of one drawing.
    std::shared_ptr<const cad::ExternalReferences> references;
    ReadSummary read_summary{};
    // The drawing's search data, shared by the snapshots of all its layouts and only read through
    // them; absent for pictures and for snapshots built without search data. shared_ptr so that the
    // type may stay incomplete.
    std::shared_ptr<cad::SearchState> search_state;
    // What this snapshot keeps of the search: the scene texts of each search item in this scene
    // (one list per item once the search state is attached), and the last selection made on it,
    // which holds the markers and routes of the chosen results of this layout only.
    cad::ItemSceneTexts search_item_texts;
    cad::SearchSelection search_selection;
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 1.0;
    double max_y = 1.0;
    std::uint32_t raster_width = 0;
    std::uint32_t raster_height = 0;
    std::uint32_t raster_stride = 0;
};
