/*
 * Limits what a clipped block reference draws to one side of its spatial filter's boundary.
 * build_block_clips ties filters to references from the document; scene_block_clip then places one
 * reference's boundary in the coordinates of the walk. The caller takes a scene_clip_mark before
 * the reference's copies are drawn and calls cut_to_block_clip afterwards, which replaces the
 * records added since the mark by their kept parts and recomputes the extents. Both placing and
 * cutting draw on the shared allowance scene.clip_work_left; when it does not suffice it is set to
 * zero, the loss is counted and the records stay uncut.
 */
#include "core/preview/scene/block_clip.h"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/objects/dictionary.h"
#include "core/model/objects/xrecord.h"
#include "core/model/symbol_table.h"
#include "core/preview/scene/scene_curves.h"
#include "core/shape/insert_transform.h"

namespace cad {

bool spatial_filter_enabled(const SpatialFilter& filter) {
    return filter.display_boundary;
}

namespace {

// Compares the held value with the zero value of its own type: 1 is set, 0 and 0.0 are not. Text,
// points and byte arrays count as not set whatever they contain.
bool value_is_set(const XRecordValue& value) {
    return std::visit(
        [](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, Point3> ||
                          std::is_same_v<V, std::vector<std::uint8_t>>) {
                return false;
            } else {
                return v != V{};
            }
        },
        value.value);
}

}  // namespace

namespace {

// Gives null for a zero handle, for a handle the document does not hold and for an object of
// another type, so callers need a single test.
const Dictionary* dictionary_of(const Document& document, Handle handle) {
    const DocObject* object = handle != 0 ? document.objects.find(handle) : nullptr;
    return object != nullptr ? std::get_if<Dictionary>(object) : nullptr;
}

// Whether `dictionary` names `handle` under `name`.
bool names_entry(const Dictionary& dictionary, std::string_view name, Handle handle) {
    // The name is matched without regard to case, and the entry must lead back to the same handle;
    // an entry of that name pointing elsewhere does not count.
    const std::optional<Handle> entry = find_name_ignore_case(dictionary.entries, name);
    return entry && *entry == handle;
}

// Whether the extension dictionary `dictionary` of a filter marks it as inverted.
bool marks_inverted(const Document& document, const Dictionary& dictionary) {
    const std::optional<Handle> entry = find_name_ignore_case(dictionary.entries, "ACAD_XREC_ROUNDTRIP");
    const DocObject* named = entry ? document.objects.find(*entry) : nullptr;
    const auto* record = named != nullptr ? std::get_if<XRecord>(named) : nullptr;
    if (record == nullptr) return false;
    // Writing the bound as i + 1 < size keeps the value after the text in range and also holds for
    // an empty record, where size - 1 would wrap. The first matching text decides, even if its
    // value is zero.
    for (std::size_t i = 0; i + 1 < record->values.size(); ++i) {
        const auto* text = std::get_if<std::string>(&record->values[i].value);
        if (text != nullptr && *text == "ACAD_INVERTEDCLIP_ROUNDTRIP")
            return value_is_set(record->values[i + 1]);
    }
    return false;
}

}  // namespace

SceneBlockClips build_block_clips(const Document& document) {
    SceneBlockClips clips;
    // A filter is owned by the "ACAD_FILTER" dictionary's "SPATIAL" entry, that dictionary by the
    // reference's extension dictionary, and that by the reference. Each link is checked both ways,
    // so a filter names at most one reference and no loop of owners is followed.
    HandleMap<Handle> reference_of_filter;
    // Walks upwards from each filter by owner handles, in a fixed number of steps: filter, filter
    // dictionary, extension dictionary, reference. A broken link just skips the filter, and the
    // reference is then drawn unclipped.
    for (const auto& [handle, object] : document.objects) {
        const auto* filter = std::get_if<SpatialFilter>(&object);
        if (filter == nullptr) continue;
        const Dictionary* filters = dictionary_of(document, filter->common.owner);
        if (filters == nullptr || !names_entry(*filters, "SPATIAL", handle)) continue;
        const Dictionary* extension = dictionary_of(document, filters->common.owner);
        if (extension == nullptr || !names_entry(*extension, "ACAD_FILTER", filters->common.handle)) continue;
        const Entity* owner = entity_by_handle(document, extension->common.owner);
        if (owner == nullptr || owner->kind() != EntityKind::Insert) continue;
        // The entry keeps a pointer into the document's objects, so the document must outlive the
        // clips and its objects must not be moved or removed meanwhile. Inversion starts as false
        // and is settled by the second pass.
        clips.emplace(extension->common.owner, SceneBlockFilter{filter, false});
        reference_of_filter.emplace(handle, extension->common.owner);
    }
    // Drawings without a linked filter skip the second pass over the objects.
    if (clips.empty()) return clips;
    // The filters' own extension dictionaries, found by their owners.
    for (const auto& [handle, object] : document.objects) {
        // A separate pass is needed because a filter's extension dictionary may come before the
        // filter itself in the iteration, when reference_of_filter would not yet know its owner.
        const auto* dictionary = std::get_if<Dictionary>(&object);
        if (dictionary == nullptr) continue;
        const auto reference = reference_of_filter.find(dictionary->common.owner);
        if (reference == reference_of_filter.end()) continue;
        if (marks_inverted(document, *dictionary)) clips[reference->second].inverted = true;
    }
    return clips;
}

std::optional<std::vector<Point2>> spatial_filter_outline(const SpatialFilter& filter) {
    const std::vector<std::array<double, 2>>& boundary = filter.boundary;
    if (boundary.size() < 2) return std::nullopt;
    std::vector<Point2> corners;
    // Two points are opposite corners: (0, 0) and (4, 3) become (0, 0), (4, 0), (4, 3), (0, 3).
    // This must happen before the transform, because under a rotation the two placed corners alone
    // would not determine the rectangle.
    if (boundary.size() == 2) {
        const auto& [x0, y0] = boundary[0];
        const auto& [x1, y1] = boundary[1];
        corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    } else {
        corners.reserve(boundary.size());
        for (const auto& [x, y] : boundary)
            corners.push_back({x, y});
    }
    const SpatialFilterTransforms& transforms = filter.transforms.value();
    // The product applies the clip transform first and the inverse insert transform second;
    // swapping the factors would place the boundary elsewhere.
    const Matrix4 m = matrix4_multiply(transforms.inverse_insert_transform, transforms.clip_transform);
    // Corners enter with z = 0 and the resulting z is dropped, so the outline is the boundary's
    // projection on the block's XY plane. One corner that is not finite discards the whole
    // outline.
    for (Point2& corner : corners) {
        const Point3 placed = matrix4_transform_point(m, Point3{corner.x, corner.y, 0.0});
        if (!std::isfinite(placed.x) || !std::isfinite(placed.y)) return std::nullopt;
        corner = {placed.x, placed.y};
    }
    return corners;
}

std::optional<SceneBlockClip> scene_block_clip(DisplayScene& scene, const Insert& placement,
                                               const SceneTransform& transform) {
    if (scene.block_clips == nullptr || scene.document == nullptr) return std::nullopt;
    const auto found = scene.block_clips->find(placement.common.handle);
    if (found == scene.block_clips->end()) return std::nullopt;
    const SpatialFilter& filter = *found->second.filter;
    if (!spatial_filter_enabled(filter)) return std::nullopt;
    // Returning here comes before any work is charged, so a recording leaves the allowance
    // unchanged.
    if (scene.patterns.base != nullptr) {
        scene.data_kinds.walk_only = true;
        return std::nullopt;
    }
    // The added 4 covers a two-point boundary growing to four corners and makes the cost nonzero.
    // Once the allowance has been set to zero, later clips are therefore refused too: a rectangle
    // costs 6 and a polygon of 10 points costs 14.
    const std::uint64_t points = filter.boundary.size() + 4;
    if (points > scene.clip_work_left) {
        scene.clip_work_left = 0;
        ++scene.losses.clips_drawn_whole;
        return std::nullopt;
    }
    scene.clip_work_left -= points;
    std::optional<std::vector<Point2>> outline = spatial_filter_outline(filter);
    // An outline that cannot be placed leaves the reference unclipped without counting a loss; the
    // work charged above stays spent.
    if (!outline) return std::nullopt;
    // The outline is in block coordinates, so it takes the same two steps as a point of the block:
    // the insert's matrix, then the walk's transform.
    const Matrix4 m = insert_transform_matrix(placement);
    for (Point2& point : *outline) {
        const Point3 placed = matrix4_transform_point(m, Point3{point.x, point.y, 0.0});
        point = {transform.map_x(placed.x, placed.y), transform.map_y(placed.x, placed.y)};
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    }
    return SceneBlockClip{ClipRegion(std::move(*outline)), found->second.inverted};
}

// The sizes serve later as the indexes of the first new records, so the mark must be taken before
// the reference draws anything, and earlier records must not be removed before the cut. The
// extents are copied so that they can be put back.
SceneClipMark scene_clip_mark(const DisplayScene& scene) {
    return {scene.segments.size(), scene.curves.size(), scene.fills.size(), scene.fill_vertices.size(),
            scene.texts.size(),    scene.masks.size(),  scene.drawn,        scene.content};
}

namespace {

void cut_segments(DisplayScene& scene, std::size_t from, const SceneBlockClip& clip) {
    // The new segments are copied out before the array is shortened, because one segment may yield
    // several pieces, and writing them in place would overwrite segments not yet read.
    const std::vector<SceneSegment> drawn(scene.segments.begin() + from, scene.segments.end());
    scene.segments.resize(from);
    std::vector<std::pair<double, double>> pieces;
    // Starts as false, so the first segment after the mark always begins its pattern afresh.
    bool previous_whole_end = false;
    for (const SceneSegment& segment : drawn) {
        const Point2 p{segment.x1, segment.y1};
        const Point2 q{segment.x2, segment.y2};
        clip.region.clip_segment(p, q, pieces);
        // Pieces are pairs of fractions along the segment, so the inverted clip keeps the rest of
        // the range 0 to 1: a piece 0.2 to 0.7 turns into 0 to 0.2 and 0.7 to 1.
        if (clip.inverted) complement_pieces(pieces, 1.0);
        bool whole_end = false;
        for (const auto& [t0, t1] : pieces) {
            // When the scene is full the cut ends here, and the pieces not yet stored are left
            // out.
            if (!scene_has_room(scene, sizeof(SceneSegment))) return;
            SceneSegment part = segment;
            // Each end is interpolated from the original ends, not from the previous piece, so
            // errors do not add up. With x from 0 to 10, the piece 0.2 to 0.7 runs from 2 to 7.
            part.x1 = p.x + (q.x - p.x) * t0;
            part.y1 = p.y + (q.y - p.y) * t0;
            part.x2 = p.x + (q.x - p.x) * t1;
            part.y2 = p.y + (q.y - p.y) * t1;
            // A piece goes on with the pattern of the one before only where both are whole.
            if (t0 != 0.0 || !previous_whole_end) part.pattern &= ~SCENE_PATTERN_CONTINUES;
            scene.segments.push_back(part);
            whole_end = t1 == 1.0;
        }
        // A segment without pieces leaves this false, so the next one does not continue a pattern
        // across the gap. After a segment cut to 0 to 0.5, a whole successor likewise loses its
        // continue flag.
        previous_whole_end = whole_end;
    }
}

void cut_curves(DisplayScene& scene, std::size_t from, const SceneBlockClip& clip) {
    const std::vector<SceneCurve> drawn(scene.curves.begin() + static_cast<std::ptrdiff_t>(from),
                                        scene.curves.end());
    scene.curves.resize(from);
    std::vector<std::pair<double, double>> pieces;
    for (const SceneCurve& curve : drawn) {
        clip.region.clip_curve(curve, pieces);
        // Here the pieces are offsets from the curve's start rather than fractions, so the
        // complement is taken over the curve's sweep.
        if (clip.inverted) complement_pieces(pieces, curve.sweep);
        for (const auto& [s0, s1] : pieces) {
            if (!scene_has_room(scene, sizeof(SceneCurve))) return;
            SceneCurve part = curve;
            // With start 1.0 and sweep 2.0, the piece 0.5 to 1.5 becomes start 1.5 and sweep 1.0;
            // the other fields are copied unchanged.
            part.start = curve.start + s0;
            part.sweep = s1 - s0;
            grow_scene_array(scene.curves, scene.budget_bytes);
            scene.curves.push_back(part);
        }
    }
}

// Ends the ring with a vertex of two NaN values, the same separator by which cut_fills splits its
// source into rings.
void push_ring(std::vector<SceneFillVertex>& out, const std::vector<Point2>& ring) {
    for (const Point2& point : ring)
        out.push_back(SceneFillVertex{point.x, point.y});
    out.push_back(
        SceneFillVertex{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()});
}

// Each fill's rings clipped to the region; for an inverted clip each ring is kept and the part of it
// inside the region is added turned the other way, a hole under either fill rule. A filled curve
// wholly on one side of the border stays the curve it is or goes; one across it is cut as the rings
// of its pieces.
void cut_fills(DisplayScene& scene, std::size_t from, std::size_t first_vertex, const SceneBlockClip& clip) {
    const std::vector<SceneFill> fills(scene.fills.begin() + static_cast<std::ptrdiff_t>(from),
                                       scene.fills.end());
    const std::vector<SceneFillVertex> vertices(
        scene.fill_vertices.begin() + static_cast<std::ptrdiff_t>(first_vertex), scene.fill_vertices.end());
    scene.fills.resize(from);
    scene.fill_vertices.resize(first_vertex);
    std::vector<SceneFillVertex> out;
    std::vector<SceneFillVertex> curve_rings;
    std::vector<Point2> ring;
    std::vector<Point2> clipped;
    for (SceneFill fill : fills) {
        out.clear();
        // Stored indexes count from the start of the scene's vertex array, while the copy begins
        // at the mark: with the mark at 100, a fill starting at 130 is found at 30 in the copy.
        // The length is also clamped to the end of the copy.
        const std::size_t first = fill.first_vertex - first_vertex;
        std::span<const SceneFillVertex> source(vertices.data() + first,
                                                std::min(vertices.size(), first + fill.vertex_count) - first);
        SceneFillCurve curve{};
        if (source.size() == PREVIEW_FILL_CURVE_VERTICES && scene_fill_curve_of(fill, source.data(), curve)) {
            const ClipRegion::Side side = clip.region.side_of(curve);
            if (side != ClipRegion::Side::Across) {
                // Drops a curve lying inside an inverted clip or outside a normal one.
                if ((side == ClipRegion::Side::Inside) == clip.inverted) continue;
                out.assign(source.begin(), source.end());
                // An empty source skips the ring loop, so the curve's vertices are stored again as
                // they were.
                source = {};
            } else {
                curve_rings.clear();
                append_fill_curve_rings(curve, SCENE_FILL_CURVE_RING_PIECES, curve_rings);
                source = curve_rings;
                // The fill now consists of plain rings, so it must not keep the rule that marks
                // its vertices as a curve.
                fill.fill_rule = 0;
            }
        }
        // The loop runs one step past the end so that a last ring without a closing NaN is handled
        // as well.
        for (std::size_t i = 0; !source.empty() && i <= source.size(); ++i) {
            if (i < source.size() && !std::isnan(source[i].x)) {
                ring.push_back({source[i].x, source[i].y});
                continue;
            }
            // Rings of fewer than three points enclose no area and vanish here; the same test
            // below drops a clipped part that is too small.
            if (ring.size() >= 3) {
                clip.region.clip_ring(ring, clipped);
                if (clip.inverted) {
                    push_ring(out, ring);
                    std::reverse(clipped.begin(), clipped.end());
                }
                if (clipped.size() >= 3) push_ring(out, clipped);
            }
            ring.clear();
        }
        // A fill that does not fit is skipped alone, so a smaller one after it may still be
        // stored.
        if (out.empty() || !scene_has_room(scene, out.size() * sizeof(SceneFillVertex) + sizeof(SceneFill)))
            continue;
        const std::size_t at = scene.fill_vertices.size();
        reserve_scene_append(scene.fill_vertices, out.size(), scene.budget_bytes);
        scene.fill_vertices.insert(scene.fill_vertices.end(), out.begin(), out.end());
        SceneFill cut = fill;
        // The vertices have been packed anew, so both the start and the count of the original fill
        // are out of date.
        cut.first_vertex = static_cast<std::uint32_t>(at);
        cut.vertex_count = static_cast<std::uint32_t>(out.size());
        // The hole of an inverted clip is cut by even-odd filling.
        if (clip.inverted && cut.fill_rule != PREVIEW_FILL_CURVE) cut.fill_rule = 0;
        scene.fills.push_back(cut);
    }
}

// Texts are kept or left out whole, by their position.
void cut_texts(DisplayScene& scene, std::size_t from, const SceneBlockClip& clip) {
    // The kept texts are moved down in place. This loses nothing, since kept never passes i, and
    // each slot written has already been read.
    std::size_t kept = from;
    for (std::size_t i = from; i < scene.texts.size(); ++i) {
        const SceneText& text = scene.texts[i];
        if (clip.region.contains(text.x, text.y) == clip.inverted) continue;
        scene.texts[kept] = text;
        // Anchors run parallel to texts by index, so both arrays are compacted and shortened
        // together.
        scene.text_anchors[kept] = scene.text_anchors[i];
        ++kept;
    }
    scene.texts.resize(kept);
    scene.text_anchors.resize(kept);
}

}  // namespace

void cut_to_block_clip(DisplayScene& scene, const SceneClipMark& mark, const SceneBlockClip& clip) {
    if (scene.masks.size() != mark.masks) return;
    // Fills are counted by their vertices, because the work of clipping rings grows with these and
    // not with the number of fills.
    const std::uint64_t records =
        (scene.segments.size() - mark.segments) + (scene.curves.size() - mark.curves) +
        (scene.fill_vertices.size() - mark.fill_vertices) + (scene.texts.size() - mark.texts);
    const std::uint64_t edges = clip.region.edge_count();
    // Dividing instead of multiplying avoids an overflow of records x edges, and the test for zero
    // records guards the division. With 1000 left and 30 records the quotient is 33: 33 edges cost
    // 990 and pass, while 34 would cost 1020 and are refused.
    if (records != 0 && (edges > scene.clip_work_left / records)) {
        scene.clip_work_left = 0;
        ++scene.losses.clips_drawn_whole;
        return;
    }
    // Cannot go below zero, since the check above guarantees that the product is at most the work
    // left.
    scene.clip_work_left -= records * edges;
    if (scene.segments.size() > mark.segments) cut_segments(scene, mark.segments, clip);
    if (scene.curves.size() > mark.curves) cut_curves(scene, mark.curves, clip);
    // Fills and their vertices are cut in one call, as the new fills index the vertices that are
    // rewritten with them.
    if (scene.fills.size() > mark.fills) cut_fills(scene, mark.fills, mark.fill_vertices, clip);
    if (scene.texts.size() > mark.texts) cut_texts(scene, mark.texts, clip);
    // The extents grow again by what is left.
    SceneExtents box;
    // The loops start at the mark, so the box covers just this reference's surviving records.
    for (std::size_t i = mark.segments; i < scene.segments.size(); ++i) {
        box.grow(scene.segments[i].x1, scene.segments[i].y1);
        box.grow(scene.segments[i].x2, scene.segments[i].y2);
    }
    for (std::size_t i = mark.curves; i < scene.curves.size(); ++i)
        box.take(scene_curve_extents(scene.curves[i]));
    for (std::size_t i = mark.fills; i < scene.fills.size(); ++i)
        grow_by_fill_area(box, scene.fills[i], scene.fill_vertices);
    for (std::size_t i = mark.texts; i < scene.texts.size(); ++i)
        box.grow(scene.texts[i].x, scene.texts[i].y);
    // Extents can grow but not shrink by growing, so the state from before the reference is put
    // back first; otherwise the parts cut away would still count. The box of what is left is added
    // after that.
    scene.drawn = mark.drawn;
    scene.content = mark.content;
    grow_scene_extents(scene, box);
}

}  // namespace cad
