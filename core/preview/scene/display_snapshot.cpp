/*
 * Turns a document into a preview snapshot by walking its scene up to three times per run, with a
 * clip box taken from the header extents, and possibly repeating the run with coarser arcs. The
 * public builders normalize block base points first, then pass on to the builder that chooses and
 * repeats the walks. Each walk's result replaces an earlier one, and memory is released before a
 * walk where the old result is no longer needed. The rest moves a finished scene into a snapshot,
 * words its losses as notifications, and repairs extents so that a view can be fitted to them.
 */
#include "core/preview/scene/display_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/preview/scene/scene_walk.h"
#include "core/shape/normalize_block_base_points.h"

namespace cad {

// The result applies u first and then t. With u doubling and t moving by 10 in x, a point at x = 3
// lands at 16; the other order would give 26.
SceneTransform scene_transform_after(const SceneTransform& t, const SceneTransform& u) {
    return {t.a * u.a + t.c * u.b, t.b * u.a + t.d * u.b,       t.a * u.c + t.c * u.d,
            t.b * u.c + t.d * u.d, t.a * u.e + t.c * u.f + t.e, t.b * u.e + t.d * u.f + t.f};
}

std::uint64_t scene_budget_for_file(std::uint64_t file_bytes) {
    const std::uint64_t room = SCENE_BUDGET_BYTES - SCENE_BUDGET_FLOOR_BYTES;
    // Comparing against the quotient before multiplying keeps a huge file size from overflowing
    // the product below, and caps the result at SCENE_BUDGET_BYTES.
    if (file_bytes >= room / SCENE_BUDGET_PER_FILE_BYTE) return SCENE_BUDGET_BYTES;
    return SCENE_BUDGET_FLOOR_BYTES + file_bytes * SCENE_BUDGET_PER_FILE_BYTE;
}

// The memory budget sets the number of copies until BLOCK_EXPANSION_BUDGET becomes the smaller of
// the two.
std::uint64_t block_copies_for_budget(std::uint64_t budget_bytes) {
    return std::min(BLOCK_EXPANSION_BUDGET, budget_bytes / BLOCK_COPY_BUDGET_BYTES);
}

bool SceneExtents::all_finite() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
}

// Reads loss counters, flags and remaining budgets, not the drawn records, so take_scene_snapshot
// can call it after moving those records out.
NotificationList scene_loss_notifications(const DisplayScene& scene) {
    NotificationList list;
    const SceneLosses& losses = scene.losses;
    const auto count = [&list](std::uint64_t n, const char* what) { push_count_failure(list, n, what); };
    count(losses.segments_out_of_range,
          " segment(s) with a coordinate that is not finite or beyond 1e300 were not drawn");
    count(losses.texts_out_of_range,
          " text(s) whose position or size is not finite or beyond 1e300 were not drawn");
    count(losses.fills_out_of_range,
          " hatch fill(s) with a point that is not finite or beyond 1e300 were not drawn");
    count(losses.self_references,
          " block reference(s) inside the block they name were not drawn (a block cannot contain itself)");
    count(losses.bulges_as_chords,
          " polyline arc(s) whose radius or bulge is out of range were drawn as straight segments");
    count(losses.dimensions_without_block, " dimension(s) whose block is missing were not drawn");
    count(losses.layout_references,
          " block reference(s) or dimension(s) naming model space or a layout's block were not drawn");
    count(losses.meshes_without_grid,
          " polygon mesh(es) whose M or N count does not fit their vertices were not drawn");
    count(losses.faces_out_of_range,
          " polyface mesh face(s) naming a vertex the mesh does not hold were drawn without their edges to "
          "it");
    count(losses.wipeouts_of_unknown_boundary,
          " wipeout(s) of an unknown clip boundary type were drawn by their boundary points (the type was "
          "left out)");
    count(losses.clips_drawn_whole,
          " clipped block reference(s) were drawn whole: their clips need more work than the display allows");
    if (losses.budget_spent) push_notification(list, NOTIFICATION_FAILURE, SCENE_BUDGET_MESSAGE);
    // A remaining budget of exactly 0 is taken as exhausted, even if the last copy just fitted.
    // The hatch work below is judged the same way.
    if (scene.expansion_budget == 0 || losses.copies_left_out)
        push_notification(list, NOTIFICATION_FAILURE, BLOCK_EXPANSION_MESSAGE);
    if (scene.hatch_work_left == 0) push_notification(list, NOTIFICATION_FAILURE, HATCH_WORK_MESSAGE);
    if (scene.patterns.table_full) push_notification(list, NOTIFICATION_FAILURE, LINE_PATTERN_TABLE_MESSAGE);
    if (scene.patterns.texts_cut) push_notification(list, NOTIFICATION_FAILURE, LINETYPE_TEXT_MESSAGE);
    append_data_kind_notifications(scene.data_kinds, list);
    return list;
}

// Empties the scene into the snapshot by moving its vectors, so the scene's records must not be
// read afterwards. Counts needed later are taken from the snapshot's side.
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
    snapshot.masks = std::move(scene.masks);
    snapshot.infinite_lines = std::move(scene.infinite_lines);
    snapshot.curves = std::move(scene.curves);
    snapshot.entity_records = std::move(scene.entity_records);
    // A closing record with the total counts, so that a range running from one record's start to
    // the next also ends properly for the last entity. It has to follow the moves, as it reads the
    // sizes of the snapshot's vectors.
    snapshot.entity_records.push_back({0, static_cast<std::uint32_t>(snapshot.segments.size()),
                                       static_cast<std::uint32_t>(snapshot.curves.size()),
                                       static_cast<std::uint32_t>(snapshot.fills.size()),
                                       static_cast<std::uint32_t>(snapshot.texts.size())});
    // Grown a step at a time during the walk: kept at its size, as it stays for the snapshot's life.
    snapshot.entity_records.shrink_to_fit();
    snapshot.images = std::move(scene.images);
    snapshot.images_not_shown = scene.images_not_shown;
    snapshot.text_styles = std::move(scene.text_styles);
    snapshot.line_patterns = std::move(scene.patterns.table.patterns);
    snapshot.line_pattern_elements = std::move(scene.patterns.table.elements);
    if (scene.document != nullptr && scene.document->header.lwdisplay)
        snapshot.display_flags |= PREVIEW_DISPLAY_LINEWEIGHTS;
    snapshot.notifications = scene_loss_notifications(scene);
    // Masks alone do not count as drawn content. Such a scene gets the unit square below instead
    // of its drawn extents.
    const bool emitted = !snapshot.segments.empty() || !snapshot.curves.empty() || !snapshot.texts.empty() ||
                         !snapshot.fills.empty() || !snapshot.image_placements.empty() ||
                         !snapshot.infinite_lines.empty();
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

void widen_zero_size_extents(PreviewSnapshot& snapshot, const Document& document) {
    // Acts only when width and height are both zero. A horizontal line keeps its flat extents, and
    // NaN extents also return here because NaN differs from itself.
    if (snapshot.min_x != snapshot.max_x || snapshot.min_y != snapshot.max_y) return;
    const double text_height = document.header.textsize;
    // A text height that is NaN, zero, negative or absurdly large would give a useless view, so
    // the default stands in for it.
    const double height = std::isfinite(text_height) && text_height > 0.0 && text_height < 1e15
                              ? text_height
                              : ZERO_SIZE_VIEW_DEFAULT_TEXT_HEIGHT;
    const double half = ZERO_SIZE_VIEW_TEXT_HEIGHTS * height / 2.0;
    const double x = snapshot.min_x;
    const double y = snapshot.min_y;
    // Far from the origin the half-width may vanish beside the coordinate: then at least the
    // spacing of doubles there, a few units of it.
    const double least =
        16.0 * std::numeric_limits<double>::epsilon() * std::fmax(std::fabs(x), std::fabs(y));
    // At a coordinate of 1e20 doubles lie 16384 apart, so a half-width of 50 would vanish in the
    // addition, while the least reach is about 355000.
    const double reach = std::fmax(half, least);
    // Near the limit of double the widened corners could become infinite. The extents then stay a
    // point.
    if (!std::isfinite(x - reach) || !std::isfinite(x + reach) || !std::isfinite(y - reach) ||
        !std::isfinite(y + reach))
        return;
    snapshot.min_x = x - reach;
    snapshot.max_x = x + reach;
    snapshot.min_y = y - reach;
    snapshot.max_y = y + reach;
}

// Vector content or a complete raster image counts as visible. run_walks uses this to tell whether
// clipping removed everything.
bool snapshot_shows_something(const PreviewSnapshot& snapshot) {
    if (!snapshot.segments.empty() || !snapshot.curves.empty() || !snapshot.texts.empty() ||
        !snapshot.fills.empty() || !snapshot.image_placements.empty() || !snapshot.infinite_lines.empty()) {
        return true;
    }
    return snapshot.raster_width != 0 && snapshot.raster_height != 0 && !snapshot.raster_pixels.empty();
}

// Returns nothing when the snapshot shows something. Otherwise it joins the failure notifications
// with "; " as the explanation, or falls back to the plain empty-drawing text when there are none.
std::optional<std::string> empty_drawing_message(const PreviewSnapshot& snapshot) {
    if (snapshot_shows_something(snapshot)) return std::nullopt;
    // What the walk left out is why nothing shows, when it left anything out.
    std::string reasons;
    for (const Notification& notification : snapshot.notifications.entries) {
        if (notification.kind != NOTIFICATION_FAILURE) continue;
        if (!reasons.empty()) reasons += "; ";
        reasons += notification.message;
        // Stops gathering once there is far more text than the limit, since cut_message shortens
        // the result anyway.
        if (reasons.size() > MESSAGE_CHARACTER_LIMIT * 4) break;
    }
    if (reasons.empty()) return std::string(EMPTY_DRAWING_MESSAGE);
    std::string message = std::string(LEFT_OUT_DRAWING_MESSAGE) + reasons;
    cut_message(message);
    return message;
}

std::optional<HeaderClip> header_clip_of(const Document& document) {
    const double x0 = document.header.extmin.x;
    const double y0 = document.header.extmin.y;
    const double x1 = document.header.extmax.x;
    const double y1 = document.header.extmax.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return std::nullopt;
    // Rejects header boxes with no width or height as well as inverted ones, such as a minimum of
    // 1e20 with a maximum of -1e20.
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    if (!(x1 - x0 < 1e15) || !(y1 - y0 < 1e15)) return std::nullopt;
    // The margin is 3 percent of each dimension: a box 100 wide and 50 high gets 3 and 1.5.
    return HeaderClip{x0, y0, x1, y1, 0.03 * (x1 - x0), 0.03 * (y1 - y0)};
}

// Decides each side on its own: the margin stays if the content passes the header box by no more
// than the margin, otherwise the cut is at the header box. For a left side at 0 with margin 3,
// content reaching -2 gives -3, while content reaching -40 gives 0.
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

// Scales with the longer side of the extents. A result of 0 means no usable tolerance, which the
// caller takes as a reason not to draw again.
double chord_tolerance_of(const SceneExtents& extents) {
    if (!extents.all_finite()) return 0.0;
    const double size = std::fmax(extents.max_x - extents.min_x, extents.max_y - extents.min_y);
    const double tolerance = size * CHORD_TOLERANCE_SHARE;
    return std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0;
}

namespace {

// Extents whose four values are finite and whose width and height are finite.
bool extents_usable(const PreviewSnapshot& s) {
    // Finite corners are not enough: from -1e308 to 1e308 the width overflows to infinity.
    return std::isfinite(s.min_x) && std::isfinite(s.min_y) && std::isfinite(s.max_x) &&
           std::isfinite(s.max_y) && std::isfinite(s.max_x - s.min_x) && std::isfinite(s.max_y - s.min_y);
}

// What remains of a run once its walks are done: the chosen snapshot and the facts that decide
// whether a second run with a chord tolerance is worthwhile.
struct WalksResult {
    PreviewSnapshot snapshot;
    SceneExtents content_extents;
    bool budget_spent = false;
    // Any walk of the run drew a bulge arc in pieces.
    bool drew_bulge_arcs = false;
};

// Moves the snapshot out and drops the other fields of the result, so anything else needed from it
// must be copied beforehand.
WalksResult keep(SceneBuildResult&& result) {
    return {std::move(result.snapshot), result.content_extents, result.budget_spent, result.drew_bulge_arcs};
}

// Steps 3 to 6: one, two or three walks.
WalksResult run_walks(const Document& document, const std::optional<HeaderClip>& header,
                      std::uint64_t budget_bytes, double chord_tolerance, platform::WorkPool* pool,
                      std::uint64_t pool_min_weight, std::string_view drawing_path,
                      const ExternalReferences* references) {
    SceneWalkOptions options;
    options.drawing_path = drawing_path;
    options.references = references;
    options.budget_bytes = budget_bytes;
    options.chord_tolerance = chord_tolerance;
    options.pool = pool;
    options.pool_min_weight = pool_min_weight;
    // 3. Without a valid header box a single unclipped walk.
    if (!header) return keep(build_display_scene(document, SceneClipBox{}, options));

    // 4. First walk, with the margin.
    const SceneClipBox first{true, header->x0 - header->margin_x, header->y0 - header->margin_y,
                             header->x1 + header->margin_x, header->y1 + header->margin_y};
    SceneBuildResult r1 = build_display_scene(document, first, options);
    // Copied now because r1 is either moved from or reset below, while step 6 still needs these
    // values.
    const SceneExtents r1_model_space = r1.model_space_content_extents;
    const bool r1_bulge_arcs = r1.drew_bulge_arcs;

    // 5. Adjusted box; the second walk replaces R1, which is released before it runs.
    const SceneClipBox adjusted = adjusted_clip_box(*header, r1.content_extents);
    WalksResult current;
    // Exact comparison is sound, as both boxes compute their widened sides with the same
    // expressions. When no side changed, a second walk would repeat the first, so its result is
    // kept.
    if (adjusted.min_x == first.min_x && adjusted.min_y == first.min_y && adjusted.max_x == first.max_x &&
        adjusted.max_y == first.max_y) {
        current = keep(std::move(r1));
    } else {
        // Frees the first snapshot before the second walk, so that the two are not held in memory
        // together.
        r1 = SceneBuildResult{};
        current = keep(build_display_scene(document, adjusted, options));
    }
    // The first walk counts even when its snapshot was discarded.
    bool bulge_arcs = r1_bulge_arcs || current.drew_bulge_arcs;

    // 6. Everything culled: one walk without a clip box.
    if (!snapshot_shows_something(current.snapshot) && r1_model_space.all_finite()) {
        SceneBuildResult third = build_display_scene(document, SceneClipBox{}, options);
        bulge_arcs = bulge_arcs || third.drew_bulge_arcs;
        // If the unclipped walk shows nothing either, the earlier result stays, along with its
        // notifications.
        if (snapshot_shows_something(third.snapshot)) current = keep(std::move(third));
    }
    // Set last, because keep() has filled in the flag of a single walk.
    current.drew_bulge_arcs = bulge_arcs;
    return current;
}

}  // namespace

// Fills in the default pool_min_weight from SceneWalkOptions and forwards the rest.
PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes,
                                       platform::WorkPool* pool, std::string_view drawing_path,
                                       const ExternalReferences* references) {
    return build_display_snapshot(document, budget_bytes, pool, SceneWalkOptions{}.pool_min_weight,
                                  drawing_path, references);
}

PreviewSnapshot build_display_snapshot(Document& document, std::uint64_t budget_bytes,
                                       platform::WorkPool* pool, std::uint64_t pool_min_weight,
                                       std::string_view drawing_path, const ExternalReferences* references) {
    // 1. Block base points.
    normalize_block_base_points(document);
    return build_normalized_display_snapshot(document, budget_bytes, pool, pool_min_weight, drawing_path,
                                             references);
}

PreviewSnapshot build_normalized_display_snapshot(const Document& document, std::uint64_t budget_bytes,
                                                  platform::WorkPool* pool, std::uint64_t pool_min_weight,
                                                  std::string_view drawing_path,
                                                  const ExternalReferences* references) {
    // 2.-6. Header box and walks.
    const std::optional<HeaderClip> header = header_clip_of(document);
    // The tolerance of 0.0 marks the first run, made without a chord error bound.
    WalksResult current =
        run_walks(document, header, budget_bytes, 0.0, pool, pool_min_weight, drawing_path, references);

    // A drawing cut short by the budget is drawn again with bulge arcs bounded by their chord error
    // relative to the drawing's size; what still does not fit stays noted in the snapshot. Walks that
    // drew no bulge arc in pieces would be drawn the same again, so they are kept as they are.
    if (current.budget_spent && current.drew_bulge_arcs) {
        SceneExtents size = current.content_extents;
        // A valid header box is preferred as the measure of size. The content extents come from a
        // walk that ran out of budget and may cover just part of the drawing.
        if (header) size = SceneExtents{header->x0, header->y0, header->x1, header->y1};
        const double tolerance = chord_tolerance_of(size);
        if (tolerance > 0.0) {
            // Releases the first run's snapshot before the repeat, so the two do not add up in
            // memory.
            current = WalksResult{};
            current = run_walks(document, header, budget_bytes, tolerance, pool, pool_min_weight,
                                drawing_path, references);
        }
    }

    // 7. Extents repair. Every kept point lies within the coordinate limit, so the width and height
    // are finite already; this stays the last guard of the front end's "fit".
    PreviewSnapshot& snapshot = current.snapshot;
    // Falls back to the header box, which header_clip_of has already checked for finite values and
    // size, or to the unit square without one.
    if (!extents_usable(snapshot)) {
        snapshot.min_x = header ? header->x0 : 0.0;
        snapshot.min_y = header ? header->y0 : 0.0;
        snapshot.max_x = header ? header->x1 : 1.0;
        snapshot.max_y = header ? header->y1 : 1.0;
    }
    // 8. Extents of no size: a view around the point.
    widen_zero_size_extents(snapshot, document);
    // snapshot is a reference to a member of current, so a plain return would copy it. The
    // explicit move avoids that.
    return std::move(snapshot);
}

}  // namespace cad
