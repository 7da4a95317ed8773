/*
 * Builds the snapshot of a paper-space layout: the sheet's own entities first, then what the drawn
 * viewports show of model space, appended to the same snapshot in paper coordinates.
 * build_layout_snapshot picks the viewports, walks the paper block, walks model space culled to
 * what they show, and calls map_viewport_scene to turn, scale, clip and append that scene for one
 * viewport after another. A viewport that freezes the layer of a block reference may get a model
 * walk of its own. The viewports share the output, the byte budget, the work allowance and the
 * drawn extents, so running out in one ends the mapping.
 */
#include "core/preview/scene/layout_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/model/entities/block_refs.h"
#include "core/model/symbol_table.h"
#include "core/platform/native_thread.h"
#include "core/platform/utf8.h"
#include "core/preview/scene/clip_region.h"
#include "core/preview/scene/infinite_lines.h"
#include "core/preview/scene/line_work.h"
#include "core/preview/scene/scene_curves.h"
#include "core/preview/scene/scene_walk.h"
#include "core/preview/worker.h"

namespace cad {

// The point is taken relative to the target, turned by the twist, moved by the view centre, and
// only then scaled about the viewport's centre on the sheet. With centre 100, scale 0.02, view
// centre 5000, target 0 and no twist, x = 6000 lands at 100 + 0.02 * 1000 = 120. model_box_of
// undoes these steps in reverse order, so the two must change together.
double LayoutViewport::map_x(double x, double y) const {
    const double dx = x - target_x;
    const double dy = y - target_y;
    return center_x + scale * (std::cos(twist) * dx - std::sin(twist) * dy - view_center_x);
}

// Both paper coordinates depend on both model coordinates once there is a twist, so a caller that
// maps a point in place must keep the old x until y is mapped too.
double LayoutViewport::map_y(double x, double y) const {
    const double dx = x - target_x;
    const double dy = y - target_y;
    return center_y + scale * (std::sin(twist) * dx + std::cos(twist) * dy - view_center_y);
}

// Keeps the order of the block, which overall_viewport_of relies on when it falls back to the
// first viewport. Handles that resolve to no entity are dropped here, so callers can dereference
// the ones returned.
std::vector<Handle> block_viewports(const Document& document, const BlockRecord& block) {
    std::vector<Handle> viewports;
    for (const Handle handle : block.entity_handles) {
        const Entity* entity = entity_by_handle(document, handle);
        if (entity != nullptr && entity->kind() == EntityKind::Viewport) viewports.push_back(handle);
    }
    return viewports;
}

// Picks the viewport that layout_viewport_of skips as the overall one. An id of 1 settles it
// wherever it stands in the list; other non-zero ids without a 1 mean there is none. When all ids
// are 0, the first of several is taken. The handles must come from block_viewports, because they
// are dereferenced as viewports without a check.
std::optional<Handle> overall_viewport_of(const Document& document, const std::vector<Handle>& viewports) {
    bool any_id = false;
    for (const Handle handle : viewports) {
        const auto& viewport = std::get<Viewport>(*entity_by_handle(document, handle));
        if (viewport.viewport_id == 1) return handle;
        if (viewport.viewport_id != 0) any_id = true;
    }
    if (any_id || viewports.empty()) return std::nullopt;
    if (viewports.size() > 1) return viewports.front();
    // A lone viewport without an id could be either kind. It counts as the overall one when its
    // view height equals its own height, that is, when it shows its view at a scale of 1.
    const auto& first = std::get<Viewport>(*entity_by_handle(document, viewports.front()));
    const ViewportView& view = *first.view;
    // The tolerance is relative above 1 and absolute below it: against a height of 297 a
    // difference of up to 2.97e-7 passes, against 0.5 one of up to 1e-9. A NaN on either side
    // compares as different.
    const auto same = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fabs(b));
    };
    if (same(view.view_height, first.height)) return viewports.front();
    return std::nullopt;
}

namespace {

bool finite_positive(double value) {
    return std::isfinite(value) && value > 0.0;
}

// The outline of a clipping boundary entity in its own (paper) coordinates, from its line work in
// drawing order: the start of every segment and the end of the last one.
std::vector<Point2> boundary_outline(const Document& document, const Entity& entity) {
    // The boundary is drawn into a scratch scene, so nothing of it reaches the layout. The byte
    // budget is set as a number of segments, which bounds how many edges the clipping polygon can
    // have.
    DisplayScene scene;
    scene.document = &document;
    scene.budget_bytes = LAYOUT_BOUNDARY_POINT_LIMIT * sizeof(SceneSegment);
    // An outline cut short by the budget would clip to a wrong shape, so it is dropped as a whole;
    // an empty result makes the viewport clip to its rectangle.
    if (!emit_line_work(scene, SceneTransform{}, entity) || scene.losses.budget_spent) return {};
    std::vector<Point2> points;
    points.reserve(scene.segments.size() + 1);
    for (const SceneSegment& segment : scene.segments)
        points.push_back(Point2{segment.x1, segment.y1});
    if (!scene.segments.empty()) points.push_back(Point2{scene.segments.back().x2, scene.segments.back().y2});
    // A closed outline ends where it began: four segments of a square give five points, the last
    // equal to the first, and four remain. The comparison is exact, so ends that differ by
    // rounding both stay.
    if (points.size() >= 2 && points.front().x == points.back().x && points.front().y == points.back().y)
        points.pop_back();
    if (points.size() < 3) return {};
    return points;
}

}  // namespace

// The tests run in the order overall, off, damaged, so an overall or switched-off viewport with
// unusable numbers is not reported as damaged. The viewport fields are filled in before the last
// test; a caller must look at `skip` before it uses them.
ViewportVerdict layout_viewport_of(const Document& document, const Viewport& entity, Handle handle,
                                   bool overall) {
    ViewportVerdict verdict;
    if (overall) {
        verdict.skip = ViewportSkip::Overall;
        return verdict;
    }
    if ((entity.status_flags & VIEWPORT_IS_OFF) != 0 || entity.status_field == 0) {
        verdict.skip = ViewportSkip::Off;
        return verdict;
    }
    const ViewportView& view = *entity.view;
    LayoutViewport& v = verdict.viewport;
    v.handle = handle;
    v.center_x = entity.center.x;
    v.center_y = entity.center.y;
    v.width = entity.width;
    v.height = entity.height;
    v.view_center_x = view.view_center.x;
    v.view_center_y = view.view_center.y;
    v.target_x = view.view_target.x;
    v.target_y = view.view_target.y;
    v.twist = view.twist_angle;
    // Paper units per model unit: a viewport 200 high that shows 10000 units of the model has a
    // scale of 0.02. A view height of zero gives no finite scale here and is turned away by the
    // test below.
    v.scale = entity.height / view.view_height;
    v.frozen_layers = entity.frozen_layers;
    // The mapping multiplies by the scale and model_box_of divides by it, so it is held between 1
    // / LAYOUT_SCALE_LIMIT and LAYOUT_SCALE_LIMIT. The other tests keep NaN and infinity out of
    // the clip region and the extents.
    const bool sound =
        finite_positive(v.width) && finite_positive(v.height) && finite_positive(view.view_height) &&
        std::isfinite(v.center_x) && std::isfinite(v.center_y) && std::isfinite(v.view_center_x) &&
        std::isfinite(v.view_center_y) && std::isfinite(v.target_x) && std::isfinite(v.target_y) &&
        std::isfinite(v.twist) && finite_positive(v.scale) && v.scale <= LAYOUT_SCALE_LIMIT &&
        v.scale >= 1.0 / LAYOUT_SCALE_LIMIT && scene_point_in_range(v.width, v.height) &&
        scene_point_in_range(v.center_x, v.center_y);
    if (!sound) {
        verdict.skip = ViewportSkip::Damaged;
        return verdict;
    }
    // The boundary stays empty when the flag is not set, the entity is not found or its outline
    // has fewer than three points. In all these cases the viewport clips to its rectangle and
    // build_layout_snapshot gives it a frame.
    if ((entity.status_flags & VIEWPORT_CLIPS_TO_BOUNDARY) != 0 && view.clip_boundary) {
        const Entity* boundary = entity_by_handle(document, *view.clip_boundary);
        if (boundary != nullptr) v.boundary = boundary_outline(document, *boundary);
    }
    return verdict;
}

namespace {

// The region a viewport clips to, in paper units: its rectangle, or its boundary polygon.
ClipRegion viewport_region(const LayoutViewport& viewport) {
    if (!viewport.boundary.empty()) return ClipRegion(viewport.boundary);
    return ClipRegion::rectangle(
        viewport.center_x - viewport.width / 2.0, viewport.center_y - viewport.height / 2.0,
        viewport.center_x + viewport.width / 2.0, viewport.center_y + viewport.height / 2.0);
}

// The view points into the snapshot's own name array and dangles once that array grows, which is
// why merged_rows copies names into strings before it appends any.
std::u16string_view row_name(const PreviewSnapshot& snapshot, std::uint32_t row) {
    const SceneLayer& layer = snapshot.layers[row];
    return {reinterpret_cast<const char16_t*>(snapshot.layer_names.data()) + layer.name_start,
            layer.name_length};
}

// The rows of `model` whose layer is among `frozen` (keys of `name_key`).
std::vector<bool> frozen_rows(const PreviewSnapshot& model, const LayerKeySet& frozen) {
    std::vector<bool> rows(model.layers.size(), false);
    if (frozen.empty()) return rows;
    for (std::uint32_t row = 0; row < model.layers.size(); ++row) {
        const SceneLayer& layer = model.layers[row];
        // The comparison is between name keys, so the stored UTF-16 name goes through the same
        // name_key as the entries of `frozen`. This conversion for each row is the work
        // map_viewport_scene charges for before it calls.
        rows[row] = frozen.contains(
            name_key(utf16_to_utf8(model.layer_names.data() + layer.name_start, layer.name_length)));
    }
    return rows;
}

// From each row of `model` to the row of the same name in `out`, added there when missing.
std::vector<std::uint32_t> merged_rows(const PreviewSnapshot& model, PreviewSnapshot& out) {
    // Rows are matched by exact name. If `out` holds a name twice, emplace keeps the first row.
    // With "0" and "A" in `out` and "0", "B", "A" in the model, the result is 0, 2, 1, and "B"
    // becomes the new row 2.
    std::unordered_map<std::u16string, std::uint32_t> known;
    for (std::uint32_t row = 0; row < out.layers.size(); ++row)
        known.emplace(std::u16string(row_name(out, row)), row);
    std::vector<std::uint32_t> rows(model.layers.size());
    for (std::uint32_t row = 0; row < model.layers.size(); ++row) {
        const std::u16string name(row_name(model, row));
        const auto found = known.find(name);
        if (found != known.end()) {
            rows[row] = found->second;
            continue;
        }
        // A new row takes the model row's properties and only its name start changes. That start
        // must be read before the name is appended, as it is the length of the name array at that
        // moment.
        SceneLayer layer = model.layers[row];
        layer.name_start = static_cast<std::uint32_t>(out.layer_names.size());
        out.layer_names.insert(out.layer_names.end(), name.begin(), name.end());
        rows[row] = static_cast<std::uint32_t>(out.layers.size());
        out.layers.push_back(layer);
        // Registering the new name lets a later model row of the same name share this row instead
        // of adding another.
        known.emplace(name, rows[row]);
    }
    return rows;
}

// Counts the elements held, not the capacity reserved. The sizeof operand is not evaluated, so
// empty arrays are fine. It also goes through all the images, which is why the mapping calls it
// once in thousands of records and not for each one.
std::uint64_t snapshot_bytes(const PreviewSnapshot& s) {
    const auto bytes_of = [](const auto& values) -> std::uint64_t {
        return static_cast<std::uint64_t>(values.size()) * sizeof(values[0]);
    };
    std::uint64_t total = bytes_of(s.text_anchors) + bytes_of(s.segments) + bytes_of(s.texts) +
                          bytes_of(s.text_pool) + bytes_of(s.layers) + bytes_of(s.layer_names) +
                          bytes_of(s.fills) + bytes_of(s.fill_vertices) + bytes_of(s.image_placements) +
                          bytes_of(s.placement_images) + bytes_of(s.line_pattern_elements) +
                          bytes_of(s.masks) + bytes_of(s.infinite_lines) + bytes_of(s.curves);
    for (const EmbeddedImage& image : s.images)
        total += bytes_of(image.pixels);
    return total;
}

}  // namespace

// Pattern numbers start at 1, and 0 stands for no pattern, which is also the answer for a number
// out of range. `copies` has an entry for each model pattern: 0 until it is copied, then its
// number in `out`. It must be kept for one model, one scale and one `out`. If `out` holds 5
// patterns and model pattern 2 is first met, the copy becomes number 6 and copies[1] is 6.
std::uint32_t viewport_line_pattern(const PreviewSnapshot& model, std::uint32_t pattern, double scale,
                                    PreviewSnapshot& out, std::vector<std::uint32_t>& copies) {
    const std::uint32_t index = pattern & SCENE_PATTERN_INDEX_MASK;
    // The flag shares a word with the number. It is set aside here and put back on the result, so
    // the cached copy holds the bare number and serves segments with and without the flag.
    const std::uint32_t continues = pattern & SCENE_PATTERN_CONTINUES;
    if (index == 0 || index > model.line_patterns.size()) return 0;
    if (copies.size() < model.line_patterns.size()) copies.resize(model.line_patterns.size(), 0);
    std::uint32_t& copy = copies[index - 1];
    if (copy == 0) {
        const SceneLinePattern& source = model.line_patterns[index - 1];
        const std::size_t first = source.first_element;
        const std::size_t count = source.element_count;
        // Written as a subtraction after the first test, so that a large start and count cannot
        // wrap round and pass.
        if (first > model.line_pattern_elements.size() || count > model.line_pattern_elements.size() - first)
            return 0;
        // The start is the length of the element array before the loop below appends to it. The
        // period is scaled by the same factor as the elements: at a scale of 0.02, a dash of 12.5
        // becomes 0.25 and a period of 25 becomes 0.5.
        SceneLinePattern scaled{static_cast<std::uint32_t>(out.line_pattern_elements.size()),
                                source.element_count, source.period * scale};
        for (std::size_t i = first; i < first + count; ++i)
            out.line_pattern_elements.push_back(model.line_pattern_elements[i] * scale);
        out.line_patterns.push_back(scaled);
        copy = static_cast<std::uint32_t>(out.line_patterns.size());
    }
    return copy | continues;
}

namespace {

// The model's masks with their counts of what is drawn before them moved to the records mapped into
// the layout, settled array by array as the mapping reaches each mask's count.
class MappedMaskCounts {
public:
    // Copies the masks whole, so that their other fields carry over and only the counts are
    // rewritten. Both arrays belong to the caller and must outlive this object.
    MappedMaskCounts(std::span<const SceneMask> model, std::vector<SceneMask>& mapped)
        : model_(model), mapped_(mapped) {
        mapped_.assign(model.begin(), model.end());
    }
    // Before the model record at `index` of the array `member` counts is mapped, `out_size` records of
    // that array are in the layout; with `index` past the array's end, every mask left.
    void reach(std::uint32_t SceneMask::*member, std::uint64_t index, std::size_t out_size) {
        // A mask whose count is 3 has records 0 to 2 before it. When the mapping comes to index 3
        // those are done, so the layout's size at that moment is the mask's new count; if they
        // were cut into 5 pieces in an empty layout, it becomes 5. This relies on counts that do
        // not decrease from one mask to the next.
        while (next_ < model_.size() && model_[next_].*member <= index) {
            mapped_[next_].*member = static_cast<std::uint32_t>(out_size);
            ++next_;
        }
    }
    // Must be called after the loop over an array, even one that stopped early: it settles the
    // masks whose count lies at or past the end and starts again from the first mask for the next
    // array.
    void finish(std::uint32_t SceneMask::*member, std::size_t out_size) {
        reach(member, std::numeric_limits<std::uint64_t>::max(), out_size);
        next_ = 0;
    }

private:
    std::span<const SceneMask> model_;
    std::vector<SceneMask>& mapped_;
    // The first mask not yet settled for the array being mapped. It only moves forward within an
    // array, so settling costs one pass over the masks for each array.
    std::size_t next_ = 0;
};

}  // namespace

// Appends to `out`, which already holds the sheet's entities and earlier viewports, so indexes
// into its arrays start from their present sizes. Returns false when the work or the byte budget
// ran out; what was appended until then stays in `out` and in `drawn`. Masks come after the arrays
// they count, and infinite lines after the masks, because they add segments that must not be
// counted as drawn before a mask.
bool map_viewport_scene(const PreviewSnapshot& model, const LayoutViewport& viewport,
                        const LayerKeySet& frozen_layers, const Document& document, PreviewSnapshot& out,
                        std::uint64_t budget_bytes, std::uint64_t& work_left, SceneExtents& drawn) {
    const ClipRegion region = viewport_region(viewport);
    // Each row is looked at once for the frozen layers.
    if (!frozen_layers.empty()) {
        // Refused before merged_rows runs, so `out` is unchanged in this case.
        if (work_left < model.layers.size()) return false;
        work_left -= model.layers.size();
    }
    const std::vector<bool> frozen = frozen_rows(model, frozen_layers);
    const std::vector<std::uint32_t> rows = merged_rows(model, out);
    // A record whose row is outside the layer table counts as visible here, and row_of puts it on
    // row 0, so a bad index is not used to read either array.
    const auto hidden = [&](std::uint32_t row) { return row < frozen.size() && frozen[row]; };
    const auto row_of = [&](std::uint32_t row) { return row < rows.size() ? rows[row] : 0u; };
    // Clipping to a polygon has to consider its edges, so a record costs 1 plus their number: with
    // a boundary of 50 edges it costs 51 units, with a plain rectangle 1.
    const std::uint64_t per_record = viewport.boundary.empty() ? 1 : 1 + region.edge_count();
    bool complete = true;
    // The room test: every few thousand records, the bytes held against the budget.
    std::uint64_t since_check = 0;
    // Between two measurements the snapshot can pass the budget, so the whole is measured again
    // before the function returns.
    const auto room = [&]() {
        if (++since_check < 4096) return true;
        since_check = 0;
        return snapshot_bytes(out) <= budget_bytes;
    };
    const auto spend = [&]() {
        if (work_left < per_record) {
            complete = false;
            return false;
        }
        work_left -= per_record;
        return true;
    };

    // Line work: each segment mapped and cut to the region; a piece goes on with the pattern of the
    // piece before it only when both are whole at the point they share.
    std::vector<std::uint32_t> pattern_copies;
    // With paper-space linetype scaling on ($PSLTSCALE, the default) a pattern keeps its length on
    // the sheet whatever the viewport's scale; without it the pattern is scaled with the view.
    const double pattern_scale = document.header.psltscale ? 1.0 : viewport.scale;
    std::vector<std::pair<double, double>> pieces;
    std::vector<SceneMask> masks;
    MappedMaskCounts mask_counts(model.masks, masks);
    // Tells whether the segment before this one was drawn right up to its end point. A segment
    // that is hidden, out of range or clipped away sets it to false, so the next one starts its
    // dashes afresh instead of continuing a line that is not there.
    bool previous_whole_end = false;
    for (std::size_t index = 0; index < model.segments.size(); ++index) {
        const SceneSegment& segment = model.segments[index];
        mask_counts.reach(&SceneMask::segment_count, index, out.segments.size());
        if (!spend() || !room()) {
            complete = false;
            break;
        }
        if (hidden(segment.layer)) {
            previous_whole_end = false;
            continue;
        }
        const Point2 p{viewport.map_x(segment.x1, segment.y1), viewport.map_y(segment.x1, segment.y1)};
        const Point2 q{viewport.map_x(segment.x2, segment.y2), viewport.map_y(segment.x2, segment.y2)};
        if (!scene_point_in_range(p.x, p.y) || !scene_point_in_range(q.x, q.y)) {
            previous_whole_end = false;
            continue;
        }
        // The pieces are pairs of fractions along p to q, and a boundary that is not convex can
        // give several. With p.x = 0 and q.x = 10, a piece from 0.25 to 0.75 runs from 2.5 to 7.5.
        region.clip_segment(p, q, pieces);
        bool whole_end = false;
        for (const auto& [t0, t1] : pieces) {
            SceneSegment mapped = segment;
            mapped.x1 = p.x + (q.x - p.x) * t0;
            mapped.y1 = p.y + (q.y - p.y) * t0;
            mapped.x2 = p.x + (q.x - p.x) * t1;
            mapped.y2 = p.y + (q.y - p.y) * t1;
            mapped.layer = row_of(segment.layer);
            // The width is a length in the model and shrinks with the view, whereas the line
            // weight is copied unchanged.
            mapped.width = segment.width * viewport.scale;
            std::uint32_t pattern =
                viewport_line_pattern(model, segment.pattern, pattern_scale, out, pattern_copies);
            // A piece that starts at 0.4 of its segment begins at the border, so its pattern
            // starts there. A piece that starts at 0 goes on only if the segment before it reached
            // its end, and even then only if the model had set the flag.
            if (t0 != 0.0 || !previous_whole_end) pattern &= ~SCENE_PATTERN_CONTINUES;
            mapped.pattern = pattern;
            out.segments.push_back(mapped);
            drawn.grow(mapped.x1, mapped.y1);
            drawn.grow(mapped.x2, mapped.y2);
            whole_end = t1 == 1.0;
        }
        previous_whole_end = whole_end;
    }
    mask_counts.finish(&SceneMask::segment_count, out.segments.size());

    // Curves: each mapped (the view's turn and scale keep a circle a circle) and cut to the region
    // exactly, each part a curve of its own that starts its pattern afresh.
    const double turn_cos = viewport.scale * std::cos(viewport.twist);
    const double turn_sin = viewport.scale * std::sin(viewport.twist);
    // The view's turn and scale; the centre is mapped by the viewport itself.
    const SceneTransform turn{turn_cos, turn_sin, -turn_sin, turn_cos, 0.0, 0.0};
    for (std::size_t index = 0; index < model.curves.size(); ++index) {
        const SceneCurve& curve = model.curves[index];
        mask_counts.reach(&SceneMask::curve_count, index, out.curves.size());
        // Once a budget has run out, the later loops stop at their first record without spending
        // more, and the finish calls after them still give the masks valid counts.
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        if (hidden(curve.layer)) continue;
        SceneCurve mapped = scene_curve_mapped(curve, turn);
        mapped.cx = viewport.map_x(curve.cx, curve.cy);
        mapped.cy = viewport.map_y(curve.cx, curve.cy);
        mapped.layer = row_of(curve.layer);
        // Tested before clipping, on the extents of the whole curve, so a curve that reaches
        // beyond the coordinate limit is left out even where a part inside the region would be in
        // range.
        const SceneExtents whole = scene_curve_extents(mapped);
        if (!whole.all_finite() || !scene_point_in_range(whole.min_x, whole.min_y) ||
            !scene_point_in_range(whole.max_x, whole.max_y))
            continue;
        region.clip_curve(mapped, pieces);
        if (pieces.empty()) continue;
        mapped.pattern = viewport_line_pattern(model, curve.pattern, pattern_scale, out, pattern_copies) &
                         SCENE_PATTERN_INDEX_MASK;
        // The pieces are offsets in the curve's own parameter, measured from its start: with a
        // start of 0.5, a piece from 1.0 to 1.5 gives a part that starts at 1.5 and sweeps 0.5.
        // Centre and axes stay those of the whole curve.
        for (const auto& [s0, s1] : pieces) {
            SceneCurve part = mapped;
            part.start = mapped.start + s0;
            part.sweep = s1 - s0;
            out.curves.push_back(part);
            drawn.take(scene_curve_extents(part));
        }
    }
    mask_counts.finish(&SceneMask::curve_count, out.curves.size());

    // Fills: each ring mapped and clipped on its own, which keeps the area of either fill rule.
    std::vector<Point2> ring;
    std::vector<Point2> clipped;
    std::vector<SceneFillVertex> curve_rings;
    for (std::size_t index = 0; index < model.fills.size(); ++index) {
        const SceneFill& fill = model.fills[index];
        mask_counts.reach(&SceneMask::fill_count, index, out.fills.size());
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        if (hidden(fill.layer)) continue;
        // Start and end are both clamped to the vertex array, so a fill that points past it reads
        // fewer vertices or none. The sum is made in size_t, so on 64-bit targets it does not wrap
        // at 32 bits.
        const std::size_t first = std::min<std::size_t>(model.fill_vertices.size(), fill.first_vertex);
        const std::size_t end = std::min<std::size_t>(model.fill_vertices.size(),
                                                      std::size_t{fill.first_vertex} + fill.vertex_count);
        const std::size_t first_out = out.fill_vertices.size();
        SceneFill mapped = fill;
        // A filled curve is mapped as curves are; wholly on one side of the border it stays the curve
        // it is or goes, across it its rings are cut (already in paper space).
        std::span<const SceneFillVertex> source(model.fill_vertices.data() + first, end - first);
        bool map_source = true;
        SceneFillCurve curve{};
        if (source.size() == PREVIEW_FILL_CURVE_VERTICES && scene_fill_curve_of(fill, source.data(), curve)) {
            const SceneCurve placed = scene_curve_mapped(scene_fill_curve_outline(curve), turn);
            const SceneFillCurve paper{viewport.map_x(curve.cx, curve.cy),
                                       viewport.map_y(curve.cx, curve.cy),
                                       placed.ux,
                                       placed.uy,
                                       placed.vx,
                                       placed.vy,
                                       curve.inner};
            const auto corners = scene_fill_curve_vertices(paper);
            if (!std::all_of(corners.begin(), corners.begin() + 4,
                             [](const SceneFillVertex& v) { return scene_point_in_range(v.x, v.y); }))
                continue;
            const ClipRegion::Side side = region.side_of(paper);
            if (side == ClipRegion::Side::Outside) continue;
            if (side == ClipRegion::Side::Inside) {
                out.fill_vertices.insert(out.fill_vertices.end(), corners.begin(), corners.end());
                drawn.take(scene_curve_extents(scene_fill_curve_outline(paper)));
                // The vertices are already written, so the ring loop below must find nothing to
                // do; the fill is still recorded after it, because the vertex array has grown.
                source = {};
            } else {
                curve_rings.clear();
                append_fill_curve_rings(paper, SCENE_FILL_CURVE_RING_PIECES, curve_rings);
                source = curve_rings;
                // These rings were made from the curve in paper space, so mapping them again would
                // move them twice.
                map_source = false;
                mapped.fill_rule = 0;
            }
        }
        ring.clear();
        bool in_range = true;
        // Runs one step past the last vertex, so that the last ring is closed off even without a
        // NaN vertex behind it. A NaN in x separates two rings.
        for (std::size_t i = 0; !source.empty() && i <= source.size(); ++i) {
            const bool separator = i == source.size() || std::isnan(source[i].x);
            if (!separator) {
                const SceneFillVertex& v = source[i];
                const Point2 point = map_source ? Point2{viewport.map_x(v.x, v.y), viewport.map_y(v.x, v.y)}
                                                : Point2{v.x, v.y};
                if (!scene_point_in_range(point.x, point.y)) in_range = false;
                ring.push_back(point);
                continue;
            }
            if (ring.size() >= 3 && in_range) {
                region.clip_ring(ring, clipped);
                if (clipped.size() >= 3) {
                    for (const Point2& point : clipped) {
                        out.fill_vertices.push_back(SceneFillVertex{point.x, point.y});
                        drawn.grow(point.x, point.y);
                    }
                    // The rings written out are separated in the same way as those read, so a
                    // clipped fill has a NaN vertex after each ring, and vertex_count includes it.
                    out.fill_vertices.push_back(SceneFillVertex{std::numeric_limits<double>::quiet_NaN(),
                                                                std::numeric_limits<double>::quiet_NaN()});
                }
            }
            ring.clear();
        }
        // Nothing was written for this fill, so it would be an empty record; leaving it out also
        // keeps the fill counts of the masks to what is drawn.
        if (out.fill_vertices.size() == first_out) continue;
        mapped.first_vertex = static_cast<std::uint32_t>(first_out);
        mapped.vertex_count = static_cast<std::uint32_t>(out.fill_vertices.size() - first_out);
        mapped.layer = row_of(fill.layer);
        out.fills.push_back(mapped);
    }
    mask_counts.finish(&SceneMask::fill_count, out.fills.size());

    // Texts: kept whole when their position lies inside the region.
    for (std::size_t i = 0; i < model.texts.size(); ++i) {
        mask_counts.reach(&SceneMask::text_count, i, out.texts.size());
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        const SceneText& text = model.texts[i];
        if (hidden(text.layer)) continue;
        const double x = viewport.map_x(text.x, text.y);
        const double y = viewport.map_y(text.x, text.y);
        if (!region.contains(x, y)) continue;
        const std::size_t first = text.first_unit;
        // The first test makes the subtraction in the second one valid. A text whose units do not
        // lie wholly inside the pool is left out.
        if (first > model.text_pool.size() || text.unit_count > model.text_pool.size() - first) continue;
        SceneText mapped = text;
        mapped.x = x;
        mapped.y = y;
        mapped.height = text.height * viewport.scale;
        mapped.rotation = text.rotation + viewport.twist;
        mapped.layer = row_of(text.layer);
        mapped.first_unit = static_cast<std::uint32_t>(out.text_pool.size());
        out.text_pool.insert(out.text_pool.end(),
                             model.text_pool.begin() + static_cast<std::ptrdiff_t>(first),
                             model.text_pool.begin() + static_cast<std::ptrdiff_t>(first + text.unit_count));
        // Styles are looked up by the text's start in the pool, so an entry has to be filed again
        // under the new start, or the mapped text would lose its style.
        const auto style = model.text_styles.find(text.first_unit);
        if (style != model.text_styles.end())
            out.text_styles.insert_or_assign(mapped.first_unit, style->second);
        SceneTextAnchor anchor = i < model.text_anchors.size() ? model.text_anchors[i] : SceneTextAnchor{};
        if (i < model.text_anchors.size()) {
            anchor.anchor_x = viewport.map_x(anchor.anchor_x, anchor.anchor_y);
            // Reads the model's anchor again, because anchor_x in the copy has just been
            // overwritten with its paper value and y depends on both old coordinates.
            anchor.anchor_y = viewport.map_y(model.text_anchors[i].anchor_x, model.text_anchors[i].anchor_y);
        }
        out.text_anchors.push_back(anchor);
        // An anchor is appended for each text, a default one if the model has none, so that the
        // two arrays stay in step index by index.
        out.texts.push_back(mapped);
        drawn.grow(x, y);
        // The extents take the position and the point one text height above it, at a right angle
        // to the text's direction. For a height of 2.5 and no rotation that is (x, y + 2.5); the
        // length of the text is not counted.
        drawn.grow(x + mapped.height * std::cos(mapped.rotation + 1.5707963267948966),
                   y + mapped.height * std::sin(mapped.rotation + 1.5707963267948966));
    }
    mask_counts.finish(&SceneMask::text_count, out.texts.size());

    // Pictures: placed by the mapping when their centre lies inside the region; each picture's
    // pixels are copied once.
    std::unordered_map<std::uint32_t, std::uint32_t> image_copies;
    const double c = std::cos(viewport.twist) * viewport.scale;
    const double s = std::sin(viewport.twist) * viewport.scale;
    for (std::size_t i = 0; i < model.image_placements.size() && i < model.placement_images.size(); ++i) {
        mask_counts.reach(&SceneMask::image_count, i, out.image_placements.size());
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        const SceneImagePlacement& placement = model.image_placements[i];
        if (hidden(placement.layer)) continue;
        const std::uint32_t image = model.placement_images[i];
        if (image >= model.images.size()) continue;
        SceneImagePlacement mapped = placement;
        mapped.origin_x = viewport.map_x(placement.origin_x, placement.origin_y);
        mapped.origin_y = viewport.map_y(placement.origin_x, placement.origin_y);
        mapped.u_x = c * placement.u_x - s * placement.u_y;
        mapped.u_y = s * placement.u_x + c * placement.u_y;
        mapped.v_x = c * placement.v_x - s * placement.v_y;
        mapped.v_y = s * placement.v_x + c * placement.v_y;
        mapped.layer = row_of(placement.layer);
        // u and v are the edges of the picture from its origin, already turned and scaled, so half
        // their sum leads to its centre. They are directions and are therefore mapped without the
        // target or the centres.
        const double mid_x = mapped.origin_x + (mapped.u_x + mapped.v_x) / 2.0;
        const double mid_y = mapped.origin_y + (mapped.u_y + mapped.v_y) / 2.0;
        if (!region.contains(mid_x, mid_y)) continue;
        // The number a new copy would get is the present size of out.images. If the picture was
        // copied before for this viewport, try_emplace keeps the old number and no pixels are
        // added.
        auto [copy, fresh] = image_copies.try_emplace(image, static_cast<std::uint32_t>(out.images.size()));
        if (fresh) out.images.push_back(model.images[image]);
        out.image_placements.push_back(mapped);
        out.placement_images.push_back(copy->second);
        drawn.grow(mapped.origin_x, mapped.origin_y);
        drawn.grow(mapped.origin_x + mapped.u_x + mapped.v_x, mapped.origin_y + mapped.u_y + mapped.v_y);
    }
    mask_counts.finish(&SceneMask::image_count, out.image_placements.size());

    // Masks: each ring mapped and cut to the region, after what the viewport drew before it. The
    // model's infinite lines become segments in the layout (below), drawn after all of them.
    for (std::size_t i = 0; i < masks.size(); ++i) {
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        const SceneMask& mask = model.masks[i];
        if (hidden(mask.layer)) continue;
        const std::size_t end = std::min<std::size_t>(model.fill_vertices.size(),
                                                      std::size_t{mask.first_vertex} + mask.vertex_count);
        ring.clear();
        bool in_range = true;
        // Reads a single ring, up to the first NaN or the end of the mask's vertices, whichever
        // comes first.
        for (std::size_t v = mask.first_vertex; v < end && !std::isnan(model.fill_vertices[v].x); ++v) {
            const SceneFillVertex& p = model.fill_vertices[v];
            const Point2 mapped{viewport.map_x(p.x, p.y), viewport.map_y(p.x, p.y)};
            in_range = in_range && scene_point_in_range(mapped.x, mapped.y);
            ring.push_back(mapped);
        }
        if (ring.size() < 3 || !in_range) continue;
        region.clip_ring(ring, clipped);
        if (clipped.size() < 3) continue;
        // Starts from the copy with the moved counts, not from the model's mask, whose counts
        // refer to the model's arrays. Masks do not grow the drawn extents.
        SceneMask mapped = masks[i];
        mapped.first_vertex = static_cast<std::uint32_t>(out.fill_vertices.size());
        for (const Point2& point : clipped)
            out.fill_vertices.push_back(SceneFillVertex{point.x, point.y});
        out.fill_vertices.push_back(SceneFillVertex{std::numeric_limits<double>::quiet_NaN(),
                                                    std::numeric_limits<double>::quiet_NaN()});
        // One more than the points, for the NaN vertex that closes the ring.
        mapped.vertex_count = static_cast<std::uint32_t>(clipped.size() + 1);
        mapped.layer = row_of(mask.layer);
        // Nothing in this function adds to out.infinite_lines, so this counts the sheet's own
        // infinite lines, which are in `out` before a viewport is mapped.
        mapped.infinite_line_count = static_cast<std::uint32_t>(out.infinite_lines.size());
        out.masks.push_back(mapped);
    }

    // Infinite lines: each cut to the region, as segments whose pattern starts where the line enters.
    const SceneExtents region_box = region.box();
    const double twist_cos = std::cos(viewport.twist);
    const double twist_sin = std::sin(viewport.twist);
    for (const SceneInfiniteLine& line : model.infinite_lines) {
        if (!complete || !spend() || !room()) {
            complete = false;
            break;
        }
        if (hidden(line.layer)) continue;
        const double x = viewport.map_x(line.x, line.y);
        const double y = viewport.map_y(line.x, line.y);
        // The direction is turned but not scaled: the scale is positive and the same on both axes,
        // so it does not change where the line points.
        const double dx = twist_cos * line.dx - twist_sin * line.dy;
        const double dy = twist_sin * line.dx + twist_cos * line.dy;
        // Clipping to a polygon works on a segment with two ends, so the line is first cut to the
        // box around the region. What is left is then cut to the region itself, which may split it
        // into several pieces.
        const std::optional<ClippedLine> across = clip_infinite_line(x, y, dx, dy, line.ray != 0, region_box);
        if (!across) continue;
        const Point2 p{across->x1, across->y1};
        const Point2 q{across->x2, across->y2};
        region.clip_segment(p, q, pieces);
        for (const auto& [t0, t1] : pieces) {
            SceneSegment mapped{};
            mapped.x1 = p.x + (q.x - p.x) * t0;
            mapped.y1 = p.y + (q.y - p.y) * t0;
            mapped.x2 = p.x + (q.x - p.x) * t1;
            mapped.y2 = p.y + (q.y - p.y) * t1;
            mapped.colour = line.colour;
            mapped.layer = row_of(line.layer);
            mapped.line_weight = line.line_weight;
            mapped.pattern = viewport_line_pattern(model, line.pattern, pattern_scale, out, pattern_copies) &
                             SCENE_PATTERN_INDEX_MASK;
            out.segments.push_back(mapped);
            drawn.grow(mapped.x1, mapped.y1);
            drawn.grow(mapped.x2, mapped.y2);
        }
    }

    // The running test looks at the size only once in 4096 records, so a small scene with large
    // pictures could pass the budget unnoticed without this last measurement.
    if (snapshot_bytes(out) > budget_bytes) complete = false;
    return complete;
}

namespace {

// The model-space box a viewport's region shows, or none when it is not finite.
std::optional<SceneExtents> model_box_of(const LayoutViewport& viewport) {
    double min_x = viewport.center_x - viewport.width / 2.0;
    double max_x = viewport.center_x + viewport.width / 2.0;
    double min_y = viewport.center_y - viewport.height / 2.0;
    double max_y = viewport.center_y + viewport.height / 2.0;
    // The box is widened, not replaced, by the boundary: it covers the rectangle and the polygon
    // together. It serves to cull, so being too large costs some work but loses nothing.
    for (const Point2& p : viewport.boundary) {
        min_x = std::fmin(min_x, p.x);
        max_x = std::fmax(max_x, p.x);
        min_y = std::fmin(min_y, p.y);
        max_y = std::fmax(max_y, p.y);
    }
    SceneExtents box;
    // The inverse of map_x and map_y: divide by the scale, add the view centre, turn back by the
    // twist, add the target. With centre 100, scale 0.02, view centre 5000 and no twist or target,
    // a corner at 150 gives 50 / 0.02 + 5000 = 7500. With a twist the box encloses the four turned
    // corners and so is larger than the view.
    const double c = std::cos(-viewport.twist);
    const double s = std::sin(-viewport.twist);
    for (const Point2& corner :
         {Point2{min_x, min_y}, Point2{max_x, min_y}, Point2{max_x, max_y}, Point2{min_x, max_y}}) {
        const double dx = (corner.x - viewport.center_x) / viewport.scale + viewport.view_center_x;
        const double dy = (corner.y - viewport.center_y) / viewport.scale + viewport.view_center_y;
        box.grow(c * dx - s * dy + viewport.target_x, s * dx + c * dy + viewport.target_y);
    }
    if (!box.all_finite()) return std::nullopt;
    return box;
}

}  // namespace

namespace {

// The key of each layer of the drawing, by its handle.
std::unordered_map<Handle, std::string> layer_keys_by_handle(const Document& document) {
    std::unordered_map<Handle, std::string> keys;
    for (const auto& entry : document.layers)
        keys.emplace(entry.record.handle, name_key(entry.record.name));
    return keys;
}

// The keys of the layers a viewport freezes; each handle costs a unit of `work_left`, and what it
// could not pay for is not looked at.
LayerKeySet frozen_layer_keys(const std::unordered_map<Handle, std::string>& keys,
                              const std::vector<Handle>& frozen_layers, std::uint64_t& work_left) {
    LayerKeySet frozen;
    for (const Handle handle : frozen_layers) {
        // The set may then be incomplete, but with no work left the mapping that follows stops no
        // later than its first record, so nothing is drawn from frozen layers on that account.
        if (work_left == 0) break;
        --work_left;
        const auto found = keys.find(handle);
        if (found != keys.end()) frozen.insert(found->second);
    }
    return frozen;
}

// The keys of the layers that block references of `block` lie on.
LayerKeySet reference_layers(const Document& document, const BlockRecord& block) {
    // Looks at the block's direct members only; references nested inside other blocks are not
    // searched. Layer names are stored as keys, so they can be compared with the frozen ones.
    LayerKeySet layers;
    for (const Handle handle : block.entity_handles) {
        const Entity* entity = entity_by_handle(document, handle);
        if (entity != nullptr && entity->kind() == EntityKind::Insert)
            layers.insert(name_key(entity_common_of(*entity).layer));
    }
    return layers;
}

bool any_shared(const LayerKeySet& a, const LayerKeySet& b) {
    // Goes through the smaller set and looks up in the larger, so the cost follows the smaller
    // one; an empty set on either side gives false.
    const LayerKeySet& small = a.size() <= b.size() ? a : b;
    const LayerKeySet& large = a.size() <= b.size() ? b : a;
    return std::any_of(small.begin(), small.end(),
                       [&](const std::string& key) { return large.contains(key); });
}

}  // namespace

PreviewSnapshot build_layout_snapshot(const Document& document, const BlockRecord& block,
                                      const LayoutSceneOptions& options) {
    // The viewports that are drawn.
    const std::vector<Handle> handles = block_viewports(document, block);
    const std::optional<Handle> overall = overall_viewport_of(document, handles);
    std::vector<LayoutViewport> shown;
    std::uint64_t damaged = 0;
    std::uint64_t surplus = 0;
    for (const Handle handle : handles) {
        const auto& entity = std::get<Viewport>(*entity_by_handle(document, handle));
        // An empty `overall` compares unequal to any handle, so without an overall viewport none
        // is skipped for that reason. Only damaged viewports are counted for a message;
        // switched-off ones are passed over silently.
        ViewportVerdict verdict = layout_viewport_of(document, entity, handle, overall == handle);
        if (verdict.skip == ViewportSkip::Damaged) ++damaged;
        if (verdict.skip != ViewportSkip::None) continue;
        if (shown.size() == LAYOUT_VIEWPORT_LIMIT) {
            ++surplus;
            continue;
        }
        shown.push_back(std::move(verdict.viewport));
    }
    // Each viewport drawn without a clipping boundary shows its rectangle as its frame.
    std::vector<std::uint64_t> frames;
    for (const LayoutViewport& viewport : shown) {
        if (viewport.boundary.empty()) frames.push_back(viewport.handle);
    }
    std::sort(frames.begin(), frames.end());

    // The paper-space entities, walked as model space is.
    SceneWalkOptions walk;
    walk.budget_bytes = options.budget_bytes;
    walk.pool = options.pool;
    walk.drawing_path = options.drawing_path;
    walk.block = &block;
    // The walk keeps a pointer to `frames`, so the list must be complete before the walk and stay
    // alive during it. The model walk is a copy of these options and has the pointer cleared.
    walk.viewport_frames = &frames;
    walk.references = options.references;
    PreviewSnapshot out = build_display_scene(document, SceneClipBox{}, walk).snapshot;
    push_count_failure(out.notifications, damaged, VIEWPORT_DAMAGED_MESSAGE);
    push_count_failure(out.notifications, surplus, VIEWPORT_LIMIT_MESSAGE);
    if (shown.empty()) {
        widen_zero_size_extents(out, document);
        return out;
    }

    // Model space once, culled to what the viewports show, then mapped into each.
    SceneClipBox clip;
    SceneExtents seen;
    for (const LayoutViewport& viewport : shown) {
        const std::optional<SceneExtents> box = model_box_of(viewport);
        // One viewport without a finite box makes the common box useless, since culling to the
        // others would lose what this one shows. The box is emptied and model space is walked with
        // the default clip box.
        if (!box) {
            seen = SceneExtents{};
            break;
        }
        seen.grow(box->min_x, box->min_y);
        seen.grow(box->max_x, box->max_y);
    }
    if (seen.all_finite() && scene_point_in_range(seen.min_x, seen.min_y) &&
        scene_point_in_range(seen.max_x, seen.max_y))
        clip = SceneClipBox{true, seen.min_x, seen.min_y, seen.max_x, seen.max_y};
    SceneWalkOptions model_walk = walk;
    model_walk.viewport_frames = nullptr;
    model_walk.block = block_record_by_name(document.block_records, "*Model_Space");
    if (model_walk.block == nullptr) return out;
    const std::uint64_t paper_bytes = snapshot_bytes(out);
    // Both sizes are unsigned, so the subtraction is guarded: a sheet that has used up the budget
    // leaves 0 for model space instead of a huge number.
    model_walk.budget_bytes = options.budget_bytes > paper_bytes ? options.budget_bytes - paper_bytes : 0;
    PreviewSnapshot model = build_display_scene(document, clip, model_walk).snapshot;
    for (const Notification& notification : model.notifications.entries)
        push_notification(out.notifications, notification);

    // The extents: the paper entities' (when they drew anything) and what the viewports drew.
    SceneExtents drawn;
    if (snapshot_shows_something(out)) {
        drawn.grow(out.min_x, out.min_y);
        drawn.grow(out.max_x, out.max_y);
    }
    // One allowance for all the viewports together, so many viewports over a large model cannot
    // multiply the mapping without bound.
    std::uint64_t work_left = LAYOUT_MAPPING_WORK;
    // The layers' keys and those of the layers block references lie on, made once for the
    // viewports that freeze layers.
    std::optional<std::unordered_map<Handle, std::string>> layer_keys;
    std::optional<LayerKeySet> referenced;
    std::size_t own_walks = 0;
    for (const LayoutViewport& viewport : shown) {
        LayerKeySet frozen;
        if (!viewport.frozen_layers.empty()) {
            // Both tables are made in the same step, when the first viewport with frozen layers is
            // met; a drawing without such viewports does not pay for them.
            if (!layer_keys) {
                layer_keys = layer_keys_by_handle(document);
                referenced = reference_layers(document, *model_walk.block);
            }
            frozen = frozen_layer_keys(*layer_keys, viewport.frozen_layers, work_left);
        }
        // A viewport that freezes the layer of a block reference hides the whole reference, whatever
        // layers its contents are on: it is given a model scene of its own, walked without the
        // entities on its frozen layers.
        const PreviewSnapshot* seen_model = &model;
        // Declared outside the condition because `seen_model` may point to it and it has to live
        // until the mapping below is done.
        PreviewSnapshot own;
        // `referenced` is tested before it is dereferenced, as it is empty until some viewport
        // freezes a layer. Past LAYOUT_OWN_WALK_LIMIT a viewport uses the shared model scene, in
        // which the frozen layers hide records by their own layer only.
        if (own_walks < LAYOUT_OWN_WALK_LIMIT && referenced && any_shared(frozen, *referenced)) {
            ++own_walks;
            SceneWalkOptions own_walk = model_walk;
            own_walk.skipped_layers = &frozen;
            SceneClipBox own_clip;
            const std::optional<SceneExtents> box = model_box_of(viewport);
            if (box && scene_point_in_range(box->min_x, box->min_y) &&
                scene_point_in_range(box->max_x, box->max_y))
                own_clip = SceneClipBox{true, box->min_x, box->min_y, box->max_x, box->max_y};
            own = build_display_scene(document, own_clip, own_walk).snapshot;
            seen_model = &own;
        }
        // The frozen layers are passed even for a scene walked without them. When the mapping
        // gives up, the loop ends and the remaining viewports stay empty, while what was mapped so
        // far is kept.
        if (!map_viewport_scene(*seen_model, viewport, frozen, document, out, options.budget_bytes, work_left,
                                drawn)) {
            push_notification(out.notifications, NOTIFICATION_FAILURE, VIEWPORT_WORK_MESSAGE);
            break;
        }
    }
    // If neither the sheet nor a viewport drew anything, the extents from the paper walk stay as
    // they are.
    if (drawn.all_finite()) {
        out.min_x = drawn.min_x;
        out.min_y = drawn.min_y;
        out.max_x = drawn.max_x;
        out.max_y = drawn.max_y;
    }
    // Comes last, since the extents of the sheet together with the viewports decide whether there
    // is a size of zero to widen.
    widen_zero_size_extents(out, document);
    return out;
}

}  // namespace cad
