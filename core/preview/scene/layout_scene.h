#pragma once
// The scene of a paper-space layout: the entities of the layout's block in paper units, drawn by the
// scene walk as model space is, and model space seen through each of the layout's viewports,
// mapped into paper units and clipped to the viewport.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/matrix.h"
#include "core/model/document.h"
#include "core/model/drawing_layouts.h"
#include "core/preview/preview_snapshot.h"
#include "core/preview/scene/display_snapshot.h"
#include "core/preview/scene/scene_walk.h"

namespace cad::platform {
class WorkPool;
}

namespace cad {

// The viewports of one layout that are drawn at most; the others are told as left out.
inline constexpr std::size_t LAYOUT_VIEWPORT_LIMIT = 1024;
// Scene records looked at (or boundary edges tried) over all viewports of one layout; past it the
// remaining viewports are not drawn.
inline constexpr std::uint64_t LAYOUT_MAPPING_WORK = std::uint64_t{1} << 28;
// The viewports of one layout that are given a model scene of their own, walked without the block
// references on their frozen layers; the others hide what lies on those layers record by record.
inline constexpr std::size_t LAYOUT_OWN_WALK_LIMIT = 8;
// The largest ratio of paper units to model units (and of model to paper) a viewport may have.
inline constexpr double LAYOUT_SCALE_LIMIT = 1e12;
// The most points a clipping boundary keeps; a boundary with more clips to its rectangle.
inline constexpr std::size_t LAYOUT_BOUNDARY_POINT_LIMIT = 65536;
// Status-word bits of a VIEWPORT entity.
inline constexpr std::uint32_t VIEWPORT_CLIPS_TO_BOUNDARY = 0x10000;
inline constexpr std::uint32_t VIEWPORT_IS_OFF = 0x20000;

// What a viewport shows and where: the paper point of a model point p is
// centre + scale · (R(twist) · (p − target) − view_centre).
struct LayoutViewport {
    Handle handle = 0;
    double center_x = 0.0;
    double center_y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double view_center_x = 0.0;
    double view_center_y = 0.0;
    double target_x = 0.0;
    double target_y = 0.0;
    double scale = 1.0;
    double twist = 0.0;  // radians
    // The clipping polygon in paper units (closed implicitly); empty: the rectangle.
    std::vector<Point2> boundary;
    // The handles of the layers frozen in this viewport.
    std::vector<Handle> frozen_layers;

    // The paper point of a model point.
    double map_x(double x, double y) const;
    double map_y(double x, double y) const;
};

// Why a viewport of a layout is not drawn.
enum class ViewportSkip : std::uint8_t { None, Overall, Off, Damaged };

// The verdict on one VIEWPORT entity of a layout and, when drawn, what it shows. `overall` tells
// whether this is the layout's own overall viewport (see `overall_viewport_of`). A viewport is off
// when its status word has VIEWPORT_IS_OFF or its DXF status field is 0.
struct ViewportVerdict {
    ViewportSkip skip = ViewportSkip::None;
    LayoutViewport viewport;
};
ViewportVerdict layout_viewport_of(const Document& document, const Viewport& entity, Handle handle,
                                   bool overall);

// The handle of a layout's own overall viewport among its VIEWPORT entities (in block order): the
// one whose id is 1; when no viewport carries an id (DWG records store none), the first one when
// the layout has more than one or when it shows paper at its own size (its view height equals its
// height, as an overall viewport's does); none otherwise.
std::optional<Handle> overall_viewport_of(const Document& document, const std::vector<Handle>& viewports);

// The VIEWPORT entities of a block, in its entity order.
std::vector<Handle> block_viewports(const Document& document, const BlockRecord& block);

// Maps the model-space scene `model` into `out` (a layout's paper scene) through `viewport`,
// clipped to it, leaving out the records of the layers in `frozen` (keys of `name_key`).
// `work_left` is spent by the records and layer rows looked at; false when it ran out (the
// viewport is then drawn in part), as it is when `out` holds more than `budget_bytes`. `drawn`
// grows by what is drawn.
bool map_viewport_scene(const PreviewSnapshot& model, const LayoutViewport& viewport,
                        const LayerKeySet& frozen, const Document& document, PreviewSnapshot& out,
                        std::uint64_t budget_bytes, std::uint64_t& work_left, SceneExtents& drawn);

// The pattern index a segment mapped into a viewport carries: the model scene's pattern `pattern`
// (the value of `SceneSegment.pattern`, flag included) scaled by `scale` into `out`'s pattern table
// (a scaled copy is appended once per viewport and kept in `copies`, by model pattern index).
std::uint32_t viewport_line_pattern(const PreviewSnapshot& model, std::uint32_t pattern, double scale,
                                    PreviewSnapshot& out, std::vector<std::uint32_t>& copies);

struct LayoutSceneOptions {
    std::uint64_t budget_bytes = SCENE_BUDGET_BYTES;
    platform::WorkPool* pool = nullptr;
    std::string_view drawing_path;
    // The drawing's external references (see `SceneWalkOptions::references`).
    const ExternalReferences* references = nullptr;
};

// The snapshot of a paper-space layout whose block record is `block`. The document is only read
// (its block base points normalised already, as after a model-space snapshot was built). What is
// left out (damaged, off or surplus viewports, spent budgets) is told in the notifications.
PreviewSnapshot build_layout_snapshot(const Document& document, const BlockRecord& block,
                                      const LayoutSceneOptions& options);

inline constexpr const char* VIEWPORT_DAMAGED_MESSAGE =
    " viewport(s) with a size, view height or scale that is zero, not finite or out of range were not drawn";
inline constexpr const char* VIEWPORT_LIMIT_MESSAGE =
    " viewport(s) beyond the first 1024 of the layout were not drawn";
inline constexpr const char* VIEWPORT_WORK_MESSAGE =
    "The layout's viewports need more work than the display allows: some of them are drawn in part or not at "
    "all";

}  // namespace cad
