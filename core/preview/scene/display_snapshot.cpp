#include "core/preview/scene/display_snapshot.h"

#include <cmath>
#include <utility>

#include "core/preview/scene/scene_walk.h"
#include "core/shape/normalize_block_base_points.h"

namespace cad {

SceneTransform scene_transform_after(const SceneTransform& t, const SceneTransform& u) {
    return {t.a * u.a + t.c * u.b, t.b * u.a + t.d * u.b,       t.a * u.c + t.c * u.d,
            t.b * u.c + t.d * u.d, t.a * u.e + t.c * u.f + t.e, t.b * u.e + t.d * u.f + t.f};
}

void SceneExtents::grow(double x, double y) {
    min_x = std::fmin(min_x, x);
    min_y = std::fmin(min_y, y);
    max_x = std::fmax(max_x, x);
    max_y = std::fmax(max_y, y);
}

bool SceneExtents::all_finite() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
}

template <class T>
static std::uint64_t bytes_of(const std::vector<T>& values) {
    return static_cast<std::uint64_t>(values.size()) * sizeof(T);
}

std::uint64_t scene_bytes_held(const DisplayScene& scene) {
    std::uint64_t total = bytes_of(scene.text_anchors) + bytes_of(scene.segments) + bytes_of(scene.texts) +
                          bytes_of(scene.text_pool) + bytes_of(scene.layers) + bytes_of(scene.layer_names) +
                          bytes_of(scene.fills) + bytes_of(scene.fill_vertices) +
                          bytes_of(scene.image_placements) + bytes_of(scene.placement_images);
    for (const EmbeddedImage& image : scene.images)
        total += bytes_of(image.pixels);
    return total;
}

bool scene_has_room(const DisplayScene& scene, std::uint64_t extra) {
    const std::uint64_t held = scene_bytes_held(scene);
    return held <= scene.budget_bytes && extra <= scene.budget_bytes - held;
}

PreviewSnapshot take_scene_snapshot(DisplayScene& scene) {
    PreviewSnapshot snapshot;
    snapshot.text_anchors = std::move(scene.text_anchors);
    snapshot.segments = std::move(scene.segments);
    snapshot.texts = std::move(scene.texts);
    snapshot.text_pool = std::move(scene.text_pool);
    snapshot.layers = std::move(scene.layers);
    snapshot.layer_names = std::move(scene.layer_names);
    snapshot.fills = std::move(scene.fills);
    snapshot.fill_vertices = std::move(scene.fill_vertices);
    snapshot.image_placements = std::move(scene.image_placements);
    snapshot.placement_images = std::move(scene.placement_images);
    snapshot.images = std::move(scene.images);
    snapshot.images_not_shown = scene.images_not_shown;
    snapshot.text_styles = std::move(scene.text_styles);
    const bool emitted = !snapshot.segments.empty() || !snapshot.texts.empty() || !snapshot.fills.empty() ||
                         !snapshot.image_placements.empty();
    if (emitted) {
        snapshot.min_x = scene.drawn.min_x;
        snapshot.min_y = scene.drawn.min_y;
        snapshot.max_x = scene.drawn.max_x;
        snapshot.max_y = scene.drawn.max_y;
    } else {
        snapshot.min_x = 0.0;
        snapshot.min_y = 0.0;
        snapshot.max_x = 1.0;
        snapshot.max_y = 1.0;
    }
    return snapshot;
}

bool snapshot_shows_something(const PreviewSnapshot& snapshot) {
    if (!snapshot.segments.empty() || !snapshot.texts.empty() || !snapshot.fills.empty() ||
        !snapshot.image_placements.empty()) {
        return true;
    }
    return snapshot.raster_width != 0 && snapshot.raster_height != 0 && !snapshot.raster_pixels.empty();
}

std::optional<std::string> empty_drawing_message(const PreviewSnapshot& snapshot) {
    if (snapshot_shows_something(snapshot)) return std::nullopt;
    return std::string(EMPTY_DRAWING_MESSAGE);
}

std::optional<HeaderClip> header_clip_of(const Document& document) {
    const double x0 = document.header.extmin.x;
    const double y0 = document.header.extmin.y;
    const double x1 = document.header.extmax.x;
    const double y1 = document.header.extmax.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return std::nullopt;
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    if (!(x1 - x0 < 1e15) || !(y1 - y0 < 1e15)) return std::nullopt;
    return HeaderClip{x0, y0, x1, y1, 0.03 * (x1 - x0), 0.03 * (y1 - y0)};
}

SceneClipBox adjusted_clip_box(const HeaderClip& h, const SceneExtents& content) {
    if (!content.all_finite()) return SceneClipBox{true, h.x0, h.y0, h.x1, h.y1};
    SceneClipBox box;
    box.present = true;
    box.min_x = h.x0 - content.min_x <= h.margin_x ? h.x0 - h.margin_x : h.x0;
    box.min_y = h.y0 - content.min_y <= h.margin_y ? h.y0 - h.margin_y : h.y0;
    box.max_x = content.max_x - h.x1 <= h.margin_x ? h.x1 + h.margin_x : h.x1;
    box.max_y = content.max_y - h.y1 <= h.margin_y ? h.y1 + h.margin_y : h.y1;
    return box;
}

PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes) {
    // 1. Block base points.
    normalize_block_base_points(document);

    // 2.-3. Header box; without a valid one a single unclipped walk.
    const std::optional<HeaderClip> header = header_clip_of(document);
    if (!header) return std::move(build_display_scene(document, SceneClipBox{}, budget_bytes).snapshot);

    // 4. First walk, with the margin.
    const SceneClipBox first{true, header->x0 - header->margin_x, header->y0 - header->margin_y,
                             header->x1 + header->margin_x, header->y1 + header->margin_y};
    SceneBuildResult r1 = build_display_scene(document, first, budget_bytes);
    const SceneExtents r1_model_space = r1.model_space_content_extents;

    // 5. Adjusted box; the second walk replaces R1, which is released before it runs.
    const SceneClipBox adjusted = adjusted_clip_box(*header, r1.content_extents);
    PreviewSnapshot current;
    if (adjusted.min_x == first.min_x && adjusted.min_y == first.min_y && adjusted.max_x == first.max_x &&
        adjusted.max_y == first.max_y) {
        current = std::move(r1.snapshot);
    } else {
        r1 = SceneBuildResult{};
        current = std::move(build_display_scene(document, adjusted, budget_bytes).snapshot);
    }

    // 6. Everything culled: one walk without a clip box.
    if (!snapshot_shows_something(current) && r1_model_space.all_finite()) {
        SceneBuildResult third = build_display_scene(document, SceneClipBox{}, budget_bytes);
        if (snapshot_shows_something(third.snapshot)) current = std::move(third.snapshot);
    }

    // 7. Extents repair.
    if (!std::isfinite(current.min_x) || !std::isfinite(current.min_y) || !std::isfinite(current.max_x) ||
        !std::isfinite(current.max_y)) {
        current.min_x = header->x0;
        current.min_y = header->y0;
        current.max_x = header->x1;
        current.max_y = header->y1;
    }
    return current;
}

}  // namespace cad
