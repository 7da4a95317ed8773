#include "core/measure/entity_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/measure/measure.h"
#include "core/preview/build.h"
#include "core/preview/scene/block_expansion.h"
#include "core/preview/scene/entity_emission.h"
#include "core/preview/scene/scene_curves.h"

namespace cad {
namespace {

// Copies of a reference's block looked at to name the entity hit inside it.
constexpr std::uint64_t INNER_PICK_COPIES = 65536;
// What one entity of a reference may draw to be measured against the click, and the copies of nested
// blocks all the entities of one pick may make.
constexpr std::uint64_t PICK_SCENE_BYTES = std::uint64_t{4} << 20;
constexpr std::uint64_t PICK_NESTED_COPIES = 65536;
constexpr std::uint64_t PICK_HATCH_WORK = std::uint64_t{1} << 24;
// Fill vertices looked at for a click that hit no line, at most.
constexpr std::uint64_t FILL_PICK_VERTICES = std::uint64_t{1} << 22;

std::uint32_t start_of(const EntityRecordStart& start, SnapSource source) {
    switch (source) {
        case SnapSource::Segment:
            return start.segment;
        case SnapSource::Curve:
            return start.curve;
        case SnapSource::Text:
            return start.text;
        default:
            return start.fill;
    }
}

// Whether a text's box (its height above the baseline and a width of 0.65 height per unit, turned
// by its rotation) holds the point, within `slack`.
bool text_holds(const SceneText& text, double x, double y, double slack) {
    const double c = std::cos(text.rotation);
    const double s = std::sin(text.rotation);
    const double dx = x - text.x;
    const double dy = y - text.y;
    const double along = dx * c + dy * s;
    const double across = -dx * s + dy * c;
    const double h = std::fabs(text.height);
    const double width = 0.65 * h * std::max<std::uint32_t>(text.unit_count, 1);
    return along >= -slack && along <= width + slack && across >= -slack && across <= h + slack;
}

// Whether the rings of a fill hold the point, by the even-odd rule (nonzero fills as well: a click
// in a hole of a nonzero fill is rare enough).
bool fill_holds(const PreviewSnapshot& s, const SceneFill& fill, double x, double y) {
    bool inside = false;
    const std::size_t end = std::min<std::size_t>(
        s.fill_vertices.size(), static_cast<std::size_t>(fill.first_vertex) + fill.vertex_count);
    SceneFillCurve curve{};
    if (end == static_cast<std::size_t>(fill.first_vertex) + PREVIEW_FILL_CURVE_VERTICES &&
        scene_fill_curve_of(fill, s.fill_vertices.data() + fill.first_vertex, curve))
        return scene_fill_curve_holds(curve, x, y);
    std::size_t ring = fill.first_vertex;
    for (std::size_t i = fill.first_vertex; i <= end; ++i) {
        const bool separator = i == end || !std::isfinite(s.fill_vertices[i].x);
        if (!separator) continue;
        for (std::size_t a = ring; a < i; ++a) {
            const SceneFillVertex& p = s.fill_vertices[a];
            const SceneFillVertex& q = s.fill_vertices[a + 1 < i ? a + 1 : ring];
            if ((p.y > y) != (q.y > y) && x < p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y)) inside = !inside;
        }
        ring = i + 1;
    }
    return inside;
}

// The block copies and hatch work left to the entities of one pick.
struct PickWork {
    std::uint64_t copies = PICK_NESTED_COPIES;
    std::uint64_t hatch = PICK_HATCH_WORK;
};

// How far the click lies from what one entity draws on its own, placed as it is; the block copies it
// makes and the hatch work it does are taken from `work`.
double drawn_distance(const Document& document, const Entity& entity, double x, double y, PickWork& work) {
    DisplayScene scene;
    scene.document = &document;
    scene.keep_curves = true;
    scene.budget_bytes = PICK_SCENE_BYTES;
    scene.expansion_budget = work.copies;
    scene.hatch_work_left = work.hatch;
    emit_scene_entity(scene, entity, SceneTransform{}, 0);
    work.copies = scene.expansion_budget;
    work.hatch = scene.hatch_work_left;
    double best = std::numeric_limits<double>::infinity();
    for (const SceneSegment& segment : scene.segments)
        best = std::min(best, segment_distance(segment, x, y));
    for (const SceneCurve& curve : scene.curves)
        best = std::min(best, curve_distance(curve, x, y));
    for (const SceneText& text : scene.texts) {
        if (text_holds(text, x, y, 0.0)) best = 0.0;
    }
    return best;
}

}  // namespace

std::optional<std::size_t> entity_of_record(const PreviewSnapshot& snapshot, SnapSource source,
                                            std::uint32_t record) {
    const std::vector<EntityRecordStart>& map = snapshot.entity_records;
    if (map.size() < 2 || record >= start_of(map.back(), source)) return std::nullopt;
    // The last entry that begins at or before the record, among those that drew any of this array.
    const auto after = std::upper_bound(map.begin(), map.end() - 1, record,
                                        [source](std::uint32_t value, const EntityRecordStart& start) {
                                            return value < start_of(start, source);
                                        });
    if (after == map.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - map.begin() - 1);
}

std::optional<EntityRecordRange> entity_record_range(const PreviewSnapshot& snapshot, Handle handle) {
    const std::vector<EntityRecordStart>& map = snapshot.entity_records;
    for (std::size_t i = 0; handle != 0 && i + 1 < map.size(); ++i) {
        if (map[i].handle != handle) continue;
        const EntityRecordStart& a = map[i];
        const EntityRecordStart& b = map[i + 1];
        return EntityRecordRange{a.segment, b.segment - a.segment, a.curve, b.curve - a.curve,
                                 a.fill,    b.fill - a.fill,       a.text,  b.text - a.text};
    }
    return std::nullopt;
}

std::vector<Handle> pick_entity_path(const PreviewSnapshot& snapshot, const SnapIndex& index,
                                     const SnapQuery& query) {
    const auto hidden = [&](std::uint32_t row) {
        return row < query.hidden.size() && query.hidden[row] != 0;
    };
    std::optional<std::size_t> entry;
    // A text whose box holds the click, the last drawn first (it lies on top).
    for (std::size_t i = snapshot.texts.size(); i-- > 0 && !entry;) {
        const SceneText& text = snapshot.texts[i];
        if (!hidden(text.layer) && text_holds(text, query.x, query.y, query.aperture))
            entry = entity_of_record(snapshot, SnapSource::Text, static_cast<std::uint32_t>(i));
    }
    // The nearest line.
    if (!entry) {
        SnapQuery nearest = query;
        nearest.kinds = PREVIEW_SNAP_NEAREST;
        nearest.has_last = false;
        for (const SnapCandidate& c : index.query(nearest)) {
            entry = entity_of_record(snapshot, c.source, c.record);
            if (entry) break;
        }
    }
    // A fill that holds the click, the last drawn first.
    std::uint64_t vertices = 0;
    for (std::size_t i = snapshot.fills.size(); !entry && i-- > 0 && vertices < FILL_PICK_VERTICES;) {
        const SceneFill& fill = snapshot.fills[i];
        vertices += fill.vertex_count;
        if (!hidden(fill.layer) && fill_holds(snapshot, fill, query.x, query.y))
            entry = entity_of_record(snapshot, FILL_RECORDS, static_cast<std::uint32_t>(i));
    }
    if (!entry) return {};
    const Handle top = snapshot.entity_records[*entry].handle;
    std::vector<Handle> path{top};
    if (snapshot.drawing == nullptr) return path;
    const Document& document = snapshot.drawing->document;
    const Entity* entity = entity_by_handle(document, top);
    const auto* insert = entity != nullptr ? std::get_if<Insert>(&entity->as_variant()) : nullptr;
    if (insert == nullptr) return path;
    // The entity of the block whose copy lies nearest the click; the attributes of the reference too.
    double best = query.aperture;
    Handle inner = 0;
    std::uint64_t budget = INNER_PICK_COPIES;
    PickWork work;
    gather_block_entities(*insert, document, budget, [&](const Entity& copy) {
        if (work.copies == 0 || work.hatch == 0) return;
        const double d = drawn_distance(document, copy, query.x, query.y, work);
        if (d <= best && entity_common_of(copy).handle != 0) {
            best = d;
            inner = entity_common_of(copy).handle;
        }
    });
    for (const Attribute& attribute : insert->attributes) {
        const double d = drawn_distance(document, Entity{attribute}, query.x, query.y, work);
        if (d <= best) {
            best = d;
            inner = attribute.common.handle;
        }
    }
    if (inner != 0) path.push_back(inner);
    return path;
}

}  // namespace cad
